// The Demo List and the Play List: filling the Demo List with all demos or a folder's
// demos, refresh, delete, rename, the demo directory, the pop-up menus and view styles,
// and the Play List's totals.
#include "app/TForm1.h"

#include "app/Hourglass.h"
#include "app/Startup.h"
#include "catalogue/CatalogueBuilder.h"
#include "catalogue/DemoFormats.h"
#include "catalogue/DemoListModel.h"
#include "catalogue/DemoListView.h"
#include "catalogue/Utils.h"
#include "dialogs/NoRepaint.h"
#include "folders/FolderTreeWidget.h"
#include "folders/NodeUtil.h"
#include "game/GameInterface.h"
#include "index/BackgroundVerify.h"
#include "index/IndexedCatalogue.h"
#include "platform/FolderWatcher.h"
#include "platform/NativeNames.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <numeric>

namespace {
// The length of a row in seconds (exact where the index knows it); a length that is not
// hh:mm:ss counts 0.
std::int64_t lengthSeconds(const DemoEntry& row) { return std::max<std::int64_t>(0, RowLengthSeconds(row)); }
} // namespace

void TForm1::fillDemoList(std::vector<DemoEntry> rows, const QString& pseudoFolder)
{
    const bool samePane = pseudoFolder == pseudoFolder_;
    pseudoFolder_ = pseudoFolder;
    if (applyingVerified_ && samePane)
        return updateDemoList(RowPointers(rows)); // a verified catalogue: selection and scroll stay
    NoRepaint frozen(ListView1);
    ListView1->clearSort();
    ListView1->model()->setMatchColumn(!pseudoFolder.isEmpty());
    ListView1->model()->setRows(std::move(rows));
}

void TForm1::showCatalogueRows(const std::vector<int>& indices)
{
    if (applyingVerified_ && pseudoFolder_.isEmpty()) {
        // Most rows of a refresh are unchanged: compared where they stand, not copied.
        std::vector<const DemoEntry*> rows;
        rows.reserve(indices.size());
        for (const int i : indices)
            rows.push_back(&AllDemosList.at(i));
        return updateDemoList(rows);
    }
    std::vector<DemoEntry> rows;
    rows.reserve(indices.size()); // ROOT can hold every demo: no regrowth of 480-byte rows
    for (const int i : indices)
        rows.push_back(AllDemosList.at(i));
    fillDemoList(std::move(rows));
}

void TForm1::ShowAllDemos()
{
    std::vector<int> all(std::size_t(AllDemosList.size()));
    std::iota(all.begin(), all.end(), 0);
    showCatalogueRows(all);
    // The build's total of the estimates, with the exact times the index knows in their place.
    listShowsFolder_ = false;
    listSeconds_ = std::max<qint64>(0, TotalTimeToSeconds(AllDemosList.CatalogueLength));
    for (const DemoEntry& row : ListView1->model()->rows())
        if (!RowLengthEstimated(row)) {
            DemoEntry estimated = row;
            estimated.DurationMs = -1;
            listSeconds_ += lengthSeconds(row) - lengthSeconds(estimated);
        }
    showDemoListTotals();
}

void TForm1::ShowFolderDemos(const QString& nodeFile)
{
    QStringList lines;
    try {
        lines = ReadNodeFile(nodeFile);
    } catch (const std::exception&) {
        showMessage(QStringLiteral("Fatal Error, Program terminates now."));
        requestTermination();
    }
    QSet<QString> keys;
    keys.reserve(lines.size());
    for (const QString& line : lines)
        keys.insert(line.toCaseFolded());
    const std::vector<int> found = AllDemosList.rowsWithFoldedKeys(keys, Paths.DemosDir);
    std::int64_t seconds = 0;
    for (const int i : found)
        seconds += lengthSeconds(AllDemosList.at(i));
    showCatalogueRows(found);
    showFolderStatus();
    const QTreeWidgetItem* folder = TreeView1->currentItem();
    listShowsFolder_ = true;
    listFolder_ = folder ? folder->text(0) : QString::fromLatin1(RootFolder);
    listSeconds_ = seconds;
    showDemoListTotals();
}

void TForm1::refill()
{
    if (!pseudoFolder_.isEmpty() && FolderTreeWidget::isPseudoEntry(TreeView1->currentItem()))
        showPseudoFolder(TreeView1->currentItem());
    else if (virtualFoldersShown())
        ShowFolderDemos(selectedNodeFile());
    else
        ShowAllDemos();
}

void TForm1::rebuildCatalogue()
{
    // A verification in progress is of the old folder: it is stopped and its result dropped.
    ++verifyGeneration_;
    if (verify_) {
        verify_->stop();
        verify_->wait();
    }
    verifyAgain_ = false;
    folderQuiet_.stop();
    settleRetry_.stop();
    const bool syncAlways = std::exchange(syncOnApply_, false);
    if (std::exchange(busyPointer_, false))
        QApplication::restoreOverrideCursor();
    buildCatalogue();
    watcher_->watchOnly(demoindex::BackgroundVerify::foldersBelow(Paths.DemosDir) + Paths.PakDirs);
    if (syncAlways || virtualFoldersShown())
        runOrShowError([this] { SyncNodes(Paths.DemosDir, Paths.PakDirs, Paths.NodeDir); });
    startFullReads(); // the rows are read whole once the list shows them
    announceVerified();
}

