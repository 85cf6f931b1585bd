#!/usr/bin/env bash
# The real-engine test: OpenArena's engine plays a Play List of two of its own pak demos
# started by the program's Play under Xvfb, announces "Demo #1 of 2" and, when the first
# demo ends, "Demo #2 of 2", and echoes a speed sent by the remote console through the
# command pipe. Installs the engine when it is missing (about 450 MB), builds test_engine,
# starts its own display unless REELCASTER_TEST_DISPLAY names one. Takes a few minutes.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${REELCASTER_BUILD_DIR:-$root/build}"

if [ ! -x /usr/games/openarena ]; then
  echo "Installing the engine: openarena openarena-server ioquake3"
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq openarena openarena-server ioquake3 >/dev/null
fi

# REELCASTER_BUILD_LOCK=FILE: build under flock FILE (a build folder shared with others).
lock=()
[ -n "${REELCASTER_BUILD_LOCK:-}" ] && lock=(flock "$REELCASTER_BUILD_LOCK")
if [ ! -f "$build/build.ninja" ]; then
  "${lock[@]}" "$root/scripts/setup.sh" --target test_engine
else
  "${lock[@]}" cmake --build "$build" --target test_engine
fi

pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  if [ -n "${own_runtime:-}" ]; then rm -rf "$own_runtime"; fi
}
trap cleanup EXIT
if [ -z "${REELCASTER_TEST_DISPLAY:-}" ]; then
  for n in $(seq 121 160); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { display=":$n"; break; }
  done
  Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do xdpyinfo -display "$display" >/dev/null 2>&1 && break; sleep 0.1; done
  export REELCASTER_TEST_DISPLAY="$display"
fi
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  own_runtime="$(mktemp -d /tmp/reelcaster-engine-XXXXXX)"
  export XDG_RUNTIME_DIR="$own_runtime"
  chmod 700 "$XDG_RUNTIME_DIR"
fi
"$build/tests/engine/test_engine" "$@"
