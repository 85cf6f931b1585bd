// The Virtual Folders: new, renamed and removed folders, the delayed reaction to a folder
// selection, the tree's pop-up menu and demos dropped onto a folder.
#include "app/TForm1.h"

#include "app/Hourglass.h"
#include "catalogue/CatalogueBuilder.h"
#include "catalogue/DemoListModel.h"
#include "catalogue/DemoListView.h"
#include "folders/FolderTreeFile.h"
#include "folders/FolderTreeWidget.h"
#include "folders/NodeUtil.h"
#include "platform/BusyCount.h"
#include "platform/NativeNames.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
// The keys of a node file; a missing or unreadable file counts as empty.
QStringList readKeysOrNone(const QString& path)
{
    try {
        return ReadNodeFile(path);
    } catch (const std::exception&) {
        return {};
    }
}
} // namespace

// The path depends on the folder's name alone, not on its place in the tree, so two folders of one
// name would share a node file. A null entry that passes the pseudo test gets the root folder's
// file, as does the root entry, whose displayed text is not used.
QString TForm1::folderNodeFile(const QTreeWidgetItem* entry) const
{
    if (FolderTreeWidget::isPseudoEntry(entry))
        return {}; // no node file: reads give nothing, writes are refused
    const QString folder = (!entry || TreeView1->isRootEntry(entry)) ? QString::fromLatin1(RootFolder) : entry->text(0);
    return NodeFilePath(Paths.NodeDir, folder);
}

QString TForm1::selectedNodeFile() const { return folderNodeFile(TreeView1->currentItem()); }

void TForm1::showFolderStatus()
{
    StatusBar1->setText(0, QStringLiteral("%1 Items in %2 Virtual Folders.").arg(NodeEntryTotal).arg(TreeView1->entryCount()));
}

void TForm1::writeTreeFile()
{
    runOrShowError([this] {
        // The backup comes before the write that replaces the file. If it throws, the flag stays
        // set and the write below is skipped, so the old content is still there for the next
        // attempt.
        if (treeFileNotReadWhole_) {
            const QString backup = BackUpFolderTreeFile(Paths.FolderTreeFile);
            treeFileNotReadWhole_ = false;
            showMessage(QStringLiteral("The folder tree file %1 could not be read whole; its old content is kept in %2.")
                            .arg(QDir::toNativeSeparators(Paths.FolderTreeFile), QDir::toNativeSeparators(backup)));
        }
        WriteFolderTreeFile(Paths.FolderTreeFile, TreeView1->toLines());
    });
}

// Searches the whole tree, not just siblings, because names must be unique across it. The
// comparison is case-sensitive, and null means the name is free among the entries.
QTreeWidgetItem* TForm1::FindFolderNode(const QString& name) const
{
    for (QTreeWidgetItem* item : TreeView1->entries())
        if (item->text(0) == name)
            return item;
    return nullptr;
}

void TForm1::newFolder(QTreeWidgetItem* parent)
{
    // "New Folder" and the number of entries; a name taken by a folder or by a node file
    // on disk moves on to the next number, so no folder's node file is ever taken over.
    int number = TreeView1->entryCount();
    QString name;
    do {
        // With 3 entries the first name tried is "New Folder 3"; if that is taken, "New Folder 4"
        // follows.
        name = QStringLiteral("New Folder %1").arg(number++);
    } while (FindFolderNode(name) || platform::pathExists(NodeFilePath(Paths.NodeDir, name)));
    QTreeWidgetItem* item = TreeView1->addEntry(parent, name);
    if (parent)
        parent->setExpanded(true);
    TreeView1->setCurrentItem(item);
    runOrShowError([&] { WriteNodeFile(NodeFilePath(Paths.NodeDir, name), {}); });
    writeTreeFile();
    showFolderStatus();
    // Editing starts last, when the folder already has its node file and its line in the tree
    // file, so TreeView1Edited finds a file to rename.
    TreeView1->editItem(item);
}

void TForm1::NewRootDirectory1Click() { newFolder(nullptr); }

void TForm1::NewDirectory1Click()
{
    QTreeWidgetItem* selected = TreeView1->currentItem();
    if (selected && !TreeView1->isRootEntry(selected) && !FolderTreeWidget::isPseudoEntry(selected))
        newFolder(selected);
}

