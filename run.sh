#!/usr/bin/env bash
# Installs what is missing, builds and starts Reelcaster. With no game folder configured
# beside the program, it starts on a generated sample installation.
set -euo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
"$root/scripts/setup.sh" --target reelcaster reelcaster-sample-install reelcaster-standin-game
build="${REELCASTER_BUILD_DIR:-$root/build}"
app="$build/src"
sample="$build/sample-installation"
if ! grep -qi '^q3a_dir=' "$app/Reelcaster.ini" 2>/dev/null; then
  [ -d "$sample" ] || "$build/tools/sample-installation/reelcaster-sample-install" "$sample" >/dev/null
  printf '[Directories]\r\nq3a_dir=%s\r\ndemos_dir=%s\r\n' "$sample" "$sample/baseq3/demos" > "$app/Reelcaster.ini"
fi
exec "$app/reelcaster" "$@"
