// The collection index in the main window: the index opened at start-up, the catalogue built
// over it, and the full reads of the demos it does not know whole yet, done by reader threads
// while the window stays responsive. What they find is kept and shown in batches: the exact
// lengths replace the estimates in place, the totals follow, the status bar shows the progress.
#include "app/TForm1.h"

#include "catalogue/CatalogueBuilder.h"
#include "catalogue/DemoListModel.h"
#include "catalogue/DemoListView.h"
#include "catalogue/Utils.h"
#include "index/BackgroundReads.h"
#include "index/CollectionIndex.h"
#include "index/IndexedCatalogue.h"
#include "platform/BusyCount.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHash>
#include <QLocale>
#include <QProgressDialog>
#include <QTimer>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <thread>

namespace {
// How often the readers' results are kept and shown, and how long one keeping may take at
// most, so a keystroke or a sort never waits for more than that. With results still waiting
// the next keeping comes sooner.
constexpr int KeepIntervalMs = 250;
constexpr int KeepSoonerMs = 50;
constexpr int KeepBudgetMs = 25;

int readerThreads()
{
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    return int(std::min(2u, cores));
}

QString indexingText(std::int64_t done, std::int64_t total)
{
    QLocale locale; // the default locale: the system's unless the program sets another
    locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    return QStringLiteral("Indexing %1 of %2 demos ").arg(locale.toString(done), locale.toString(total)) +
           QChar(0x2026);
}
} // namespace

void TForm1::openCollectionIndex()
{
    // Opened on a thread of its own: an index of an earlier version is brought up to date
    // there (minutes for millions of chat lines) while a dialog says which step runs and the
    // window's thread keeps running its events. Opening an index as it is only waits.
    struct Opening {
        std::mutex lock;
        std::condition_variable changed;
        std::optional<demoindex::SchemaUpdate> update; // the step under way
        std::unique_ptr<demoindex::CollectionIndex> index;
        QString message;
        bool done = false;
    } opening;
    const QString path = Paths.IndexFile;
    std::jthread opener([&opening, path] {
        QString message;
        std::unique_ptr<demoindex::CollectionIndex> index;
        try {
            index = demoindex::CollectionIndex::open(path, message, [&opening](const demoindex::SchemaUpdate& u) {
                const std::lock_guard hold(opening.lock);
                opening.update = u;
                opening.changed.notify_all();
            });
        } catch (const std::exception& e) { // no index this run: the catalogue is built plainly
            message = QStringLiteral("The collection index cannot be opened: %1").arg(QString::fromLocal8Bit(e.what()));
        }
        const std::lock_guard hold(opening.lock);
        opening.index = std::move(index);
        opening.message = message;
        opening.done = true;
        opening.changed.notify_all();
    });
    std::unique_lock hold(opening.lock);
    opening.changed.wait(hold, [&] { return opening.done || opening.update; });
    if (!opening.done) {
        hold.unlock();
        // Modal: the event loop runs for painting and timers, no command reaches the
        // half-started window. No cancel: a step is one transaction and ends by itself.
        QProgressDialog dialog(QString(), QString(), 0, 0);
        dialog.setWindowTitle(QStringLiteral("Reelcaster"));
        dialog.setWindowModality(Qt::ApplicationModal);
        dialog.setMinimumDuration(0);
        dialog.setMinimumWidth(480);
        QElapsedTimer clock;
        clock.start();
        QEventLoop loop;
        QTimer look;
        const auto show = [&] {
            const std::lock_guard again(opening.lock);
            if (opening.done)
                return loop.quit();
            dialog.setMaximum(opening.update->steps);
            dialog.setValue(opening.update->step - 1);
            dialog.setLabelText(demoindex::schemaUpdateText(*opening.update, clock.elapsed()) + QChar(0x2026));
        };
        connect(&look, &QTimer::timeout, &loop, show);
        look.start(100);
        show();
        dialog.show();
        QApplication::setOverrideCursor(Qt::BusyCursor);
        loop.exec();
        QApplication::restoreOverrideCursor();
        hold.lock();
    }
    index_ = std::move(opening.index);
    const QString message = opening.message;
    hold.unlock();
    opener.join();
    if (!message.isEmpty())
        showMessage(message);
}

void TForm1::buildCatalogue()
{
    // The waiting reads belong to the catalogue being replaced: what they found is kept first.
    stopFullReads();
    if (index_) {
        QString failure;
        demoindex::BuildIndexedCatalogue(AllDemosList, Paths.DemosDir, Paths.PakDirs, *index_,
                                         demoindex::Trust::Verify, nullptr, &failure);
        if (!failure.isEmpty()) {
            // The build went on without the index; the rest of this run does without it.
            index_.reset();
            showMessage(failure);
        }
        return;
    }
    BuildCatalogue(AllDemosList, Paths.DemosDir, Paths.PakDirs);
}