void TForm1::RefreshList1Click()
{
    // Verified in the background and applied in place (TForm1Index.cpp); the column sort
    // is forgotten, as a refill forgets it.
    forgetSortOnApply_ = true;
    if (!busyPointer_) {
        busyPointer_ = true;
        QApplication::setOverrideCursor(Qt::BusyCursor);
    }
    requestVerify();
}

void TForm1::Delete1Click()
{
    const QList<int> selected = ListView1->selectedRows();
    if (selected.isEmpty())
        return;
    for (int r : selected)
        if (ListView1->model()->row(r).isPakDemo()) {
            showMessage(QStringLiteral("Not possible to delete files from pk3 archive"));
            return;
        }
    if (!confirmDuplicateDelete(selected))
        return;
    const QString question = QStringLiteral("Really delete the %1 selected file(s) from\r\n%2 ?")
                                 .arg(selected.size())
                                 .arg(QDir::toNativeSeparators(Installation.defaultDemosDir()));
    if (showMessage(question, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    Hourglass wait;
    catalogueChangedHere();
    for (auto it = selected.crbegin(); it != selected.crend(); ++it) {
        const DemoEntry row = ListView1->model()->row(*it);
        platform::removeFile(row.column(ColLocation) + QLatin1Char('/') + demoformat::DemoFileName(row.Caption));
        DeleteCatalogueRow(AllDemosList, row);
        ListView1->model()->removeRowAt(*it);
    }
    runOrShowError([this] { SyncNodes(Paths.DemosDir, Paths.PakDirs, Paths.NodeDir); });
    refill();
}

void TForm1::SetDemoDirectory1Click()
{
    const QString caption =
        QStringLiteral("Please search your Demo path. Remember, if you change the Demo path, you can not play demos!");
    const QString picked = pickDirectory(caption, QString());
    if (picked.isEmpty())
        return;
    Paths.DemosDir = QDir::cleanPath(picked);
    {
        Hourglass wait;
        rebuildCatalogue();
        if (virtualFoldersShown()) {
            TreeView1->setCurrentItem(TreeView1->rootEntry());
            folderSelectionTimer_.stop();
            ShowFolderDemos(NodeFilePath(Paths.NodeDir, QString::fromLatin1(RootFolder)));
        } else {
            ShowAllDemos();
        }
    }
    setWindowTitle(startup::windowCaption(Paths));
}

void TForm1::Rename1Click()
{
    const int first = ListView1->firstSelectedRow();
    if (first < 0 || ListView1->model()->row(first).isPakDemo())
        return;
    ListView1->editCaption(first);
}

void TForm1::ListView1Edited(int rowIndex, const QString& text)
{
    if (rowIndex < 0 || rowIndex >= ListView1->rowCount())
        return;
    const DemoEntry row = ListView1->model()->row(rowIndex);
    // The editor starts with the caption as shown: unchanged, it renames nothing.
    if (row.isPakDemo() || text.isEmpty() || text == row.Caption || text == platform::displayName(row.Caption))
        return;
    // A caption that would leave the demo's directory is refused like a taken name.
    for (QChar c : text)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7f)
            return;
    if (text == QLatin1String(".") || text == QLatin1String(".."))
        return;
    // The new name keeps the demo's format (a later format's extension is added when not typed).
    const QString caption = demoformat::RenamedCaption(row.Caption, text);
    if (caption.isEmpty() || caption == row.Caption)
        return;
    const QString dir = row.column(ColLocation);
    const QString target = dir + QLatin1Char('/') + demoformat::DemoFileName(caption);
    if (!platform::renameFile(dir + QLatin1Char('/') + demoformat::DemoFileName(row.Caption), target))
        return; // the caption stays the old one
    const QString oldKey = KeyOfRow(row, Paths.DemosDir);
    const QString newKey = DemoKey(dir, caption, Paths.DemosDir);
    QString folder;
    if (virtualFoldersShown() && TreeView1->currentItem() && !FolderTreeWidget::isPseudoEntry(TreeView1->currentItem()))
        folder = TreeView1->isRootEntry(TreeView1->currentItem()) ? QString::fromLatin1(RootFolder)
                                                                  : TreeView1->currentItem()->text(0);
    catalogueChangedHere();
    runOrShowError([&] { ReplaceKeyInNode(oldKey, newKey, folder, Paths.NodeDir); });
    RenameCatalogueRow(AllDemosList, row, caption);
    ListView1->model()->setCaption(rowIndex, caption);
}

void TForm1::SelectAll1Click() { ListView1->selectAll(); }

void TForm1::DemoPopupPopup()
{
    const QList<int> selected = ListView1->selectedRows();
    SelectAll1->setEnabled(ListView1->rowCount() > 0);
    bool anyPak = false;
    for (int r : selected)
        anyPak = anyPak || ListView1->model()->row(r).isPakDemo();
    Delete1->setEnabled(!selected.isEmpty() && !anyPak);
    Rename1->setEnabled(selected.size() == 1 && !ListView1->model()->row(selected.first()).isPakDemo());
    MoveToPlaylist1->setEnabled(!selected.isEmpty());
    Properties1->setEnabled(selected.size() == 1);
    showViewStyleCheck(ListView1);
}

void TForm1::setDemoViewStyle(DemoListView* list, int style)
{
    list->setViewStyle(style);
    showViewStyleCheck(list);
}

void TForm1::showViewStyleCheck(DemoListView* list)
{
    const std::array<QAction*, 4>& items = list == ListView1 ? DemoViewStyle : PlayViewStyle;
    if (QAction* item = items[std::size_t(list->viewStyle())])
        item->setChecked(true); // the radio group unchecks the others
}