void TForm1::TreeView1Edited(QTreeWidgetItem* item, const QString& text)
{
    if (!item || TreeView1->isRootEntry(item) || FolderTreeWidget::isPseudoEntry(item))
        return;
    // The item still carries its old name here; the edited text is only a proposal until setText
    // below.
    const QString old = item->text(0);
    if (text == old || text == QLatin1String(RootFolder) || FindFolderNode(text) || !FolderTreeCanHold(text))
        return; // the entry keeps its old name
    const QString oldFile = NodeFilePath(Paths.NodeDir, old);
    const QString newFile = NodeFilePath(Paths.NodeDir, text);
    // A folder without a node file is renamed in the tree alone. If the file cannot be renamed,
    // the entry keeps its old name, so tree and disk stay in step.
    if (platform::pathExists(oldFile)) {
        if (!platform::renameFile(oldFile, newFile))
            return;
    }
    item->setText(0, text);
    writeTreeFile();
}

// Deletes the entry with everything below it and appends their keys to the caller's list, which
// the caller must write to a node file. Pointers to these entries are invalid afterwards.
void TForm1::RemoveFolderTree(QTreeWidgetItem* entry, QStringList& keys)
{
    if (!entry || TreeView1->isRootEntry(entry))
        return;
    QList<QTreeWidgetItem*> order{entry};
    for (int i = 0; i < order.size(); ++i) // depth-first: children right after their parent
        for (int c = order[i]->childCount() - 1; c >= 0; --c)
            order.insert(i + 1, order[i]->child(c));
    // Backwards, so C, D, B, A: each child goes before its parent. Deleting a tree item also
    // deletes its children, so the other direction would leave dangling pointers in the list.
    for (auto it = order.crbegin(); it != order.crend(); ++it) {
        const QString file = folderNodeFile(*it);
        keys += readKeysOrNone(file);
        platform::removeFile(file);
        delete *it;
    }
}

// The removed folders' demos move to the root folder: its keys are read first, each subtree adds
// its own, and the file is written once. The root's path is returned for callers that show it
// next.
QString TForm1::removeFoldersIntoRoot(const QList<QTreeWidgetItem*>& folders)
{
    const QString rootFile = folderNodeFile(TreeView1->rootEntry());
    QStringList keys = readKeysOrNone(rootFile);
    for (QTreeWidgetItem* folder : folders)
        RemoveFolderTree(folder, keys);
    runOrShowError([&] { WriteNodeFile(rootFile, keys); });
    writeTreeFile();
    return rootFile;
}

void TForm1::RemoveDirectory1Click()
{
    QTreeWidgetItem* selected = TreeView1->currentItem();
    // The name alone is not enough, since the pseudo test is what tells the search results from an
    // ordinary folder.
    if (selected && selected->text(0) == QLatin1String(SearchResultsFolder) && FolderTreeWidget::isPseudoEntry(selected))
        return closeSearch(); // the results go with the bar
    if (FolderTreeWidget::isPseudoEntry(selected)) {
        // A pseudo-folder is only taken out of the tree; ROOT shows instead.
        TreeView1->removePseudoEntry(selected);
        TreeView1->setCurrentItem(TreeView1->rootEntry());
        // Acts on a pending selection now instead of after the delay.
        flushFolderSelection();
        return;
    }
    if (!selected || TreeView1->isRootEntry(selected))
        return;
    // The selected entry is deleted in here and must not be used after this call.
    removeFoldersIntoRoot({selected});
    showFolderStatus();
}

void TForm1::RemoveAll1Click()
{
    // Collected before anything is deleted, because each deletion shifts the top-level indexes.
    // The loop skips pseudoCount() + 1 entries: with 2 pseudo-folders it starts at index 3.
    QList<QTreeWidgetItem*> mainFolders;
    for (int i = TreeView1->pseudoCount() + 1; i < TreeView1->topLevelItemCount(); ++i)
        mainFolders << TreeView1->topLevelItem(i);
    const QString rootFile = removeFoldersIntoRoot(mainFolders);
    TreeView1->setCurrentItem(TreeView1->rootEntry());
    // The root folder is shown directly below, so a pending delayed selection would only fill the
    // list again.
    folderSelectionTimer_.stop();
    {
        Hourglass wait;
        ShowFolderDemos(rootFile);
    }
    showFolderStatus();
}