void TForm1::startFullReads()
{
    if (!index_ || terminateRequested_)
        return;
    if (catalogueVerifying())
        return; // the verification in the background uses the index: started once it is applied
    if (keepingFullReads_) {
        fullReadsRestartWanted_ = true; // once the keeping under way has ended
        return;
    }
    stopFullReads();
    try {
        fullReads_ = std::make_unique<demoindex::BackgroundReads>(*index_, Paths.DemosDir, Paths.PakDirs,
                                                                  readerThreads());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "reelcaster: the full reads cannot start: %s\n", e.what());
        fullReads_.reset();
        return;
    }
    if (fullReads_->finished()) {
        fullReads_.reset();
        return;
    }
    StatusBar1->setProgress(indexingText(0, fullReads_->total()), 0, fullReads_->total());
    fullReadsTimer_.setSingleShot(true);
    connect(&fullReadsTimer_, &QTimer::timeout, this, &TForm1::keepFullReads, Qt::UniqueConnection);
    fullReadsTimer_.start(KeepIntervalMs);
}

bool TForm1::fullReadsRunning() const { return bool(fullReads_); }

void TForm1::keepFullReads()
{
    if (!fullReads_ || keepingFullReads_)
        return;
    std::vector<demoindex::BackgroundReads::Kept> kept;
    QString failure;
    {
        // A pak member's read pumps messages: no build, refill or close meanwhile.
        keepingFullReads_ = true;
        BusyGuard busy;
        try {
            kept = fullReads_->keep(KeepBudgetMs);
        } catch (const std::exception& e) {
            failure = QString::fromLocal8Bit(e.what());
        }
        keepingFullReads_ = false;
    }

    QHash<std::int64_t, std::int64_t> durations;
    for (const auto& k : kept)
        if (k.durationMs >= 0)
            durations.insert(k.id, k.durationMs);
    if (!durations.isEmpty()) {
        AllDemosList.setDurations(durations);
        const std::int64_t change = ListView1->model()->setDurations(durations);
        if (change != 0) {
            listSeconds_ += change;
            showDemoListTotals();
        }
        if (ListView2->model()->setDurations(durations) != 0)
            ShowPlayListTotals();
    }

    if (!failure.isEmpty())
        std::fprintf(stderr, "reelcaster: the full reads stop: %s\n", qPrintable(failure));
    if (!failure.isEmpty() || fullReadsDropWanted_ || fullReads_->finished()) {
        fullReadsDropWanted_ = false;
        fullReads_.reset();
        StatusBar1->clearProgress();
        if (std::exchange(fullReadsRestartWanted_, false))
            startFullReads();
        return;
    }
    if (std::exchange(fullReadsRestartWanted_, false)) {
        startFullReads();
        return;
    }
    StatusBar1->setProgress(indexingText(fullReads_->done(), fullReads_->total()), fullReads_->done(),
                            fullReads_->total());
    fullReadsTimer_.start(fullReads_->resultsWaiting() ? KeepSoonerMs : KeepIntervalMs);
}

void TForm1::stopFullReads()
{
    fullReadsTimer_.stop();
    if (!fullReads_)
        return;
    try {
        fullReads_->finish(); // the readers stop after their file; what they found is kept
    } catch (const std::exception& e) {
        std::fprintf(stderr, "reelcaster: the full reads stop: %s\n", e.what());
    }
    // The rows are not updated any more: this is the end of the run or a new catalogue, whose
    // rows come from the index with what was kept.
    if (keepingFullReads_) {
        fullReadsDropWanted_ = true; // the keeping under way ends first (a pak read pumps)
        return;
    }
    fullReads_.reset();
    StatusBar1->clearProgress();
}

void TForm1::showDemoListTotals()
{
    const QString total = SecondsToTime(std::uint32_t(std::clamp<std::int64_t>(listSeconds_, 0, 0xFFFFFFFF)));
    if (!listShowsFolder_)
        StatusBar1->setText(1, QStringLiteral("%1 Items. Total Length: %2").arg(ListView1->rowCount()).arg(total));
    else
        StatusBar1->setText(1, QStringLiteral("%1 Items in %2. Total Length: %3")
                                   .arg(ListView1->rowCount())
                                   .arg(listFolder_, total));
}
