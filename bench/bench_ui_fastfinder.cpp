// The Fast Finder on a 100,000-row catalogue whose sought demo comes last.
// BM_FastFinderKeystroke: one keystroke's search with the whole catalogue in the Demo List
// (Virtual Folders hidden), against a plain loop that compares every caption's prefix in
// the same run; the ratio counter is ours / plain loop (goal: within 2).
// BM_FastFinderFolderSwitch: the same demo found while the Virtual Folders show the first
// of 100 folders: the catalogue search, the node file lookup, the tree's 200 ms selection
// delay and the refill with the last folder's 1,000 rows; switch_ms is the time beyond
// that delay.
#include "app/TForm1.h"
#include "catalogue/Catalogue.h"
#include "catalogue/DemoListModel.h"
#include "catalogue/DemoListView.h"
#include "folders/FolderTreeWidget.h"
#include "folders/NodeUtil.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <chrono>

namespace {

constexpr int Rows = 100000;
constexpr int Folders = 100;
const QString Sought = QStringLiteral("zz_last_demo");

struct Setup {
    QTemporaryDir dir;
    QString demos, nodeDir;
    Setup()
    {
        demos = dir.filePath(QStringLiteral("demos"));
        nodeDir = dir.filePath(QStringLiteral("vdir"));
        QDir().mkpath(demos);
        QDir().mkpath(nodeDir);
        // Catalogue order is caption order: the sought demo is the last row.
        AllDemosList.beginBuild();
        std::vector<QStringList> keys(Folders);
        for (int i = 0; i < Rows; ++i) {
            DemoEntry e;
            e.Caption = i == Rows - 1 ? Sought : QStringLiteral("demo_%1").arg(i, 6, 10, QLatin1Char('0'));
            e.Columns[ColMap] = QStringLiteral("q3dm17");
            e.Columns[ColLength] = QStringLiteral("00:01:00");
            e.Columns[ColLocation] = demos;
            keys[std::size_t(i * Folders / Rows)] << e.Caption;
            AllDemosList.append(std::move(e));
        }
        AllDemosList.endBuild();
        AllDemosList.CatalogueLength = QStringLiteral("1666:40:00");
        for (int f = 0; f < Folders; ++f)
            WriteNodeFile(NodeFilePath(nodeDir, folderName(f)), keys[std::size_t(f)]);
    }
    static QString folderName(int f) { return f == 0 ? QStringLiteral("ROOT") : QStringLiteral("folder%1").arg(f); }

    void prepare(TForm1& form) const
    {
        form.Paths.DemosDir = demos;
        form.Paths.NodeDir = nodeDir;
        for (int f = 0; f < Folders; ++f)
            form.TreeView1->addEntry(nullptr, folderName(f));
        form.show();
    }
};

double ms(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

// The least a keystroke's search must do: look at every caption's first letters.
int plainLoop(const QString& text)
{
    int found = -1;
    for (int i = 0; i < AllDemosList.size(); ++i) {
        const QString& caption = AllDemosList.at(i).Caption;
        if (caption.size() >= text.size() && QStringView(caption).left(text.size()).compare(text, Qt::CaseInsensitive) == 0)
            found = i;
    }
    return found;
}

void BM_FastFinderKeystroke(benchmark::State& state)
{
    static Setup setup;
    TForm1 form;
    setup.prepare(form);
    form.TreeView1->hide();
    form.ShowAllDemos();
    QApplication::processEvents();
    const QString typed = Sought.left(4);
    double ours = 0, plain = 0;
    for (auto _ : state) {
        form.Edit971->setText(typed.left(3)); // the keystroke before: found at the end too
        QApplication::processEvents();
        auto t0 = std::chrono::steady_clock::now();
        form.Edit971->setText(typed);
        const double one = ms(t0);
        state.SetIterationTime(one / 1000.0);
        ours += one;
        t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(plainLoop(typed));
        plain += ms(t0);
        if (form.ListView1->firstSelectedRow() != Rows - 1)
            state.SkipWithError("the demo was not selected");
    }
    const double n = double(state.iterations());
    state.counters["ours_ms"] = ours / n;
    state.counters["loop_ms"] = plain / n;
    state.counters["ratio"] = plain > 0 ? ours / plain : 0;
}
BENCHMARK(BM_FastFinderKeystroke)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_FastFinderFolderSwitch(benchmark::State& state)
{
    static Setup setup;
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        TForm1 form;
        setup.prepare(form);
        form.TreeView1->setCurrentItem(form.TreeView1->rootEntry());
        form.flushFolderSelection();
        QApplication::processEvents();
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        form.Edit971->setText(Sought);
        const double one = ms(t0);
        state.SetIterationTime(one / 1000.0);
        total += one;
        if (form.TreeView1->currentItem()->text(0) != Setup::folderName(Folders - 1) ||
            form.ListView1->rowCount() != Rows / Folders || form.ListView1->firstSelectedRow() != Rows / Folders - 1)
            state.SkipWithError("the folder was not switched to");
    }
    const double n = double(state.iterations());
    state.counters["total_ms"] = total / n;
    state.counters["switch_ms"] = total / n - 200.0;
}
BENCHMARK(BM_FastFinderFolderSwitch)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