void TForm1::FullExpand1Click() { TreeView1->expandAll(); }
void TForm1::FullCollapse1Click() { TreeView1->collapseAll(); }

void TForm1::BigIcons3Click()
{
    Options.TreeBigIcons = true;
    BigIcons3->setChecked(true);
    TreeView1->setBigIcons(true);
}

void TForm1::SmallIcons3Click()
{
    Options.TreeBigIcons = false;
    SmallIcons3->setChecked(true);
    TreeView1->setBigIcons(false);
}

void TForm1::TreePopupPopup()
{
    const QTreeWidgetItem* selected = TreeView1->currentItem();
    const bool folder = selected && !TreeView1->isRootEntry(selected);
    // The same conditions as in the click handlers: a pseudo-folder can be removed but cannot hold
    // a new folder.
    NewDirectory1->setEnabled(folder && !FolderTreeWidget::isPseudoEntry(selected));
    RemoveDirectory1->setEnabled(folder);
}

void TForm1::TreeView1Change(QTreeWidgetItem* item)
{
    if (!item)
        return;
    if (TreeView1->isRootEntry(item))
        item->setExpanded(true);
    if (BusyCount != 0) {
        showMessage(QStringLiteral("Debug: Critical Section Error."));
        --BusyCount;
        return;
    }
    Hourglass wait;
    if (FolderTreeWidget::isPseudoEntry(item))
        showPseudoFolder(item);
    else
        ShowFolderDemos(folderNodeFile(item));
}

void TForm1::flushFolderSelection()
{
    if (!folderSelectionTimer_.isActive())
        return;
    // Stopped first, so the timer does not handle the same selection a second time.
    folderSelectionTimer_.stop();
    TreeView1Change(TreeView1->currentItem());
}

bool TForm1::fromDemoList(QObject* source) const
{
    // The source may be a child widget of the list, so its chain of parents is searched too.
    for (QObject* o = source; o; o = o->parent())
        if (o == ListView1)
            return true;
    return false;
}

bool TForm1::TreeView1DragOver(QObject* source, QTreeWidgetItem* target) const
{
    // Nothing is filed into a pseudo-folder, nor out of one (its rows are no folder's).
    return target && fromDemoList(source) && target != TreeView1->currentItem() &&
           !FolderTreeWidget::isPseudoEntry(target) && !FolderTreeWidget::isPseudoEntry(TreeView1->currentItem());
}

void TForm1::TreeView1DragDrop(QObject* source, QTreeWidgetItem* target)
{
    if (!TreeView1DragOver(source, target))
        return;
    const QString sourceFile = selectedNodeFile();
    const QString targetFile = folderNodeFile(target);
    QStringList sourceKeys;
    QStringList targetKeys;
    // Both files are read before anything changes, and without readKeysOrNone: an unreadable file
    // taken as empty would be overwritten below with its keys lost.
    if (!runOrShowError([&] {
            sourceKeys = ReadNodeFile(sourceFile);
            targetKeys = ReadNodeFile(targetFile);
        }))
        return;
    const QList<int> selected = ListView1->selectedRows();
    for (int r : selected) {
        const QString key = KeyOfRow(ListView1->model()->row(r), Paths.DemosDir);
        targetKeys.push_back(key);
        // Only the first match is removed, ignoring case, so a key listed twice loses one
        // occurrence per dragged row.
        for (qsizetype i = 0; i < sourceKeys.size(); ++i)
            if (sourceKeys[i].compare(key, Qt::CaseInsensitive) == 0) {
                sourceKeys.removeAt(i);
                break;
            }
    }
    // From the last row up, given ascending rows: removing row 2 before row 5 would turn row 5
    // into row 4.
    for (auto it = selected.crbegin(); it != selected.crend(); ++it)
        ListView1->model()->removeRowAt(*it);
    runOrShowError([&] {
        // The target is written first: if that throws, the source file keeps its keys, and the
        // refill below shows the demos in their old folder again.
        WriteNodeFile(targetFile, targetKeys);
        WriteNodeFile(sourceFile, sourceKeys);
    });
    Hourglass wait;
    ShowFolderDemos(sourceFile);
}
