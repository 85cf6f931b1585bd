// Filling the Demo List with the whole catalogue (ShowAllDemos) and sorting it by a column,
// each against the least such work must do: copying the same 50,000 rows into a plain
// std::vector. Both run on the same catalogue in the same run; the ratio counter is
// ours / plain copy.
// CollectionWindow: the window over a collection of REELCASTER_BENCH_DEMOS demos (default
// 100,000: 500 folders of 200 generated .dm3 files) and 2,000 paks, its catalogue built
// through the collection index (Trust::Listing over an index made once): the time to a
// visible window with its list (index opened, catalogue, window shown and painted), each
// column sort (the first of a column and the next), each switch to a virtual folder of 200
// demos, and the process's memory; against the copy of every row into a std::vector.
#include "BenchSupport.h"
#include "GeneratedPaks.h"
#include "app/TForm1.h"
#include "catalogue/Catalogue.h"
#include "catalogue/CatalogueBuilder.h"
#include "catalogue/DemoListModel.h"
#include "catalogue/DemoListView.h"
#include "catalogue/Utils.h"
#include "folders/NodeUtil.h"
#include "index/CollectionIndex.h"
#include "index/IndexedCatalogue.h"
#include "support/DemoWriter.h"

#include <QApplication>
#include <QFile>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

namespace {

constexpr int Rows = 50000;

void fillCatalogue()
{
    if (AllDemosList.size() == Rows)
        return;
    AllDemosList.beginBuild();
    const char* maps[] = {"q3dm1", "q3dm6", "q3dm17", "q3tourney2", "q3ctf1"};
    for (int i = 0; i < Rows; ++i) {
        DemoEntry e;
        e.Caption = QStringLiteral("demo %1").arg((i * 7919) % Rows);
        e.Columns[ColMap] = QString::fromLatin1(maps[i % 5]);
        e.Columns[ColLength] = QStringLiteral("00:%1:%2").arg(i % 60, 2, 10, QLatin1Char('0')).arg(i % 59, 2, 10, QLatin1Char('0'));
        e.Columns[ColLocation] = QStringLiteral("/games/q3/baseq3/demos/dir%1").arg(i % 50);
        // As the catalogue writes them: the locale's short date and long time.
        e.Columns[ColRecorded] = FormatDemoDate(QDateTime(QDate(2001, 1 + i % 12, 1 + i % 28), QTime(12, i % 60, (i * 2) % 60)));
        e.Columns[ColSize] = QStringLiteral("%1 KB").arg((i * 31) % 5000);
        e.Columns[ColTimelimit] = i % 7 == 0 ? QStringLiteral("N/S") : QString::number(i % 30);
        AllDemosList.append(std::move(e));
    }
    AllDemosList.endBuild();
    AllDemosList.CatalogueLength = QStringLiteral("400:00:00");
}

double copyMilliseconds() { return benchsupport::copyRowsMilliseconds(); }

template <class Work>
void compareWithCopy(benchmark::State& state, Work work)
{
    double ours = 0, plain = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        work();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(ms / 1000.0);
        ours += ms;
        plain += copyMilliseconds();
    }
    const double n = double(state.iterations());
    state.counters["ours_ms"] = ours / n;
    state.counters["copy_ms"] = plain / n;
    state.counters["ratio"] = plain > 0 ? ours / plain : 0;
    state.counters["rows"] = Rows;
}

void BM_ShowAllDemos(benchmark::State& state)
{
    fillCatalogue();
    TForm1 form;
    form.show();
    QApplication::processEvents();
    compareWithCopy(state, [&] {
        form.ShowAllDemos();
        QApplication::processEvents(); // the view lays out and paints what is visible
    });
}
BENCHMARK(BM_ShowAllDemos)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_SortColumn(benchmark::State& state)
{
    fillCatalogue();
    TForm1 form;
    form.show();
    form.ShowAllDemos();
    form.ListView1->selectRows({0, 10, 20});
    QApplication::processEvents();
    const int column = int(state.range(0));
    compareWithCopy(state, [&] {
        form.ListView1->headerClicked(column);
        QApplication::processEvents();
    });
}
// Size (numbers), Recorded (dates), Demoname (text).
BENCHMARK(BM_SortColumn)->Arg(9)->Arg(8)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);

// The process's resident memory now and at its peak, in MB.
std::pair<double, double> memoryMB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    double rss = 0, peak = 0;
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("VmRSS:"))
                rss = line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
            if (line.startsWith("VmHWM:"))
                peak = line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
        }
    return {rss, peak};
}

