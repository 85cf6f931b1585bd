# Play from the real window with the stand-in game as the game program: a demo dragged onto
# the Play List, Ctrl+P starts the game with the command pipe and the script in the game
# folder; Ctrl+P again writes "exec vrk_demolist.cfg" into the pipe and starts no second
# game; with the Play List emptied by the Delete key, Ctrl+P does nothing.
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

# A row in the middle of the Demo List, dragged onto the Play List at the window's right.
width="$(xdotool getwindowgeometry "$win" | sed -n 's/.*Geometry: \([0-9]*\)x.*/\1/p')"
xdotool mousemove --window "$win" 210 120 click 1
sleep 0.3
xdotool mousemove --window "$win" 210 120 mousedown 1
sleep 0.2
for x in 220 240 300 400 500 "$((width - 90))"; do xdotool mousemove --window "$win" "$x" 130; sleep 0.1; done
sleep 0.3
xdotool mouseup 1
sleep 0.5

xdotool key --window "$win" ctrl+p
wait_for_line '^ready$' || fail "Ctrl+P did not start the game"
wait_for_line '^demo ' || fail "the game ran no demo of the script"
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

# The game runs: the command goes through its pipe, no second game starts.
xdotool mousemove --window "$win" 300 300 click 1
xdotool key --window "$win" ctrl+p
wait_for_line '^pipe exec vrk_demolist.cfg$' || fail "the second Ctrl+P did not reach the running game"
sleep 1
[ "$(wc -l < "$work/games")" -eq 1 ] || fail "a second game started"
grep -c '^ready$' "$log" | grep -qx 1 || fail "a second game started"

# The Play List's entry removed with Delete: Ctrl+P has nothing to play.
xdotool mousemove --window "$win" "$((width - 90))" 82 click 1
sleep 0.2
xdotool key --window "$win" Delete
sleep 0.3
xdotool key --window "$win" ctrl+p
sleep 1.5
[ "$(grep -c '^pipe exec' "$log")" -eq 1 ] || fail "Ctrl+P played an empty Play List"

stop_program "$pid"
echo "1 passed, 0 failed"
