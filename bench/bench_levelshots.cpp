// The level-shot search of a custom map over 2,000 paks, against the least a search that
// reads the paks must do: list the pak folder, open every pak, walk its central directory
// with our reader and close it ("walk"). Measured in the same run, turn about:
//   first: the first opening (kept directories forgotten, then FindLevelShot);
//   later: a later opening (FindLevelShot again, directories kept).
// Cases: "none" (no pak holds the shot) and "last" (only the last pak listed holds it).
// Counters: walk_ms, first_ms, later_ms, first_ratio = first / walk (goal: at most 1.2),
// later_ratio = later / walk (goal: at most 0.2); stat_ms is the floor of a later opening
// that looks at every pak once (list the folder, one stat per pak); kept_kb is the heap the
// kept folder listing and pak directories hold after a first opening.
#include "GeneratedPaks.h"
#include "platform/FileStamp.h"
#include "properties/LevelShotSearch.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

namespace {

using namespace generatedpaks;

// The floor of a later opening: list the folder and look at every pak once.
int statEveryPak(const QString& folder)
{
    int regular = 0;
    platform::listDirectory(folder, [&](const platform::DirEntry& e) {
        platform::FileStamp stamp;
        if (!e.isDirectory && e.name.endsWith(QLatin1String(".pk3"))
            && platform::stampOf(folder + QLatin1Char('/') + e.name, stamp))
            regular += stamp.regular;
    });
    return regular;
}

void searchAgainstWalk(benchmark::State& state, const QString& map, bool expectFound)
{
    const AppPaths& paths = installation();
    auto search = [&] {
        QImage picture;
        QString pak;
        if (properties::FindLevelShot(paths, map, QStringLiteral("-1"), picture, pak) != expectFound)
            throw std::runtime_error("unexpected search result");
    };
    walkEveryPak(paths.BaseDir); // warm the file system's caches
    double walk = 0, first = 0, later = 0, stat = 0;
    for (auto _ : state) {
        walk += msOf([&] { benchmark::DoNotOptimize(walkEveryPak(paths.BaseDir)); });
        first += msOf([&] {
            properties::ForgetPakDirectories();
            search();
        });
        later += msOf(search);
        stat += msOf([&] { benchmark::DoNotOptimize(statEveryPak(paths.BaseDir)); });
    }
    properties::ForgetPakDirectories();
    const std::size_t before = mallinfo2().uordblks;
    search();
    state.counters["kept_kb"] = (double(mallinfo2().uordblks) - double(before)) / 1024;
    const double n = double(state.iterations());
    state.counters["walk_ms"] = walk / n;
    state.counters["first_ms"] = first / n;
    state.counters["later_ms"] = later / n;
    state.counters["stat_ms"] = stat / n;
    state.counters["first_ratio"] = first / walk;
    state.counters["later_ratio"] = later / walk;
}

void BM_LevelShotNone(benchmark::State& state) { searchAgainstWalk(state, QStringLiteral("nowhere"), false); }
void BM_LevelShotLast(benchmark::State& state) { searchAgainstWalk(state, QStringLiteral("custom"), true); }

BENCHMARK(BM_LevelShotNone)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_LevelShotLast)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

BENCHMARK_MAIN();
