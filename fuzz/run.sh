#!/bin/sh
# Builds the libFuzzer targets of the pak decoders and the directory walk with clang
# (address and undefined-behaviour sanitizers) into fuzz/out, seeds their corpora from the
# ZIP fixtures, and runs each for a bounded time.
#   fuzz/run.sh [SECONDS_PER_TARGET]   (default 60)
set -eu
seconds=${1:-60}
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
out="$here/out"
fixtures="$root/../shared/fixtures/zip-methods"
cxx=${CXX_FUZZ:-clang++-14}
mkdir -p "$out"

flags="-std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -I$root/src $(pkg-config --cflags Qt6Core Qt6Gui) -fPIC"
# The pump and key-state layer come in as they are; the pak sources are instrumented.
sources="$root/src/pak/BitReader.cpp $root/src/pak/Crc32.cpp $root/src/pak/Explode.cpp $root/src/pak/Inflate.cpp
 $root/src/pak/Unreduce.cpp $root/src/pak/Unshrink.cpp $root/src/pak/Wildcard.cpp $root/src/pak/ZipRead.cpp
 $root/src/pak/unzip.cpp $root/src/platform/Pump.cpp $root/src/platform/KeyState.cpp"
libs="$(pkg-config --libs Qt6Core Qt6Gui) -lz"

targets="fuzz_directory fuzz_inflate fuzz_explode fuzz_unshrink fuzz_unreduce"
for t in $targets; do
    if [ ! -x "$out/$t" ] || [ -n "$(find "$root/src/pak" "$here" -newer "$out/$t" -name '*.[ch]*' | head -1)" ]; then
        echo "building $t"
        # shellcheck disable=SC2086
        $cxx $flags "$here/$t.cpp" $sources $libs -o "$out/$t"
    fi
done

# Seeds: whole fixture archives for the walk, and each member's compressed data (behind a
# three-byte header of declared size and parameter for the legacy methods) for its decoder.
python3 - "$fixtures" "$out" <<'PY'
import os, struct, sys, zipfile
fixtures, out = sys.argv[1], sys.argv[2]
for t in ("directory", "inflate", "explode", "unshrink", "unreduce"):
    os.makedirs(os.path.join(out, "corpus-" + t), exist_ok=True)
for name in sorted(os.listdir(fixtures)):
    if not name.lower().endswith(".zip"):
        continue
    path = os.path.join(fixtures, name)
    raw = open(path, "rb").read()
    open(os.path.join(out, "corpus-directory", name), "wb").write(raw)
    for i, info in enumerate(zipfile.ZipFile(path).infolist()):
        off = info.header_offset
        n, m = struct.unpack("<HH", raw[off + 26:off + 30])
        data = raw[off + 30 + n + m:off + 30 + n + m + info.compress_size]
        size = min(info.file_size, 0xFFFF * 16) // 16
        head = struct.pack("<H", size)
        seed = None
        if info.compress_type == 8:
            seed = ("inflate", data)
        elif info.compress_type == 6:
            seed = ("explode", head + bytes([info.flag_bits & 6]) + data)
        elif info.compress_type == 1:
            seed = ("unshrink", head + b"\0" + data)
        elif 2 <= info.compress_type <= 5:
            seed = ("unreduce", head + bytes([info.compress_type - 2]) + data)
        if seed:
            open(os.path.join(out, "corpus-" + seed[0], "%s_%d" % (name, i)), "wb").write(seed[1][:65536])
PY

status=0
for t in $targets; do
    corpus="$out/corpus-${t#fuzz_}"
    echo "== $t: ${seconds}s"
    if ! (cd "$out" && "./$t" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 -timeout=20 \
              -print_final_stats=1 "$corpus" 2>"$out/$t.log"); then
        status=1
        echo "   FAILED, see $out/$t.log"
    fi
    grep -E 'stat::number_of_executed_units|stat::new_units_added' "$out/$t.log" | sed 's/^/   /'
done
exit $status
