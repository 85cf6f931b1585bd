# Shared steps of the program tests: a private copy of the program beside its own
# settings, a generated game folder, and helpers to wait for windows.
set -euo pipefail
program="$1"
sample_tool="$2"
[ -n "${REELCASTER_TEST_DISPLAY:-}" ] || { echo "no test display: skipped"; exit 77; }
export DISPLAY="$REELCASTER_TEST_DISPLAY"
export QT_QPA_PLATFORM=xcb
work="$(mktemp -d /tmp/reelcaster-program-XXXXXX)"
# The program reads the master volume at start-up: the test run's sound server stays
# reachable (without one the program would start as on a desktop without sound).
if [ -z "${PULSE_SERVER:-}" ] && [ -S "${XDG_RUNTIME_DIR:-/nonexistent}/pulse/native" ]; then
  export PULSE_SERVER="unix:$XDG_RUNTIME_DIR/pulse/native"
fi
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
# No server to share: one of our own with a null sink, in the private runtime folder.
own_sound_server=""
if ! pactl info >/dev/null 2>&1; then
  unset PULSE_SERVER
  if pulseaudio -n -D --exit-idle-time=-1 --load="module-null-sink sink_name=ci_null" \
       --load=module-native-protocol-unix >/dev/null 2>&1; then
    own_sound_server=1
    for _ in $(seq 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
  fi
fi
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null || true; done
  if [ -n "$own_sound_server" ]; then pulseaudio --kill 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

mkdir "$work/app"
cp "$program" "$work/app/reelcaster"
"$sample_tool" "$work/game" >/dev/null
printf '[Directories]\r\nq3a_dir=%s\r\ndemos_dir=%s\r\n' "$work/game" "$work/game/baseq3/demos" > "$work/app/Reelcaster.ini"

start_program() { # starts the program without splash; its pid in $started
  "$work/app/reelcaster" nosplash >"$work/log.$#" 2>&1 &
  started=$!
  pids+=("$started")
}

wait_for_window() { # NAME-PATTERN: waits up to 20 s for a visible window whose title matches
  for _ in $(seq 200); do
    if xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; then return 0; fi
    sleep 0.1
  done
  echo "no window matching '$1' appeared"; return 1
}

stop_program() { # PID: asks it to close (as the window's close box does) and waits
  kill -TERM "$1"
  for _ in $(seq 100); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; done
  echo "program $1 did not end"; return 1
}

fail() { echo "FAILED: $*"; exit 1; }
