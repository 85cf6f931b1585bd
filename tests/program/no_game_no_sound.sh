# No game in the stored game folder and no sound server: the folder browser is cancelled,
# "Program terminates now" is confirmed, and then the program ends (with its settings
# written), instead of running on. A desktop without sound is no error: no mixer box
# follows (the status bar says it).
source "$(dirname "$0")/lib.sh"

mkdir "$work/nogame"
printf '[Directories]\r\nq3a_dir=%s\r\n' "$work/nogame" > "$work/app/Reelcaster.ini"
export PULSE_SERVER="unix:$work/no-sound-server"

confirm_box() { # TEXT-PATTERN-IN-LOG: waits for a box titled Reelcaster and presses Return in it
  wait_for_window "$1" || return 1
  local box
  box="$(xdotool search --onlyvisible --name "$1" | head -n1)"
  # No window manager runs on the test display: a click gives the box the focus.
  xdotool mousemove --window "$box" 10 10 click 1 2>/dev/null || true
  xdotool key "$2" 2>/dev/null || true
  for _ in $(seq 50); do
    xdotool search --onlyvisible --name "$1" 2>/dev/null | grep -qx "$box" || return 0
    sleep 0.1
  done
  echo "the window '$1' did not close"; return 1
}

start_program; pid=$started
confirm_box '^Please search your Quake III Arena program path$' Escape || fail "no folder browser"
confirm_box '^Reelcaster$' Return || fail "no 'Program terminates now' box"
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$pid" 2>/dev/null; then
  xdotool search --onlyvisible --name '^Reelcaster$' >/dev/null 2>&1 && fail "a box (the mixer's error?) is open after 'Program terminates now'"
  fail "the program still runs after 'Program terminates now'"
fi
wait "$pid" || fail "the program did not end cleanly"
grep -q "q3a_dir=$work/nogame" "$work/app/Reelcaster.ini" || fail "the settings were not written at the end"
echo "1 passed, 0 failed"
