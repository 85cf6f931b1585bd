# Play from the real window with the stand-in game as the game program: a demo dragged onto
# the Play List, Ctrl+P starts the game with the command pipe and the script in the game
# folder; a second demo dropped onto the first's entry goes before it, and Ctrl+P writes
# "exec vrk_demolist.cfg" into the pipe and starts no second game; an entry dragged onto the
# next moves after it; an entry dragged back onto the Demo List leaves the list; with the Play List emptied by the Delete key, Ctrl+P
# does nothing.
source "$(dirname "$0")/lib.sh"
standin="$(realpath -e "${3:-/nonexistent}" 2>/dev/null || true)"
[ -x "$standin" ] || { echo "no stand-in game: skipped"; exit 77; }

log="$work/standin.log"
export REELCASTER_STANDIN_LOG="$log"
cat > "$work/game/quake3.x86_64" <<EOF
#!/bin/sh
echo "\$\$ \$PWD" >> "$work/games"
exec "$standin" "\$@"
EOF
chmod +x "$work/game/quake3.x86_64"
stop_games() {
  [ -f "$work/games" ] || return 0
  while read -r pid _; do kill -TERM "$pid" 2>/dev/null || true; done < "$work/games"
}
trap 'stop_games; cleanup' EXIT

wait_for_line() { # PATTERN [COUNT]: waits up to 20 s until the game's log has COUNT lines matching
  for _ in $(seq 200); do
    n="$(grep -c -- "$1" "$log" 2>/dev/null)" || true
    [ "${n:-0}" -ge "${2:-1}" ] && return 0
    sleep 0.1
  done
  echo "the game's log lacks '$1' (${2:-1} times):"; cat "$log" 2>/dev/null; return 1
}

start_program; pid=$started
wait_for_window '^Reelcaster \('
win="$(xdotool search --onlyvisible --name '^Reelcaster \(' | head -n1)"
sleep 1 # the folder selection fills the Demo List 200 ms after start-up

width="$(xdotool getwindowgeometry "$win" | sed -n 's/.*Geometry: \([0-9]*\)x.*/\1/p')"
play_x="$((width - 90))" # inside the Play List at the window's right
first_row=82             # the first row of either list, below its header
second_row=96            # in the second row for row heights of 12 to 23 pixels
drag() { # X1 Y1 X2 Y2: a mouse drag in the window, in small steps
  xdotool windowraise "$win" # above the game's window (no window manager here)
  xdotool mousemove --window "$win" "$1" "$2" click 1
  sleep 0.3
  xdotool mousemove --window "$win" "$1" "$2" mousedown 1
  sleep 0.2
  for f in 1 2 3 4 5 6 7 8; do
    xdotool mousemove --window "$win" "$(($1 + ($3 - $1) * f / 8))" "$(($2 + ($4 - $2) * f / 8))"
    sleep 0.08
  done
  sleep 0.3
  xdotool mouseup 1
  sleep 0.5
}

demos() { grep '^demo ' "$log" || true; } # the demos the game was told to play, in order

# A Demo List row dragged onto the Play List; Ctrl+P starts the game with it.
drag 210 190 "$play_x" 200
xdotool key --window "$win" ctrl+p
wait_for_line '^ready$' || fail "Ctrl+P did not start the game"
wait_for_line '^demo ' || fail "the game ran no demo of the script"
a="$(demos)"
[ "$(wc -l < "$work/games")" -eq 1 ] || fail "more than one game started"
read -r _ cwd < "$work/games"
[ "$cwd" = "$work/game" ] || fail "the game started in $cwd, not in its folder"
expected="arg +set
arg com_pipefile
arg reelcaster.pipe
arg +exec
arg vrk_demolist.cfg"
[ "$(grep '^arg ' "$log")" = "$expected" ] || { cat "$log"; fail "the game's arguments differ"; }
[ -p "$work/game/baseq3/reelcaster.pipe" ] || fail "no command pipe beside the script"

# Another row B dropped onto A's entry goes before it. The game runs: Ctrl+P tells it
# through its pipe, and it plays B, then A; no second game starts.
drag 210 120 "$play_x" "$first_row"
xdotool key --window "$win" ctrl+p
wait_for_line '^pipe exec vrk_demolist.cfg$' || fail "the second Ctrl+P did not reach the running game"
wait_for_line '^demo ' 3 || fail "the running game did not run the new script"
b="$(demos | sed -n 2p)"
[ "$b" != "$a" ] || fail "the dropped row names the same demo as A: $b"
[ "$(demos | sed -n 3p)" = "$a" ] || { demos; fail "B did not go before A"; }
sleep 1
[ "$(wc -l < "$work/games")" -eq 1 ] || fail "a second game started"
grep -c '^ready$' "$log" | grep -qx 1 || fail "a second game started"

# B's entry dragged onto A's (the second): B moves down, after A.
drag "$play_x" "$first_row" "$play_x" "$second_row"
xdotool key --window "$win" ctrl+p
wait_for_line '^pipe exec vrk_demolist.cfg$' 2 || fail "the third Ctrl+P did not reach the game"
wait_for_line '^demo ' 5 || fail "the game ran not both demos of the reordered list"
[ "$(demos | sed -n 4,5p)" = "$a
$b" ] || { demos; fail "B did not move after A"; }

# B's entry (now the second) dragged back onto the Demo List: the list plays A alone.
drag "$play_x" "$second_row" 300 300
xdotool key --window "$win" ctrl+p
wait_for_line '^pipe exec vrk_demolist.cfg$' 3 || fail "the fourth Ctrl+P did not reach the game"
wait_for_line '^demo ' 6 || fail "the game ran no demo of the shortened list"
[ "$(demos | sed -n 6p)" = "$a" ] || { demos; fail "the entry left is not A"; }

# A's entry removed with Delete: Ctrl+P has nothing to play.
xdotool mousemove --window "$win" "$play_x" "$first_row" click 1
sleep 0.2
xdotool key --window "$win" Delete
sleep 0.3
xdotool key --window "$win" ctrl+p
sleep 1.5
[ "$(grep -c '^pipe exec' "$log")" -eq 3 ] || fail "Ctrl+P played an empty Play List"
[ "$(demos | wc -l)" -eq 6 ] || fail "the game was told to play more"

stop_program "$pid"
echo "1 passed, 0 failed"
