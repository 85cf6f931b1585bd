# A second copy only shows its message and ends; the first copy and its settings stay.
source "$(dirname "$0")/lib.sh"

start_program; first=$started
wait_for_window '^Reelcaster \('
before="$(md5sum < "$work/app/Reelcaster.ini")"

start_program; second=$started
wait_for_window '^Reelcaster$'
box="$(xdotool search --onlyvisible --name '^Reelcaster$' | head -n1)"
# No window manager runs on the test display: a click gives the box the focus.
xdotool mousemove --window "$box" 10 10 click 1 2>/dev/null || true
xdotool key Return 2>/dev/null || true
for _ in $(seq 100); do kill -0 "$second" 2>/dev/null || break; sleep 0.1; done
kill -0 "$second" 2>/dev/null && fail "the second copy is still running after its message"
wait "$second" || fail "the second copy did not end cleanly"

kill -0 "$first" || fail "the first copy has gone"
[ "$before" = "$(md5sum < "$work/app/Reelcaster.ini")" ] || fail "the second copy changed the settings"
stop_program "$first"
grep -q 'no_splash' "$work/app/Reelcaster.ini" || fail "the first copy did not write its settings at exit"
echo "1 passed, 0 failed"
