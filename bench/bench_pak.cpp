// Pak archives against references on the same input in the same run:
//  - our inflate (decoder + CRC, from memory) against zlib's inflate + crc32;
//  - the whole extraction from a pak file (2048-byte chunks, message pumping) against zlib;
//  - the directory walk of a 20,000-member pak against Info-ZIP `unzip -Z1`;
//  - a quick read of a crafted member declaring 4 GiB against one of an ordinary member.
// Counters: ours_ms, ref_ms, ratio (ours / reference; below 1 is faster).
#include "pak/BitReader.h"
#include "pak/Crc32.h"
#include "pak/Decoders.h"
#include "pak/ZipRead.h"
#include "pak/unzip.h"
#include "support/ZipWriter.h"
#include "pak/TestInputs.h"

#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <stdexcept>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

struct Member {
    std::string plain;
    std::string packed;
};

const Member& member(int which)
{
    static const Member text{testsupport::textBytes(1 << 20), {}};
    static const Member binary{testsupport::binaryBytes(10 << 20), {}};
    static Member members[2] = {
        {text.plain, testsupport::deflateRaw(text.plain, 6)},
        {binary.plain, testsupport::deflateRaw(binary.plain, 6)},
    };
    return members[which];
}

std::uint32_t oursFromMemory(const Member& m, std::vector<std::uint8_t>& out)
{
    pak::MemorySource source(reinterpret_cast<const std::uint8_t*>(m.packed.data()), m.packed.size());
    pak::BitReader in(source);
    pak::OutputBuffer buffer{out.data(), out.data(), out.data() + out.size()};
    if (pak::inflate(in, buffer) != 0 || buffer.written() != m.plain.size())
        throw std::runtime_error("inflate failed");
    return pak::crc32(out.data(), buffer.written());
}

std::uint32_t zlibFromMemory(const Member& m, std::vector<std::uint8_t>& out)
{
    z_stream s{};
    inflateInit2(&s, -15);
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(m.packed.data()));
    s.avail_in = uInt(m.packed.size());
    s.next_out = out.data();
    s.avail_out = uInt(out.size());
    if (inflate(&s, Z_FINISH) != Z_STREAM_END)
        throw std::runtime_error("zlib inflate failed");
    const uLong n = s.total_out;
    inflateEnd(&s);
    return std::uint32_t(crc32(0, out.data(), uInt(n)));
}

void report(benchmark::State& state, double ours, double ref, std::int64_t bytes)
{
    const double n = double(state.iterations());
    state.counters["ours_ms"] = ours / n;
    state.counters["ref_ms"] = ref / n;
    state.counters["ratio"] = ours / ref;
    state.SetBytesProcessed(bytes * state.iterations());
}

// Times ours and zlib's inflate of the same member, turn about, and reports both.
template <typename Ours>
void againstZlib(benchmark::State& state, const Member& m, std::vector<std::uint8_t>& out, Ours ours)
{
    double oursMs = 0, refMs = 0;
    for (auto _ : state) {
        auto t = Clock::now();
        ours();
        oursMs += msSince(t);
        t = Clock::now();
        benchmark::DoNotOptimize(zlibFromMemory(m, out));
        refMs += msSince(t);
    }
    report(state, oursMs, refMs, std::int64_t(m.plain.size()));
    state.SetLabel(state.range(0) == 0 ? "1 MB text" : "10 MB binary");
}

void BM_InflateVsZlib(benchmark::State& state)
{
    const Member& m = member(int(state.range(0)));
    std::vector<std::uint8_t> out(m.plain.size());
    againstZlib(state, m, out, [&] { benchmark::DoNotOptimize(oursFromMemory(m, out)); });
}
BENCHMARK(BM_InflateVsZlib)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_ExtractFromPakVsZlib(benchmark::State& state)
{
    const Member& m = member(int(state.range(0)));
    QTemporaryDir dir;
    testsupport::ZipWriter w;
    w.add(testsupport::ZipMember{.name = "member", .data = m.plain, .method = 8, .level = 6});
    const QString path = dir.filePath(QStringLiteral("bench.pk3"));
    w.write(path);
    std::vector<std::uint8_t> out(m.plain.size());
    againstZlib(state, m, out, [&] {
        std::uint32_t size = std::uint32_t(out.size());
        if (unzipfiletomemory(path, out.data(), size, 0) != 0)
            throw std::runtime_error("extraction failed");
    });
}
BENCHMARK(BM_ExtractFromPakVsZlib)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(20);

// The catalogue's quick read (1000 bytes) of a crafted reduced member of 11 MB that
// declares 4 GiB, against the quick read of an ordinary deflated demo-sized member: the
// declared size must not make the first one cost more than a few chunks of input.
void BM_QuickReadOfHugeDeclaredMember(benchmark::State& state)
{
    QTemporaryDir dir;
    testsupport::ZipWriter w;
    w.add(testsupport::ZipMember{.name = "demos/huge.dm3", .data = testsupport::reducedRuns(11 << 18), .method = 2});
    w.add(testsupport::ZipMember{.name = "demos/plain.dm3", .data = testsupport::binaryBytes(1 << 20), .method = 8});
    std::string zip = w.bytes();
    for (int i = 0; i < 4; ++i)
        zip[w.headerOffsets()[0] + 22 + std::size_t(i)] = '\xFF'; // declared size 0xFFFFFFFF
    const QString path = dir.filePath(QStringLiteral("huge.pk3"));
    testsupport::writeFile(path, zip);
    std::vector<std::uint8_t> out(1000);
    double ours = 0, ref = 0;
    for (auto _ : state) {
        auto t = Clock::now();
        std::uint32_t size = 1000;
        if (unzipfiletomemory(path, out.data(), size, std::int32_t(w.headerOffsets()[0])) != 0 || size != 1000)
            throw std::runtime_error("quick read failed");
        ours += msSince(t);
        t = Clock::now();
        size = 1000;
        if (unzipfiletomemory(path, out.data(), size, std::int32_t(w.headerOffsets()[1])) != 0 || size != 1000)
            throw std::runtime_error("quick read failed");
        ref += msSince(t);
    }
    report(state, ours, ref, 1000);
}
BENCHMARK(BM_QuickReadOfHugeDeclaredMember)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_WalkVsUnzipList(benchmark::State& state)
{
    QTemporaryDir dir;
    testsupport::ZipWriter w;
    for (int i = 0; i < 20000; ++i)
        w.add(testsupport::ZipMember{.name = "demos/match" + std::to_string(i) + ".dm3", .data = "x"});
    const QString path = dir.filePath(QStringLiteral("big.pk3"));
    w.write(path);
    double ours = 0, ref = 0;
    for (auto _ : state) {
        auto t = Clock::now();
        PakCursor c;
        int n = 0;
        for (int r = GetFirstInPak(path, c); r == 0; r = GetNextInPak(c))
            ++n;
        ClosePakCursor(c);
        ours += msSince(t);
        if (n != 20000)
            throw std::runtime_error("walk failed");
        t = Clock::now();
        QProcess p;
        p.start(QStringLiteral("unzip"), {QStringLiteral("-Z1"), path});
        p.waitForFinished(60000);
        benchmark::DoNotOptimize(p.readAllStandardOutput());
        ref += msSince(t);
    }
    report(state, ours, ref, 20000);
}
BENCHMARK(BM_WalkVsUnzipList)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

BENCHMARK_MAIN();
