#!/usr/bin/env bash
# Builds and runs every benchmark program in bench/ (each compares our code with a
# reference on the same input in the same run). Extra arguments go to each program,
# e.g. --benchmark_filter=10k.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
build="${REELCASTER_BUILD_DIR:-$root/build}"
export QT_QPA_PLATFORM=offscreen
for b in "$build"/bench/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" "$@"
done
