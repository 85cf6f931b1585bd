#!/usr/bin/env bash
# Installs what is missing, builds and starts Reelcaster. With no game folder configured
# beside the program, it starts on a generated sample installation.
#
# ./run.sh --openarena starts it on the OpenArena installed on this machine instead (its
# own pak demos, level shots and playback), from a program folder of its own
# (build/openarena-app), so its settings, folders and descriptions are kept apart.
set -euo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
build="${REELCASTER_BUILD_DIR:-$root/build}"

if [ "${1:-}" = "--openarena" ]; then
  shift
  if [ ! -x /usr/games/openarena ]; then
    echo "OpenArena is not installed. Install it (about 450 MB) with:" >&2
    echo "  sudo apt-get install openarena" >&2
    echo "then run ./run.sh --openarena again." >&2
    exit 1
  fi
  "$root/scripts/setup.sh" --target reelcaster
  app="$build/openarena-app"
  mkdir -p "$app"
  # The program reads its settings beside itself: a link of the same program file living in
  # this folder (a copy where a hard link cannot be made).
  ln -f "$build/src/reelcaster" "$app/reelcaster" 2>/dev/null || cp -f "$build/src/reelcaster" "$app/reelcaster"
  cp -f "$build/src/Reelcaster 1.2.txt" "$app/" 2>/dev/null || true
  # Play starts the launcher itself: the program gives the engine the memory pool that
  # OpenArena's demos need. (A wrapper "openarena" left here by an earlier version still works.)
  if ! grep -qi '^kind=' "$app/Reelcaster.ini" 2>/dev/null; then
    printf '[Installation]\r\nkind=openarena\r\n' > "$app/Reelcaster.ini"
  fi
  exec "$app/reelcaster" "$@"
fi

"$root/scripts/setup.sh" --target reelcaster reelcaster-sample-install reelcaster-standin-game
app="$build/src"
sample="$build/sample-installation"
if ! grep -qi '^q3a_dir=' "$app/Reelcaster.ini" 2>/dev/null; then
  [ -d "$sample" ] || "$build/tools/sample-installation/reelcaster-sample-install" "$sample" >/dev/null
  printf '[Directories]\r\nq3a_dir=%s\r\ndemos_dir=%s\r\n' "$sample" "$sample/baseq3/demos" > "$app/Reelcaster.ini"
fi
exec "$app/reelcaster" "$@"