double msOf(const std::function<void()>& work)
{
    const auto t0 = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

void BM_CollectionWindow(benchmark::State& state)
{
    const char* env = std::getenv("REELCASTER_BENCH_DEMOS");
    const int count = env && std::atoi(env) > 0 ? std::atoi(env) : 100000;
    const AppPaths& game = generatedpaks::installation(); // 2,000 paks
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("demos"));
    {
        const QList<QByteArray> maps = {"q3dm1", "q3dm6", "q3dm17", "q3tourney2", "q3ctf1"};
        QList<QByteArray> samples;
        for (int i = 0; i < 10; ++i)
            samples << demowriter::typicalDemo(maps[i % maps.size()], i % 5, {"^1Red Player", "Blue"}, 1500 + 400 * i);
        for (int i = 0; i < count; ++i) {
            const QString folder = root + QStringLiteral("/folder%1").arg(i / 200);
            if (i % 200 == 0)
                QDir().mkpath(folder);
            QFile f(folder + QStringLiteral("/demo %1.dm3").arg((i * 7919) % count));
            if (f.open(QIODevice::WriteOnly))
                f.write(samples[i % samples.size()]);
        }
    }
    const QString indexPath = dir.filePath(QStringLiteral("index.sqlite"));
    QString message;
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(150)); // stamps old enough to be trusted
        auto index = demoindex::CollectionIndex::open(indexPath, message);
        Catalogue made;
        demoindex::BuildIndexedCatalogue(made, root, {game.BaseDir}, *index, demoindex::Trust::Verify);
    }
    // Three virtual folders of 200 demos: the node files of three folders of the tree.
    const QString nodeDir = dir.filePath(QStringLiteral("nodes"));
    QDir().mkpath(nodeDir);

    double visible = 0, open = 0, copy = 0, firstSort = 0, nextSort = 0, folderSwitch = 0, rss = 0;
    for (auto _ : state) {
        AllDemosList.clear();
        std::unique_ptr<demoindex::CollectionIndex> index;
        std::unique_ptr<TForm1> form;
        const double shown = msOf([&] {
            open += msOf([&] { index = demoindex::CollectionIndex::open(indexPath, message); });
            demoindex::BuildIndexedCatalogue(AllDemosList, root, {game.BaseDir}, *index, demoindex::Trust::Listing);
            form = std::make_unique<TForm1>();
            form->Paths.DemosDir = root;
            form->show();
            form->ShowAllDemos();
            QApplication::processEvents(); // laid out and painted
        });
        visible += shown;
        copy += copyMilliseconds();
        // Demoname, Map, Recorded, Size: the first sort of each makes its keys, the next one
        // (the other direction) only compares.
        for (const int column : {0, ColMap + 1, ColRecorded + 1, ColSize + 1}) {
            firstSort = std::max(firstSort, msOf([&] {
                                     form->ListView1->headerClicked(column);
                                     QApplication::processEvents();
                                 }));
            nextSort = std::max(nextSort, msOf([&] {
                                    form->ListView1->headerClicked(column);
                                    QApplication::processEvents();
                                }));
        }
        for (int folder = 0; folder < 3; ++folder) {
            const QString location = root + QStringLiteral("/folder%1").arg(folder * 97 % (count / 200));
            QStringList keys;
            for (int i = 0; i < AllDemosList.size(); ++i)
                if (AllDemosList[i].column(ColLocation) == location)
                    keys << KeyOfRow(AllDemosList[i], root);
            const QString node = NodeFilePath(nodeDir, QStringLiteral("folder%1").arg(folder));
            WriteNodeFile(node, keys);
            folderSwitch = std::max(folderSwitch, msOf([&] {
                                        form->ShowFolderDemos(node);
                                        QApplication::processEvents();
                                    }));
        }
        rss = std::max(rss, memoryMB().first);
        state.SetIterationTime(shown / 1000.0);
    }
    const double n = double(state.iterations());
    state.counters["rows"] = AllDemosList.size();
    state.counters["visible_ms"] = visible / n;
    state.counters["index_open_ms"] = open / n;
    state.counters["copy_ms"] = copy / n;
    state.counters["first_sort_max_ms"] = firstSort;
    state.counters["next_sort_max_ms"] = nextSort;
    state.counters["folder_switch_max_ms"] = folderSwitch;
    state.counters["rss_MB"] = rss;
    state.counters["peak_MB"] = memoryMB().second;
    AllDemosList.clear();
}
BENCHMARK(BM_CollectionWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
