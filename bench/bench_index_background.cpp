// What the full reads in the background cost the window's thread: a Length sort of a
// 50,000-row Demo List while the reader threads read real-size recordings and their results
// are kept in 25 ms slices between the sorts (as the window's timer keeps them), against the
// same sorts with nothing running, in the same run. Also the longest keeping slice: the most
// a keystroke or a sort can wait for one.
#include "catalogue/DemoListModel.h"
#include "index/BackgroundReads.h"
#include "index/CollectionIndex.h"
#include "index/IndexedCatalogue.h"
#include "support/Fixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <unistd.h>

namespace {

constexpr int Rows = 50000;
constexpr int Recordings = 2000;
constexpr int SlicesBetweenSorts = 4; // a second of the window's timer at 250 ms

std::vector<DemoEntry> listRows()
{
    std::vector<DemoEntry> rows;
    rows.reserve(Rows);
    for (int i = 0; i < Rows; ++i) {
        DemoEntry e;
        e.Caption = QStringLiteral("demo %1").arg((i * 7919) % Rows);
        e.Columns[ColLength] = QStringLiteral("00:%1:%2").arg(i % 60, 2, 10, QLatin1Char('0')).arg(i % 59, 2, 10, QLatin1Char('0'));
        e.IndexId = i + 1;
        e.DurationMs = i % 3 == 0 ? std::int64_t(i) * 37 % 3600000 : -1;
        rows.push_back(std::move(e));
    }
    return rows;
}

double msSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

void BM_LengthSortWhileIndexing(benchmark::State& state)
{
    const QString fixtures = testsupport::fixtureFolder("demos");
    if (!QFileInfo(fixtures).isDir()) {
        state.SkipWithError("the fixture recordings are missing");
        return;
    }
    QTemporaryDir tmp;
    const QString demos = tmp.filePath(QStringLiteral("demos"));
    QDir().mkpath(demos);
    const char* recordings[] = {"demo001.dm3", "udt_dm3_duel.dm3", "udt_dm3_tdm.dm3", "udt_dm_48_duel.dm_48",
                                "udt_dm_68_osp_chat.dm_68", "udt_dm_68_team_chat.dm_68"};
    for (int i = 0; i < Recordings; ++i) {
        const char* r = recordings[i % std::size(recordings)];
        const QString name = QStringLiteral("%1 %2").arg(i, 4, 10, QLatin1Char('0')).arg(QLatin1String(r));
        ::link(QFile::encodeName(fixtures + QLatin1String(r)).constData(),
               QFile::encodeName(demos + QLatin1Char('/') + name).constData());
    }
    QString message;
    auto index = demoindex::CollectionIndex::open(tmp.filePath(QStringLiteral("index.sqlite")), message);
    Catalogue built;
    demoindex::BuildIndexedCatalogue(built, demos, {}, *index, demoindex::Trust::Verify);

    DemoListModel model;
    model.setRows(listRows());
    Qt::SortOrder order = Qt::AscendingOrder;
    const auto sortOnce = [&] {
        order = order == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
        const auto t0 = std::chrono::steady_clock::now();
        model.sort(ColLength + 1, order);
        return msSince(t0);
    };

    double idle = 0, busy = 0, longestSlice = 0;
    std::int64_t kept = 0, sorts = 0;
    std::vector<double> slices;
    for (auto _ : state) {
        sortOnce(); // once unsorted; then the same back-and-forth as below
        for (int i = 0; i < 10; ++i)
            idle += sortOnce() / 10; // nothing running
        demoindex::BackgroundReads reads(*index, demos, {}, 2);
        double ours = 0;
        int n = 0;
        while (!reads.finished()) {
            for (int s = 0; s < SlicesBetweenSorts && !reads.finished(); ++s) {
                const auto t0 = std::chrono::steady_clock::now();
                kept += std::int64_t(reads.keep(25).size());
                const double ms = msSince(t0);
                longestSlice = std::max(longestSlice, ms);
                slices.push_back(ms);
                std::this_thread::sleep_for(std::chrono::milliseconds(10)); // the window waits for events
            }
            ours += sortOnce();
            ++n;
        }
        busy += ours / std::max(1, n);
        sorts += n;
        state.SetIterationTime(ours / std::max(1, n) / 1000.0);
    }
    const double iterations = double(state.iterations());
    state.counters["sort_idle_ms"] = idle / iterations;
    state.counters["sort_indexing_ms"] = busy / iterations;
    state.counters["ratio"] = idle > 0 ? busy / idle : 0;
    state.counters["longest_slice_ms"] = longestSlice;
    std::sort(slices.begin(), slices.end());
    if (!slices.empty()) {
        state.counters["median_slice_ms"] = slices[slices.size() / 2];
        state.counters["slices_over_30ms"] = double(slices.end() - std::upper_bound(slices.begin(), slices.end(), 30.0));
        state.counters["slices"] = double(slices.size());
    }
    state.counters["sorts_while_indexing"] = double(sorts) / iterations;
    state.counters["kept"] = double(kept) / iterations;
}
BENCHMARK(BM_LengthSortWhileIndexing)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
