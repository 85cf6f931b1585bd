// The Demo List over the collection index: start-up and F5 from the index, the
// verification of every demo's identity on a worker thread, its result applied in place, and
// the live folders (a change in the demos folder, below it or in a pak folder verifies the
// catalogue again after a short quiet time).
#include "app/TForm1.h"

#include "app/Hourglass.h"
#include "catalogue/Catalogue.h"
#include "catalogue/CatalogueBuilder.h"
#include "catalogue/DemoFormats.h"
#include "catalogue/DemoListModel.h"
#include "catalogue/DemoListView.h"
#include "catalogue/PakDemos.h"
#include "folders/NodeUtil.h"
#include "game/GameInterface.h"
#include "index/BackgroundVerify.h"
#include "index/CollectionIndex.h"
#include "index/IndexedCatalogue.h"
#include "platform/BusyCount.h"
#include "platform/FolderWatcher.h"
#include "platform/NativeNames.h"

#include <QApplication>
#include <QDateTime>
#include <QFileInfo>

#include <algorithm>

namespace {
// A file read while its stamp was too young to trust is read again after this.
constexpr int SettleRetryMs = 500;
// A result that arrives while a long operation runs (BusyCount) waits this long per try.
constexpr int BusyRetryMs = 100;
} // namespace

void TForm1::loadCatalogue()
{
    // index_ is open (openCollectionIndex); without it the catalogue is built here, plainly.
    verify_ = index_ ? std::make_unique<demoindex::BackgroundVerify>(*index_) : nullptr;
    if (!watcher_) {
        watcher_ = new platform::FolderWatcher(this);
        watcher_->setFilter([this](const QString& folder, const QByteArray& name, bool isFolder) {
            return folderEventMatters(folder, name, isFolder);
        });
        connect(watcher_, &platform::FolderWatcher::changed, this, &TForm1::folderChanged);
        folderQuiet_.setSingleShot(true);
        connect(&folderQuiet_, &QTimer::timeout, this, [this] {
            firstChangeMs_ = -1;
            requestVerify();
        });
        settleRetry_.setSingleShot(true);
        connect(&settleRetry_, &QTimer::timeout, this, &TForm1::requestVerify);
    }

    const bool rootNodeMissing =
        !QFileInfo::exists(NodeFilePath(Paths.NodeDir, QString::fromLatin1(RootFolder)));
    bool known = false;
    try {
        known = index_ && index_->demoCount() > 0;
    } catch (const std::exception&) {
        known = false;
    }
    if (known && !rootNodeMissing) {
        // The rows the index holds for the files the folders list, no file opened; the node
        // files are synchronised once the verification has brought the catalogue up to date.
        demoindex::BuildIndexedCatalogue(AllDemosList, Paths.DemosDir, Paths.PakDirs, *index_,
                                         demoindex::Trust::Listing);
        syncOnApply_ = true;
        busyPointer_ = true;
        QApplication::setOverrideCursor(Qt::BusyCursor);
        startVerify();
        return;
    }
    // Nothing known yet (a first start, a new or rebuilt index) or ROOT to be seeded from the
    // whole catalogue: the verified build runs here, as a build without the index would.
    buildCatalogue();
    if (rootNodeMissing)
        SeedRootNode(AllDemosList, Paths.DemosDir, Paths.NodeDir);
    SyncNodes(Paths.DemosDir, Paths.PakDirs, Paths.NodeDir);
    watcher_->watchOnly(demoindex::BackgroundVerify::foldersBelow(Paths.DemosDir) + Paths.PakDirs);
    announceVerified();
}

void TForm1::announceVerified()
{
    // Once the lists show the catalogue (after the start-up sequence or the handler that built it).
    QMetaObject::invokeMethod(this, [this] { emit catalogueVerified(); }, Qt::QueuedConnection);
}

bool TForm1::catalogueVerifying() const
{
    return (verify_ && verify_->running()) || verifyAgain_ || folderQuiet_.isActive() || settleRetry_.isActive()
        || syncOnApply_ || busyPointer_ || showVerifiedPending_ || fullReadsPending_;
}

QStringList TForm1::watchedFolders() const { return watcher_ ? watcher_->watched() : QStringList(); }

void TForm1::requestVerify()
{
    if (!verify_ || !index_) {
        if (std::exchange(busyPointer_, false))
            QApplication::restoreOverrideCursor();
        if (!index_) { // the index failed earlier in this run: a plain build here
            Hourglass wait;
            rebuildCatalogue();
            refill();
        }
        return;
    }
    if (keepingFullReads_) { // the full reads are keeping (pumping a pak read): soon
        folderQuiet_.start(50);
        return;
    }
    if (verify_->running()) {
        verifyAgain_ = true;
        return;
    }
    startVerify();
}

void TForm1::startVerify()
{
    // The full reads keep into the index on this thread: they stop (what they found is
    // kept) and start again once the verified catalogue is shown.
    stopFullReads();
    verifyAgain_ = false;
    settleRetry_.stop();
    const quint64 generation = ++verifyGeneration_;
    QPointer<TForm1> self(this);
    const QString demosDir = Paths.DemosDir;
    const QStringList pakDirs = Paths.PakDirs;
    const bool keysWanted = syncOnApply_ || virtualFoldersShown(); // the node sync will need them
    verify_->start(Paths.DemosDir, Paths.PakDirs, [self, generation, demosDir, pakDirs, keysWanted](
                                                      std::shared_ptr<demoindex::Verified> result) {
        // On the worker thread, which alone holds the new catalogue yet: its rows' node-file
        // keys are made here, so the folder shown is refilled from it without making them;
        // and the node sync's walk for the keys of the demos that exist (no node file touched).
        for (int i = 0; i < result->catalogue.size(); ++i)
            result->catalogue.foldedKeyOf(i, demosDir);
        std::shared_ptr<const QStringList> existing;
        if (keysWanted)
            existing = std::make_shared<const QStringList>(ExistingDemoKeys(demosDir, pakDirs));
        // The result goes to the window's thread.
        QMetaObject::invokeMethod(
            qApp,
            [self, generation, result, existing] {
                if (!self)
                    return;
                if (generation == self->verifyGeneration_)
                    self->applyVerified(result, existing);
                else if (self->verifyAgain_) // dropped for a change made here meanwhile
                    self->requestVerify();
            },
            Qt::QueuedConnection);
    });
}

