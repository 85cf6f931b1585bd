// Filling the Demo List with the whole catalogue (ShowAllDemos) and sorting it by a column,
// each against the least such work must do: copying the same 50,000 rows into a plain
// std::vector. Both run on the same catalogue in the same run; the ratio counter is
// ours / plain copy.
#include "app/TForm1.h"
#include "catalogue/Catalogue.h"
#include "catalogue/DemoListModel.h"
#include "catalogue/DemoListView.h"
#include "catalogue/Utils.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <chrono>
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

double copyMilliseconds()
{
    const auto t0 = std::chrono::steady_clock::now();
    std::vector<DemoEntry> plain;
    plain.reserve(std::size_t(AllDemosList.size()));
    for (int i = 0; i < AllDemosList.size(); ++i)
        plain.push_back(AllDemosList.at(i));
    benchmark::DoNotOptimize(plain.data());
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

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

} // namespace
