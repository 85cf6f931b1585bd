# Columns picked in "List Columns..." are written at exit and come back at the next start.
source "$(dirname "$0")/lib.sh"
ini="$work/app/Reelcaster.ini"
columns() { # the column lines of the Demo List's section
  tr -d '\r' < "$ini" | awk '/^\[/{s=($0=="[Demo List]")} s && /^Column/' | sort
}

start_program; pid=$started
wait_for_window '^Reelcaster \('
win="$(xdotool search --onlyvisible --name '^Reelcaster \(' | head -n1)"
sleep 1
xdotool mousemove --window "$win" 300 200 click 1 2>/dev/null || true
sleep 0.3
# Options menu: the eighth command is "List Columns...".
xdotool key --window "$win" alt+o
sleep 0.5
for _ in 1 2 3 4 5 6 7; do xdotool key Down; sleep 0.1; done
xdotool key Return
wait_for_window '^Pick List Columns$'
sleep 0.5
# The Demo List shows Map, Length and Recorded: untick Map, tick Size (typed to find the
# item, Space to flip its tick), then Enter for OK.
xdotool type --delay 50 map; sleep 0.2; xdotool key space; sleep 0.7
xdotool type --delay 50 si; sleep 0.2; xdotool key space; sleep 0.3
xdotool key Return
for _ in $(seq 50); do
  xdotool search --onlyvisible --name '^Pick List Columns$' >/dev/null 2>&1 || break
  sleep 0.1
done
sleep 0.5
stop_program "$pid"
first="$(columns)"
want_order="1 3 4 5 6 7 10 11 12 13 14 15 16 17 0 9 8 2"
got_order="$(for i in $(seq 0 17); do tr -d '\r' < "$ini" | awk -v k="Column${i}_Order" -F= '/^\[/{s=($0=="[Demo List]")} s && $1==k {print $2}'; done | xargs)"
[ "$got_order" = "$want_order" ] || { echo "$first"; fail "column order '$got_order', wanted '$want_order'"; }
echo "$first" | grep -qx 'Column1_Width=0' || fail "Map is still shown"
echo "$first" | grep -q '^Column9_Width=[1-9]' || fail "Size is not shown"
echo "$first" | grep -q '^Column2_Width=[1-9]' || fail "Length is not shown"

# The next run shows the same columns and writes them back unchanged, but for Length: it was
# fitted under the chooser's caption "Length" and is widened to the caption "Length (est.)".
start_program; pid=$started
wait_for_window '^Reelcaster \('
sleep 0.5
stop_program "$pid"
second="$(columns)"
[ "$(echo "$second" | grep -v '^Column2_Width=')" = "$(echo "$first" | grep -v '^Column2_Width=')" ] ||
  { diff <(echo "$first") <(echo "$second"); fail "the columns changed in the next run"; }
length() { echo "$1" | sed -n 's/^Column2_Width=//p'; }
[ "$(length "$second")" -ge "$(length "$first")" ] || fail "Length became narrower: $(length "$first") -> $(length "$second")"
# From then on the widths stay as they are.
start_program; pid=$started
wait_for_window '^Reelcaster \('
sleep 0.5
stop_program "$pid"
[ "$(columns)" = "$second" ] || { diff <(echo "$second") <(columns); fail "the columns changed in the third run"; }
echo "1 passed, 0 failed"
