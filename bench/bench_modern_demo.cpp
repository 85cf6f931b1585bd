// Reading the later demo formats against the .dm3 scans on the same machine in the same
// run. A catalogue build makes one quick read per demo: for a .dm_68 that decodes the game
// state's first configuration string; the reference is the .dm3 quick read of 1000 bytes.
// The full read decodes every message's commands and snapshot time; its reference is
// the .dm3 full scan (a plain pass over NUL-terminated strings) over the same bytes.
// The counters give bytes per second; the goal is a quick read within a few times the
// .dm3 one and a full read at well over 100 MB/s of demo.
#include "catalogue/Huffman.h"
#include "catalogue/ModernDemo.h"
#include "catalogue/Utils.h"
#include "support/Fixtures.h"

#include <QFile>
#include <benchmark/benchmark.h>

namespace {

QByteArray fixture(const char* name)
{
    QFile f(testsupport::fixtureFolder("demos") + QLatin1String(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

const QByteArray& modernDemo()
{
    static const QByteArray d = fixture("udt_dm_68_team_chat.dm_68");
    return d;
}

const QByteArray& dm3Demo()
{
    static const QByteArray d = fixture("demo001.dm3");
    return d;
}

void BM_QuickReadModern(benchmark::State& state)
{
    const QByteArray& d = modernDemo();
    if (d.isEmpty())
        return state.SkipWithError("fixture missing");
    const QByteArrayView head(d.constData(), modern::GameStateBytes(d));
    for (auto _ : state)
        benchmark::DoNotOptimize(modern::QuickInfo(head, 68));
}
BENCHMARK(BM_QuickReadModern);

void BM_QuickReadDm3Reference(benchmark::State& state)
{
    const QByteArray& d = dm3Demo();
    if (d.isEmpty())
        return state.SkipWithError("fixture missing");
    const QByteArrayView head(d.constData(), qMin<qsizetype>(d.size(), QuickReadBytes));
    for (auto _ : state)
        benchmark::DoNotOptimize(QuickInfoFromBytes(head));
}
BENCHMARK(BM_QuickReadDm3Reference);

void BM_GameStateModern(benchmark::State& state)
{
    const QByteArray& d = modernDemo();
    if (d.isEmpty())
        return state.SkipWithError("fixture missing");
    const QByteArrayView head(d.constData(), modern::GameStateBytes(d));
    for (auto _ : state) {
        DemoHeaderRecord h;
        benchmark::DoNotOptimize(modern::ReadGameState(head, 68, h));
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * head.size());
}
BENCHMARK(BM_GameStateModern);

void BM_FullReadModern(benchmark::State& state)
{
    const QByteArray& d = modernDemo();
    if (d.isEmpty())
        return state.SkipWithError("fixture missing");
    for (auto _ : state) {
        DemoHeaderRecord h;
        modern::DemoTimes t;
        benchmark::DoNotOptimize(modern::ScanDemo(d, 68, h, &t));
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * d.size());
}
BENCHMARK(BM_FullReadModern);

void BM_FullScanDm3ReferenceSameBytes(benchmark::State& state)
{
    const QByteArray& d = modernDemo();
    if (d.isEmpty())
        return state.SkipWithError("fixture missing");
    for (auto _ : state) {
        DemoHeaderRecord h;
        ScanDemoBytes(d, h);
        benchmark::DoNotOptimize(h.Info);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * d.size());
}
BENCHMARK(BM_FullScanDm3ReferenceSameBytes);

// Decoding bytes alone: every byte of the game state's message through the table.
void BM_HuffmanDecode(benchmark::State& state)
{
    const QByteArray& d = modernDemo();
    if (d.isEmpty())
        return state.SkipWithError("fixture missing");
    const auto* data = reinterpret_cast<const std::uint8_t*>(d.constData()) + 8;
    const std::uint32_t bits = std::uint32_t(modern::GameStateBytes(d) - 8) * 8;
    const huffman::Decoder& decoder = huffman::decoder();
    std::int64_t symbols = 0;
    for (auto _ : state) {
        std::uint32_t bit = 0, end = 0;
        int sum = 0;
        for (int b; (b = decoder.decode(data, bits, bit, end)) >= 0; bit = end, ++symbols)
            sum += b;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(symbols);
}
BENCHMARK(BM_HuffmanDecode);

} // namespace

BENCHMARK_MAIN();
