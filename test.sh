#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test through ctest. Starts
# its own Xvfb display and PulseAudio null sink, and stops them at the end. Then builds the
# fuzz targets (clang, sanitizers; fuzz/build.sh, in build-fuzz/) and runs each for a few
# seconds on its seeds, through ctest in that folder.
set -euo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
"$root/scripts/setup.sh"
build="${REELCASTER_BUILD_DIR:-$root/build}"

export XDG_RUNTIME_DIR="$(mktemp -d /tmp/reelcaster-test-XXXXXX)"
chmod 700 "$XDG_RUNTIME_DIR"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  pulseaudio --kill 2>/dev/null || true
  rm -rf "$XDG_RUNTIME_DIR"
}
trap cleanup EXIT

# A display of our own for the tests that open real windows.
for n in $(seq 90 120); do
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { display=":$n"; break; }
done
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do xdpyinfo -display "$display" >/dev/null 2>&1 && break; sleep 0.1; done
export REELCASTER_TEST_DISPLAY="$display"

# Sound through a null sink, so the mixer and the wave output are real.
pulseaudio -n -D --exit-idle-time=-1 --load="module-null-sink sink_name=ci_null" \
  --load=module-native-protocol-unix >/dev/null 2>&1 || true
for _ in $(seq 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done

status=0
(cd "$build" && ctest --output-on-failure -j2 --timeout 900) || status=$?

# The fuzzers still build, link and run their seeds cleanly (fuzz/run.sh SECONDS for long runs).
fuzz_build="$("$root/fuzz/build.sh")"
(cd "$fuzz_build" && ctest --output-on-failure -j2) || status=$?
exit $status
