// The Play List with many rows: dropping 50,000 selected Demo List rows onto it, and
// emptying it (as hiding it does), each against the least such work must do: copying the
// same rows into a plain std::vector. The ratio counter is ours / plain copy.
#include "app/TForm1.h"
#include "catalogue/DemoListModel.h"
#include "catalogue/DemoListView.h"

#include <QApplication>
#include <QTreeView>
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace {

constexpr int Rows = 50000;

std::vector<DemoEntry> makeRows()
{
    std::vector<DemoEntry> rows;
    rows.reserve(Rows);
    for (int i = 0; i < Rows; ++i) {
        DemoEntry e;
        e.Caption = QStringLiteral("demo %1").arg(i);
        e.Columns[ColMap] = QStringLiteral("q3dm%1").arg(i % 19);
        e.Columns[ColLength] = QStringLiteral("00:%1:%2").arg(i % 60, 2, 10, QLatin1Char('0')).arg(i % 59, 2, 10, QLatin1Char('0'));
        e.Columns[ColLocation] = QStringLiteral("/games/q3/baseq3/demos/dir%1").arg(i % 50);
        e.Columns[ColSize] = QStringLiteral("%1 KB").arg((i * 31) % 5000);
        rows.push_back(std::move(e));
    }
    return rows;
}

double copyMilliseconds(const std::vector<DemoEntry>& rows)
{
    const auto t0 = std::chrono::steady_clock::now();
    std::vector<DemoEntry> plain;
    plain.reserve(rows.size());
    for (const DemoEntry& e : rows)
        plain.push_back(e);
    benchmark::DoNotOptimize(plain.data());
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// prepare (untimed), then work (timed), once per iteration.
template <class Prepare, class Work>
void compareWithCopy(benchmark::State& state, const std::vector<DemoEntry>& rows, Prepare prepare, Work work)
{
    double ours = 0, plain = 0;
    for (auto _ : state) {
        prepare();
        const auto t0 = std::chrono::steady_clock::now();
        work();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(ms / 1000.0);
        ours += ms;
        plain += copyMilliseconds(rows);
    }
    const double n = double(state.iterations());
    state.counters["ours_ms"] = ours / n;
    state.counters["copy_ms"] = plain / n;
    state.counters["ratio"] = plain > 0 ? ours / plain : 0;
    state.counters["rows"] = Rows;
}

void BM_DropAllDemosOnThePlayList(benchmark::State& state)
{
    const std::vector<DemoEntry> rows = makeRows();
    TForm1 form;
    form.show();
    form.ListView1->model()->setRows(rows);
    QApplication::processEvents();
    compareWithCopy(
        state, rows,
        [&] {
            form.ListView2->model()->clear();
            form.ListView1->selectAll();
            QApplication::processEvents();
        },
        [&] {
            form.ListView2DragDrop(form.ListView1->detailsView(), QPoint(0, 0));
            QApplication::processEvents(); // the view lays out and paints what is visible
        });
}
BENCHMARK(BM_DropAllDemosOnThePlayList)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);

void BM_EmptyThePlayList(benchmark::State& state)
{
    const std::vector<DemoEntry> rows = makeRows();
    TForm1 form;
    form.show();
    QApplication::processEvents();
    // Every other entry selected first: 25,000 runs of one; then all: one run.
    const bool alternate = state.range(0) != 0;
    compareWithCopy(
        state, rows,
        [&] {
            form.ListView2->model()->setRows(rows);
            QList<int> selected;
            for (int i = 0; i < Rows; i += alternate ? 2 : 1)
                selected.push_back(i);
            form.ListView2->selectRows(selected);
            QApplication::processEvents();
        },
        [&] {
            form.Remove1Click();
            QApplication::processEvents();
        });
}
BENCHMARK(BM_EmptyThePlayList)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(4);

} // namespace
