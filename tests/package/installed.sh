# The Debian package unpacked into a throw-away root and run as installed, with a fresh home:
# the settings and the descriptions go to the XDG folders and nothing is written beside the
# program; "reelcaster FILE" while it runs selects that demo in the running copy and opens
# its properties there (no second window), then ends.
# Arguments: the build folder, the sample installation tool.
build="$1"
source "$(dirname "$0")/../program/lib.sh" "$build/src/reelcaster" "$2"

cpack -G DEB -B "$work/pkg" --config "$build/CPackConfig.cmake" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack"; }
root="$work/root"
dpkg -x "$work"/pkg/reelcaster_*_amd64.deb "$root"
export HOME="$work/home"
unset XDG_CONFIG_HOME XDG_DATA_HOME
mkdir -p "$HOME/.config/reelcaster"
ini="$HOME/.config/reelcaster/Reelcaster.ini"
printf '[Directories]\r\nq3a_dir=%s\r\ndemos_dir=%s\r\n' "$work/game" "$work/game/baseq3/demos" > "$ini"
listing() { (cd "$root" && find . -printf '%p %s %T@\n' | sort); }
before="$(listing)"

"$root/usr/bin/reelcaster" nosplash >"$work/first.log" 2>&1 &
first=$!; pids+=("$first")
wait_for_window '^Reelcaster \('
[ -f "$HOME/.local/share/reelcaster/vdir/ROOT.node" ] || fail "no node store in ~/.local/share/reelcaster"

demo="$work/game/baseq3/demos/team/q3dm7 tdm.dm_68"
[ -f "$demo" ] || fail "the sample installation has no $demo"
(cd "$work/game/baseq3/demos" && timeout 60 "$root/usr/bin/reelcaster" "team/q3dm7 tdm.dm_68") >"$work/second.log" 2>&1 ||
  { cat "$work/second.log"; fail "the second start did not hand the file over and end"; }
wait_for_window '^Properties of q3dm7 tdm\.dm_68$' || fail "the running copy did not open the demo's properties"
[ "$(xdotool search --onlyvisible --name '^Reelcaster \(' | wc -l)" -eq 1 ] || fail "a second main window opened"
! xdotool search --onlyvisible --name '^Reelcaster$' >/dev/null 2>&1 || fail "the second start showed a message"
kill -0 "$first" || fail "the running copy has gone"

stop_program "$first"
grep -q 'no_splash' "$ini" || fail "the settings were not written to $ini"
[ "$before" = "$(listing)" ] || { diff <(echo "$before") <(listing); fail "something was written into the installed tree"; }
echo "1 passed, 0 failed"
