// The main window's start over the collection index, on a tree of generated .dm3 demos
// (REELCASTER_BENCH_DEMOS, 20,000 by default, in folders of 200; 2 KB each).
// BM_StartWithoutKnownRows: a start whose index knows nothing (the verified build runs on the
// spot, as a start without the index does), to FormCreate's return.
// BM_StartFromIndex: a start whose index knows every demo: shown_ms to FormCreate's return
// (the list from the index), verified_ms to the background verification applied, and
// longest_stall_ms, the longest the window's thread went without running its events meanwhile
// and for 2 s after (a 1 ms timer's longest gap; the full reads start after the apply). Both
// against the bare read loop over the same tree in the same run (open, read 1,000 bytes, close
// per demo): ratio counters are ours / bare loop.
#include "app/TForm1.h"
#include "catalogue/Catalogue.h"
#include "catalogue/DemoListModel.h"
#include "catalogue/DemoListView.h"
#include "BenchSupport.h"
#include "media/SoundVol.h"
#include "support/DemoWriter.h"
#include "support/GameFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <memory>

namespace {

struct Tree {
    QTemporaryDir dir;
    QString game, demos, app;
    int count = 0;
    Tree()
    {
        count = qEnvironmentVariableIsSet("REELCASTER_BENCH_DEMOS") ? qEnvironmentVariableIntValue("REELCASTER_BENCH_DEMOS")
                                                                    : 20000;
        game = dir.filePath(QStringLiteral("game"));
        demos = game + QStringLiteral("/baseq3/demos");
        app = dir.filePath(QStringLiteral("app"));
        setMixerDevice({}, {}); // the master volume in memory: no sound server needed
        testsupport::makeGameFolder(game);
        const QByteArray bytes = demowriter::typicalDemo("q3dm17", 0, {"Visor"}, 2048);
        for (int i = 0; i < count; ++i) {
            const QString folder = demos + QStringLiteral("/f%1").arg(i / 200, 3, 10, QLatin1Char('0'));
            if (i % 200 == 0)
                QDir().mkpath(folder);
            QFile f(folder + QStringLiteral("/demo_%1.dm3").arg(i, 6, 10, QLatin1Char('0')));
            if (f.open(QIODevice::WriteOnly))
                f.write(bytes);
        }
    }
    // A fresh program folder: settings only (no index, no node files).
    void freshApp() const
    {
        QDir(app).removeRecursively();
        QDir().mkpath(app);
        QFile ini(app + QStringLiteral("/Reelcaster.ini"));
        if (ini.open(QIODevice::WriteOnly))
            ini.write("[Directories]\r\nq3a_dir=" + game.toUtf8() + "\r\ndemos_dir=" + demos.toUtf8() + "\r\n");
    }
    std::unique_ptr<TForm1> start() const
    {
        auto form = std::make_unique<TForm1>();
        form->messageBox = [](const QString&, QMessageBox::StandardButtons) { return QMessageBox::Ok; };
        form->FormCreate(app);
        return form;
    }
    double bareLoop() const
    {
        return benchsupport::secondsOf([&] { benchmark::DoNotOptimize(benchsupport::readHeadsPlainly(demos, 1000)); });
    }
};

Tree& tree()
{
    static Tree t;
    return t;
}

void stop(std::unique_ptr<TForm1>& form)
{
    form->FormDestroy();
    form.reset();
}

void BM_StartWithoutKnownRows(benchmark::State& state)
{
    Tree& t = tree();
    double ours = 0, bare = 0;
    for (auto _ : state) {
        state.PauseTiming();
        t.freshApp();
        bare += t.bareLoop();
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        auto form = t.start();
        ours += clock.nsecsElapsed() / 1e9;
        state.PauseTiming();
        state.counters["rows"] = AllDemosList.size();
        stop(form);
        state.ResumeTiming();
    }
    state.counters["shown_ms"] = 1000 * ours / double(state.iterations());
    state.counters["ratio"] = ours / bare;
}
BENCHMARK(BM_StartWithoutKnownRows)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_StartFromIndex(benchmark::State& state)
{
    Tree& t = tree();
    t.freshApp();
    {
        auto first = t.start(); // fills the index
        stop(first);
    }
    double shown = 0, verified = 0, stall = 0, bare = 0;
    for (auto _ : state) {
        state.PauseTiming();
        bare += t.bareLoop();
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        auto form = t.start();
        const double shownAt = clock.nsecsElapsed() / 1e9;
        // The window's thread meanwhile: the longest gap between two runs of a 1 ms timer.
        qint64 last = clock.elapsed(), longest = 0;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            longest = qMax(longest, now - last);
            last = now;
        });
        tick.start(1);
        bool done = false;
        QObject::connect(form.get(), &TForm1::catalogueVerified, [&] { done = true; });
        while (!done && clock.elapsed() < 600000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const double verifiedAt = clock.nsecsElapsed() / 1e9;
        // What the window starts once the verification is applied (the full reads) counts too.
        QElapsedTimer after;
        after.start();
        while (after.elapsed() < 2000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        state.PauseTiming();
        state.counters["rows"] = AllDemosList.size();
        shown += shownAt;
        verified += verifiedAt;
        stall = qMax(stall, double(longest));
        stop(form);
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    state.counters["shown_ms"] = 1000 * shown / n;
    state.counters["verified_ms"] = 1000 * verified / n;
    state.counters["longest_stall_ms"] = stall;
    state.counters["shown_ratio"] = shown / bare;
    state.counters["verified_ratio"] = verified / bare;
}
BENCHMARK(BM_StartFromIndex)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace
