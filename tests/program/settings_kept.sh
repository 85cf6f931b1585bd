# An option changed through the menu is written at exit and read at the next start.
source "$(dirname "$0")/lib.sh"
ini="$work/app/Reelcaster.ini"

start_program; pid=$started
wait_for_window '^Reelcaster \('
win="$(xdotool search --onlyvisible --name '^Reelcaster \(' | head -n1)"
sleep 1 # the folder selection fills the Demo List 200 ms after start-up
xdotool mousemove --window "$win" 300 200 click 1 2>/dev/null || true
sleep 0.3
# Options menu, second item: "Play Map Music" (checked by default).
xdotool key --window "$win" alt+o
sleep 0.5
xdotool key Down
sleep 0.2
xdotool key Return
sleep 0.5
stop_program "$pid"
tr -d '\r' < "$ini" | grep -qx 'play_musics=0' || { cat "$ini"; fail "the unchecked option was not written"; }
tr -d '\r' < "$ini" | grep -qx 'play_sounds=1' || fail "another option changed"

# Second run: the option is read, kept, and written back unchanged.
start_program; pid=$started
wait_for_window '^Reelcaster \('
stop_program "$pid"
tr -d '\r' < "$ini" | grep -qx 'play_musics=0' || fail "the option was not kept by the next run"
head -c 14 "$ini" | grep -q '^\[Directories\]' || fail "the sections are not in their order"
echo "1 passed, 0 failed"
