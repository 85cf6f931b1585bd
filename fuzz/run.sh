#!/bin/sh
# Long fuzzing runs: builds the fuzz targets (fuzz/build.sh: clang, libFuzzer with the address
# and undefined-behaviour sanitizers, the core's own libraries), writes their seed corpora
# (fuzz/seeds.py) and runs each target in turn for SECONDS, then prints its figures. The
# corpora and any crash input stay in the fuzz build folder (build-fuzz/fuzz/). ./test.sh
# runs every target for a few seconds through ctest in the same folder.
#   fuzz/run.sh [SECONDS_PER_TARGET [TARGET...]]   (default 60, every target; fuzz_demo or demo)
set -eu
seconds=${1:-60}
[ $# -gt 0 ] && shift
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=$("$here/build.sh")
out="$build/fuzz"
python3 "$here/seeds.py" "$root/../shared/fixtures" "$out"

all="directory inflate explode unshrink unreduce demo modern_demo demo_decode demo_cut tree node settings tga jpeg"
status=0
# shellcheck disable=SC2086
[ $# -gt 0 ] || set -- $all
for t in "$@"; do
    t=${t#fuzz_}
    # Settings files are small; each run of that target rewrites the file twice.
    len=65536
    [ "$t" = settings ] && len=8192
    echo "== fuzz_$t: ${seconds}s"
    if ! (cd "$out" && "./fuzz_$t" -max_total_time="$seconds" -max_len=$len -rss_limit_mb=2048 -timeout=20 \
              -print_final_stats=1 -artifact_prefix="$out/" "corpus-$t" 2>"$out/fuzz_$t.log"); then
        status=1
        echo "   FAILED, see $out/fuzz_$t.log"
    fi
    grep -E 'stat::number_of_executed_units|stat::new_units_added' "$out/fuzz_$t.log" | sed 's/^/   /'
    grep -E '^#[0-9]+.*(DONE|INITED)' "$out/fuzz_$t.log" | tail -1 | sed 's/^/   /'
done
exit $status
