# A session's TERM while an error box is open during the properties dialog's fill: the
# program does not end under its box, keeps the request, and ends once the box is closed,
# writing its settings as at every exit.
source "$(dirname "$0")/lib.sh"
ini="$work/app/Reelcaster.ini"
# Every demo's description is a folder: the dialog's fill cannot read it and says so in a box.
{
  find "$work/game/baseq3/demos" -type f
  for pak in "$work"/game/baseq3/*.pk3; do unzip -Z1 "$pak"; done
} | while read -r demo; do
  mkdir -p "$work/app/description/map/$(basename "$demo" .dm3).description"
done

start_program; pid=$started
wait_for_window '^Reelcaster \('
win="$(xdotool search --onlyvisible --name '^Reelcaster \(' | head -n1)"
sleep 1 # the folder selection fills the Demo List 200 ms after start-up
# The Demo List's first row, then Enter: the properties dialog fills and stops at the box.
xdotool mousemove --window "$win" 210 82 click 1
sleep 0.3
xdotool key --window "$win" Return
wait_for_window '^Reelcaster$' || fail "no error box during the fill"
box="$(xdotool search --onlyvisible --name '^Reelcaster$' | head -n1)"
touch "$work/before-term"
sleep 1.1 # the settings' time stamp moves on when they are written

kill -TERM "$pid"
sleep 1.5
kill -0 "$pid" 2>/dev/null || fail "the program ended under its box"
xdotool search --onlyvisible --name '^Reelcaster$' >/dev/null 2>&1 || fail "the box went away by itself"

# No window manager runs on the test display: a click gives the box the focus.
xdotool mousemove --window "$box" 10 10 click 1 2>/dev/null || true
xdotool key Return 2>/dev/null || true
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "the program kept running after the box closed: the TERM was dropped"
wait "$pid" || fail "the program did not end cleanly"
[ "$ini" -nt "$work/before-term" ] || fail "the settings were not written on the way out"
echo "1 passed, 0 failed"
