// The whole fill of the properties dialog (the demo's full read, the level-shot search over
// 2,000 custom-map paks, labels, players, description) for a demo of a custom map, against
// the walk of every pak's central directory that a search reading the paks must at least do.
// Measured in the same run, turn about:
//   first: the first opening (kept pak directories forgotten, then FillFromDemo);
//   later: a later opening (FillFromDemo again, directories kept).
// Cases: the level shot in no pak ("none") and in the last pak listed ("last").
// Counters: walk_ms, first_ms, later_ms, first_ratio = first / walk, later_ratio = later / walk.
#include "GeneratedPaks.h"
#include "app/AppOptions.h"
#include "catalogue/DemoListModel.h"
#include "catalogue/DemoListView.h"
#include "platform/BusyCount.h"
#include "properties/LevelShotSearch.h"
#include "properties/TPropForm.h"
#include "support/DemoWriter.h"

#include <QApplication>
#include <benchmark/benchmark.h>

namespace {

using namespace generatedpaks;

void fillAgainstWalk(benchmark::State& state, const QByteArray& map)
{
    const AppPaths& paths = installation();
    const QString demos = AppPaths::defaultDemosDir(paths.GameDir);
    QDir().mkpath(demos);
    const QString caption = QStringLiteral("bench ") + QString::fromLatin1(map);
    QFile demo(demos + QLatin1Char('/') + caption + QStringLiteral(".dm3"));
    if (!demo.open(QIODevice::WriteOnly)
        || demo.write(demowriter::typicalDemo(map, 0, {"^1Red Player", "Blue", "Visor"}, 20000)) <= 0)
        throw std::runtime_error("cannot write the demo");
    demo.close();

    DemoListView demoList, playList;
    DemoEntry row;
    row.Caption = caption;
    row.Columns[ColMap] = QString::fromLatin1(map);
    row.Columns[ColLength] = QStringLiteral("00:01:40");
    row.Columns[ColLocation] = demos;
    demoList.model()->setRows({row});
    demoList.selectRows({0});

    PropLists lists;
    lists.DemoList = &demoList;
    lists.PlayList = &playList;
    lists.insertSelectionIntoPlayList = [] {};
    lists.removePlayListSelection = [] {};
    lists.showMessage = [](const QString&) {};
    AppOptions options;
    options.PlayMusics = false; // no sound server needed
    options.PlaySounds = false;
    auto* form = new TPropForm(nullptr, lists, paths, options);
    auto fill = [&] {
        form->FillFromDemo(&demoList);
        --BusyCount;
        QApplication::restoreOverrideCursor();
    };

    walkEveryPak(paths.BaseDir); // warm the file system's caches
    fill();
    double walk = 0, first = 0, later = 0;
    for (auto _ : state) {
        walk += msOf([&] { benchmark::DoNotOptimize(walkEveryPak(paths.BaseDir)); });
        first += msOf([&] {
            properties::ForgetPakDirectories();
            fill();
        });
        later += msOf(fill);
    }
    if ((form->LevelShotPak == paths.Pak0File) != (map != "custom"))
        state.SkipWithError("the level shot was not where it was put");
    delete form;
    const double n = double(state.iterations());
    state.counters["walk_ms"] = walk / n;
    state.counters["first_ms"] = first / n;
    state.counters["later_ms"] = later / n;
    state.counters["first_ratio"] = first / walk;
    state.counters["later_ratio"] = later / walk;
}

void BM_PropertiesFillNone(benchmark::State& state) { fillAgainstWalk(state, "nowhere"); }
void BM_PropertiesFillLast(benchmark::State& state) { fillAgainstWalk(state, "custom"); }

BENCHMARK(BM_PropertiesFillNone)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_PropertiesFillLast)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