void TForm1::catalogueChangedHere()
{
    // A verification that ran while a demo was deleted or renamed here may still hold the
    // old file: its result is dropped and the catalogue verified again.
    if (verify_ && verify_->running()) {
        ++verifyGeneration_;
        verifyAgain_ = true;
    }
}

void TForm1::applyVerified(std::shared_ptr<demoindex::Verified> result, std::shared_ptr<const QStringList> existingKeys)
{
    if (BusyCount != 0) {
        // A long operation pumps messages: the lists change when it is over.
        QPointer<TForm1> self(this);
        const quint64 generation = verifyGeneration_;
        QTimer::singleShot(BusyRetryMs, this, [self, generation, result, existingKeys] {
            if (self && generation == self->verifyGeneration_)
                self->applyVerified(result, existingKeys);
        });
        return;
    }
    {
        Hourglass wait;
        Catalogue replaced = std::move(AllDemosList);
        AllDemosList = std::move(result->catalogue);
        if (discardedCatalogue_.joinable())
            discardedCatalogue_.join();
        discardedCatalogue_ = std::jthread([rows = std::move(replaced)]() mutable { rows.clear(); });
        const bool sync = syncOnApply_ || virtualFoldersShown();
        if (sync) {
            runOrShowError([this, &existingKeys] {
                if (!QFileInfo::exists(NodeFilePath(Paths.NodeDir, QString::fromLatin1(RootFolder))))
                    SeedRootNode(AllDemosList, Paths.DemosDir, Paths.NodeDir);
                SyncNodesWithKeys(existingKeys ? *existingKeys : ExistingDemoKeys(Paths.DemosDir, Paths.PakDirs),
                                  Paths.DemosDir, Paths.NodeDir);
            });
        }
        syncOnApply_ = false;
    }
    // The lists follow in the next turn of the event loop: the window runs its events between
    // the node sync and the refill, each about as long as the other at 100,000 demos.
    showVerifiedPending_ = true;
    QPointer<TForm1> self(this);
    QTimer::singleShot(0, this, [self, result] {
        if (self)
            self->showVerified(result);
    });
}

void TForm1::showVerified(std::shared_ptr<demoindex::Verified> result)
{
    if (BusyCount != 0) {
        QPointer<TForm1> self(this);
        QTimer::singleShot(BusyRetryMs, this, [self, result] {
            if (self)
                self->showVerified(result);
        });
        return;
    }
    showVerifiedPending_ = false;
    {
        Hourglass wait;
        if (forgetSortOnApply_) {
            forgetSortOnApply_ = false;
            ListView1->clearSort();
        }
        applyingVerified_ = true;
        refill();
        applyingVerified_ = false;
        if (virtualFoldersShown())
            showFolderStatus();
    }
    watcher_->watchOnly(result->folders + Paths.PakDirs);
    if (busyPointer_ && !verifyAgain_) { // F5 pressed meanwhile: the pointer stays for the next
        busyPointer_ = false;
        QApplication::restoreOverrideCursor();
    }
    if (!result->failure.isEmpty())
        showMessage(QStringLiteral("The collection index failed: %1").arg(result->failure));
    if (verifyAgain_) {
        startVerify();
    } else {
        if (result->counts.unsettled > 0)
            settleRetry_.start(SettleRetryMs);
        else { // the rows are read whole once the list shows them: in the next turn, so the
               // query of what waits (a scan of every kept demo) holds the window's thread apart
            fullReadsPending_ = true;
            QTimer::singleShot(0, this, [self = QPointer<TForm1>(this)] {
                if (!self || !std::exchange(self->fullReadsPending_, false))
                    return;
                if (!self->fullReadsRunning())
                    self->startFullReads();
            });
        }
    }
    emit catalogueVerified();
}

void TForm1::updateDemoList(const std::vector<const DemoEntry*>& rows)
{
    DemoListModel* model = ListView1->model();
    const int column = ListView1->sortColumn();
    model->updateRows(rows, column >= 0);
    if (column >= 0)
        model->sort(column, ListView1->sortOrder()); // new and changed rows take their places
}

bool TForm1::folderEventMatters(const QString& folder, const QByteArray& name, bool isFolder) const
{
    if (name.isEmpty())
        return true; // the folder itself
    const QString text = platform::decodeName(name);
    // The demos folder itself made, moved or deleted (a folder above it is watched then).
    if (isFolder && folder + QLatin1Char('/') + text == Paths.DemosDir)
        return true;
    if (Paths.PakDirs.contains(folder) && !isFolder && IsPakFileName(text))
        return true;
    if (isFolder)
        return text != QLatin1String(game::PlayLinkFolder) && !Paths.PakDirs.contains(folder);
    return demoformat::IsDemoName(text);
}

void TForm1::folderChanged()
{
    // Many changes at once (a folder copied in) make one verification: it starts once the
    // folders have been quiet for a moment, or at the latest a while after the first change.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (firstChangeMs_ < 0)
        firstChangeMs_ = now;
    const qint64 left = firstChangeMs_ + FolderLongestWaitMs - now;
    folderQuiet_.start(int(std::clamp<qint64>(left, 0, FolderQuietMs)));
}
