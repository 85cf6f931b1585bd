// Building the catalogue of 10,000 demos of a later format (.dm_68) against the least such
// a build must do: open every file and read its first 16 KB (the game state lies there).
// Both run on the same generated tree in the same run; "ratio" is ours / plain. The same
// build over 10,000 .dm3 demos runs beside it: "per_file_vs_dm3" is the cost of a .dm_68
// row over that of a .dm3 row (goal: at most 2).
#include "catalogue/Catalogue.h"
#include "catalogue/CatalogueBuilder.h"
#include "catalogue/ModernDemo.h"
#include "platform/DirectoryListing.h"
#include "BenchSupport.h"
#include "support/DemoWriter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

namespace {

using benchsupport::readHeadsPlainly;
using benchsupport::secondsOf;

constexpr int DemoCount = 10000;
constexpr int Folders = 50;

// A real recording's game state (its first message, as recorded), then padding and the end
// marker: every file a demo of the same real-size game state, the names all different.
QByteArray laterDemo(qsizetype size)
{
    QFile real(QStringLiteral(REELCASTER_FIXTURES_DIR "/demos/udt_dm_68_team_chat.dm_68"));
    if (!real.open(QIODevice::ReadOnly))
        return QByteArray();
    const QByteArray head = real.read(LaterQuickReadBytes);
    const qsizetype gameState = modern::GameStateBytes(head);
    if (gameState <= 0)
        return QByteArray();
    QByteArray bytes = head.first(gameState);
    bytes += QByteArray(std::max<qsizetype>(0, size - bytes.size() - 8), '\x55');
    bytes += QByteArray(8, '\xff');
    return bytes;
}

QString tree(const QString& extension)
{
    static std::map<QString, std::unique_ptr<QTemporaryDir>> trees;
    auto& dir = trees[extension];
    if (!dir) {
        dir = std::make_unique<QTemporaryDir>();
        QList<QByteArray> samples;
        if (extension == QLatin1String(".dm_68")) {
            for (int i = 0; i < 10; ++i)
                samples << laterDemo(20000 + 4000 * i);
        } else {
            const QList<QByteArray> maps = {"q3dm1", "q3dm6", "q3dm17", "q3tourney2", "q3ctf1"};
            for (int i = 0; i < 10; ++i)
                samples << demowriter::typicalDemo(maps[i % maps.size()], i % 5, {"^1Red Player", "Blue"}, 1500 + 400 * i);
        }
        for (int d = 0; d < Folders; ++d)
            QDir().mkpath(dir->path() + QStringLiteral("/dir%1").arg(d));
        for (int i = 0; i < DemoCount; ++i) {
            QFile f(dir->path() + QStringLiteral("/dir%1/demo %2%3").arg(i % Folders).arg(i).arg(extension));
            if (f.open(QIODevice::WriteOnly))
                f.write(samples[i % samples.size()]);
        }
    }
    return dir->path();
}

void BM_LaterFormatCatalogue10k(benchmark::State& state)
{
    const QString later = tree(QStringLiteral(".dm_68"));
    const QString dm3 = tree(QStringLiteral(".dm3"));
    Catalogue list;
    BuildCatalogue(list, later, QString()); // warm the caches
    BuildCatalogue(list, dm3, QString());
    readHeadsPlainly(later, 16384);
    double ours = 0, plain = 0, old = 0;
    int rows = 0;
    for (auto _ : state) {
        ours += secondsOf([&] { BuildCatalogue(list, later, QString()); });
        rows = list.size();
        plain += secondsOf([&] { benchmark::DoNotOptimize(readHeadsPlainly(later, 16384)); });
        old += secondsOf([&] { BuildCatalogue(list, dm3, QString()); });
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["rows"] = rows;
    state.counters["ours_ms"] = 1000 * ours / n;
    state.counters["plain16k_ms"] = 1000 * plain / n;
    state.counters["dm3_ms"] = 1000 * old / n;
    state.counters["ratio"] = ours / plain;
    state.counters["per_file_vs_dm3"] = ours / old;
}
BENCHMARK(BM_LaterFormatCatalogue10k)->Unit(benchmark::kMillisecond)->Iterations(5);

// The quick read alone, on bytes in memory: decoding a real game state's server information.
void BM_LaterQuickInfo(benchmark::State& state)
{
    const QByteArray demo = laterDemo(20000);
    for (auto _ : state)
        benchmark::DoNotOptimize(LaterQuickInfo(demo, 68));
}
BENCHMARK(BM_LaterQuickInfo)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    platform::settleTimeZone(); // as the program does at start
    benchmark::Initialize(&argc, argv);
    if (laterDemo(20000).isEmpty()) {
        std::fprintf(stderr, "the shared fixture set (../shared/fixtures/demos) is missing\n");
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
