#!/bin/sh
# Configures and builds the fuzz targets in their own build folder (REELCASTER_FUZZ_BUILD_DIR,
# default build-fuzz/ in the project): clang, every target instrumented for libFuzzer with the
# address and undefined-behaviour sanitizers, ccache when it is installed. Prints the folder.
#   fuzz/build.sh
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${REELCASTER_FUZZ_BUILD_DIR:-$root/build-fuzz}
if [ ! -f "$build/build.ninja" ]; then
    launcher=
    if command -v ccache >/dev/null 2>&1; then
        launcher="-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache"
    fi
    # shellcheck disable=SC2086
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
        -DCMAKE_C_COMPILER="${CC_FUZZ:-clang}" -DCMAKE_CXX_COMPILER="${CXX_FUZZ:-clang++}" \
        -DREELCASTER_FUZZ=ON -DREELCASTER_TESTS=OFF -DREELCASTER_BENCH=OFF $launcher >/dev/null
fi
cmake --build "$build" --target fuzzers -- -j"${REELCASTER_JOBS:-2}" >&2
echo "$build"
