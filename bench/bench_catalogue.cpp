// Building the catalogue against the least any build must do: open every demo file and
// read its first 1000 bytes. Both run on the same generated tree in the same run; the
// ratio counter is ours / plain (goal: at most 1.5). A second benchmark builds a catalogue
// of 100,000 demos.
#include "catalogue/Catalogue.h"
#include "catalogue/CatalogueBuilder.h"
#include "platform/DirectoryListing.h"
#include "BenchSupport.h"
#include "support/DemoWriter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <map>
#include <filesystem>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace {

using benchsupport::readHeadsPlainly;
using benchsupport::secondsOf;

// count demos of a few KB in 50 sub-directories, written once per process.
QString demoTree(int count)
{
    static std::map<int, std::unique_ptr<QTemporaryDir>> trees;
    auto& tree = trees[count];
    if (!tree) {
        tree = std::make_unique<QTemporaryDir>();
        const QList<QByteArray> maps = {"q3dm1", "q3dm6", "q3dm17", "q3tourney2", "q3ctf1"};
        QList<QByteArray> samples;
        for (int i = 0; i < 10; ++i)
            samples << demowriter::typicalDemo(maps[i % maps.size()], i % 5, {"^1Red Player", "Blue"}, 1500 + 400 * i);
        for (int d = 0; d < 50; ++d)
            QDir().mkpath(tree->path() + QStringLiteral("/dir%1").arg(d));
        for (int i = 0; i < count; ++i) {
            QFile f(tree->path() + QStringLiteral("/dir%1/demo %2.dm3").arg(i % 50).arg(i));
            if (f.open(QIODevice::WriteOnly))
                f.write(samples[i % samples.size()]);
        }
    }
    return tree->path();
}

void BM_Catalogue10kVsPlainReads(benchmark::State& state)
{
    const QString root = demoTree(10000);
    Catalogue list;
    BuildCatalogue(list, root, QString()); // warm the cache
    readHeadsPlainly(root, 1000);
    double ours = 0, plain = 0;
    for (auto _ : state) {
        ours += secondsOf([&] { BuildCatalogue(list, root, QString()); });
        plain += secondsOf([&] { benchmark::DoNotOptimize(readHeadsPlainly(root, 1000)); });
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["rows"] = list.size();
    state.counters["ours_ms"] = 1000 * ours / n;
    state.counters["plain_ms"] = 1000 * plain / n;
    state.counters["ratio"] = ours / plain;
}
BENCHMARK(BM_Catalogue10kVsPlainReads)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Catalogue100k(benchmark::State& state)
{
    const QString root = demoTree(100000);
    Catalogue list;
    BuildCatalogue(list, root, QString()); // warm the cache
    double plain = 0;
    for (auto _ : state) {
        BuildCatalogue(list, root, QString());
        state.PauseTiming();
        plain += secondsOf([&] { benchmark::DoNotOptimize(readHeadsPlainly(root, 1000)); });
        state.ResumeTiming();
    }
    state.counters["rows"] = list.size();
    state.counters["plain_ms"] = 1000 * plain / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Catalogue100k)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char** argv)
{
    platform::settleTimeZone(); // as the program does at start
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
