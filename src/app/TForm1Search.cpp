// Search inside the demos and the duplicates: the search bar above the Demo List, the
// pseudo-folders "Search results" and "Duplicates" at the top of the Virtual Folders, Delete
// among duplicates, and the player page's count and link.
#include "app/TForm1.h"

#include "app/Hourglass.h"
#include "app/SearchBar.h"
#include "app/SearchRows.h"
#include "catalogue/Catalogue.h"
#include "catalogue/DemoListModel.h"
#include "catalogue/DemoListView.h"
#include "catalogue/Utils.h"
#include "folders/FolderTreeWidget.h"
#include "index/CollectionIndex.h"
#include "platform/BusyCount.h"

#include <QAction>
#include <QComboBox>
#include <QHash>
#include <QLineEdit>
#include <QSet>

// The bar, the actions and the list must exist before this runs. A second call would connect
// everything again, and each request would then be handled twice.
void TForm1::buildSearch()
{
    connect(SearchBar1, &SearchBar::searchWanted, this, &TForm1::runSearch);
    connect(SearchBar1, &SearchBar::closeRequested, this, &TForm1::closeSearch);
    connect(Find1, &QAction::triggered, this, &TForm1::Find1Click);
    connect(FindDuplicates1, &QAction::triggered, this, &TForm1::FindDuplicates1Click);
    // Esc in the Demo List closes the bar too (a caption's editor keeps its own Esc).
    connect(ListView1, &DemoListView::escapePressed, this, [this] {
        if (!SearchBar1->isHidden())
            closeSearch();
    });
    // A search or "Find Duplicates" asked for while the catalogue was checked runs now.
    connect(this, &TForm1::catalogueVerified, this, [this] {
        // The flag is cleared before the call, not after it, because runSearch may have to wait
        // again and sets the flag itself.
        if (std::exchange(searchWaiting_, false))
            runSearch();
        if (std::exchange(duplicatesWaiting_, false))
            FindDuplicates1Click();
    });
}

// The searcher is made on the index it was given, so it goes before that index is replaced; the
// next search makes a new one. A null index is accepted: searches and duplicates then report that
// they need one.
void TForm1::useCollectionIndex(std::unique_ptr<demoindex::CollectionIndex> index)
{
    searcher_.reset();
    index_ = std::move(index);
}

// Covers only the index and the check of the catalogue. A long operation counted in BusyCount does
// not make this false, so callers that must wait for one test it as well.
bool TForm1::indexFree() const { return index_ && !catalogueVerifying(); }

void TForm1::Find1Click()
{
    if (SearchBar1->isHidden()) {
        const QTreeWidgetItem* current = TreeView1->currentItem();
        // Noted only while the bar is hidden, so a second Find keeps the folder noted first. With
        // no current entry, a pseudo-folder or the root, the name stays empty and closeSearch goes
        // back to the root.
        folderBeforeSearch_ = current && !FolderTreeWidget::isPseudoEntry(current) && !TreeView1->isRootEntry(current)
                                  ? current->text(0)
                                  : QString();
        SearchBar1->show();
    }
    SearchBar1->Text->setFocus();
    SearchBar1->Text->selectAll();
}

// Forgets the matches, takes "Search results" out of the tree and, only if that entry was being
// shown, returns to the folder noted by Find1Click. A list showing something else is left as it
// is.
void TForm1::closeSearch()
{
    // A retry already queued by runSearch still fires, but finds the flag false and does nothing.
    searchWaiting_ = false;
    SearchBar1->hide();
    searchMatches_.clear();
    if (QTreeWidgetItem* results = TreeView1->pseudoEntry(QString::fromLatin1(SearchResultsFolder))) {
        const bool shown = pseudoFolder_ == QLatin1String(SearchResultsFolder);
        {
            // Taking out the current entry makes the tree select another one; the blocker keeps
            // that change from being handled as a user's choice.
            const QSignalBlocker quiet(TreeView1);
            TreeView1->removePseudoEntry(results);
        }
        if (shown) {
            QTreeWidgetItem* before = folderBeforeSearch_.isEmpty() ? nullptr : FindFolderNode(folderBeforeSearch_);
            // The noted folder may have gone or changed its name while the bar was open; the root
            // takes its place.
            if (!before)
                before = TreeView1->rootEntry();
            {
                const QSignalBlocker quiet(TreeView1);
                TreeView1->setCurrentItem(before);
            }
            TreeView1->updatePictures();
            // A selection made just before may still be waiting for its delay, and would replace
            // the list filled below.
            folderSelectionTimer_.stop();
            Hourglass wait;
            if (virtualFoldersShown())
                ShowFolderDemos(folderNodeFile(before));
            else
                ShowAllDemos();
        }
    }
    ListView1->currentView()->setFocus();
}

void TForm1::runSearch()
{
    if (SearchBar1->isHidden())
        return;
    const search::Query query = SearchBar1->query();
    if (query.isEmpty()) {
        // An emptied search box drops the old matches. If their pseudo-folder is on view it is
        // filled again, now without matches, but its entry stays in the tree until the bar is
        // closed.
        searchMatches_.clear();
        SearchBar1->setMessage(QString());
        if (pseudoFolder_ == QLatin1String(SearchResultsFolder))
            showPseudoFolder(TreeView1->pseudoEntry(QString::fromLatin1(SearchResultsFolder)));
        return;
    }
    if (!index_) {
        SearchBar1->setMessage(QStringLiteral("Searching needs the collection index, which could not be opened."));
        return;
    }
    if (!indexFree() || BusyCount != 0) {
        // The check of the catalogue owns the index; the search runs once it is applied. A
        // long operation (BusyCount) is waited for the same way.
        searchWaiting_ = true;
        SearchBar1->setMessage(QStringLiteral("Searching once the check of the catalogue has ended..."));
        // During a check no timer is needed, since catalogueVerified starts the search. Otherwise
        // it is tried again after 100 ms, and again after each further 100 ms while the program
        // stays busy. Whichever comes first takes the flag, so one request does not run twice.
        if (BusyCount != 0 && !catalogueVerifying())
            QTimer::singleShot(100, this, [this] {
                if (std::exchange(searchWaiting_, false))
                    runSearch();
            });
        return;
    }
    search::Result result;
    try {
        // Made at the first search and kept for later ones until useCollectionIndex changes the
        // index.
        if (!searcher_)
            searcher_ = std::make_unique<search::Searcher>(*index_);
        result = searcher_->runDemos(query, SearchDemoLimit);
    } catch (const std::exception& e) {
        // The module refuses bad searches itself; a failure of the database is told here,
        // in the bar, never as a box.
        result.error = QStringLiteral("The search could not run: %1").arg(QString::fromUtf8(e.what()));
    }
    // The matches are replaced only after this point, so a failed search leaves the earlier
    // results and the list as they were.
    if (!result.error.isEmpty()) {
        SearchBar1->setMessage(result.error);
        return;
    }
    searchMatches_ = std::move(result.matches);
    QTreeWidgetItem* results = TreeView1->addPseudoEntry(QString::fromLatin1(SearchResultsFolder));
    if (TreeView1->currentItem() != results) {
        const QSignalBlocker quiet(TreeView1); // shown here, not after the tree's delay
        TreeView1->setCurrentItem(results);
    }
    TreeView1->updatePictures();
    folderSelectionTimer_.stop();
    showPseudoFolder(results);
    // Counts the rows the list now holds rather than the matches found, so the message agrees with
    // what is on view.
    const int rows = ListView1->rowCount();
    // Past the limit the search stops: more demos matched than are shown.
    const QString text = result.truncated ? QStringLiteral("%L1+ demos").arg(rows)
                         : rows == 1      ? QStringLiteral("1 demo")
                                          : QStringLiteral("%1 demos").arg(rows);
    SearchBar1->setMessage(text);
}

// The bar has to be open before the search is set, as runSearch returns at once while it is
// hidden; Find1Click also notes the folder to return to.
void TForm1::searchPlayer(const QString& name)
{
    Find1Click();
    SearchBar1->setSearch(name, search::Field::Player);
}

// No value means the count is not known now: the index is absent or in use, the name is empty or
// the query failed. That differs from a count of zero.
std::optional<std::int64_t> TForm1::demosWithPlayer(const QString& name)
{
    if (!indexFree() || name.isEmpty())
        return std::nullopt;
    try {
        return search::demosWithPlayer(*index_, name.toLatin1());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void TForm1::FindDuplicates1Click()
{
    if (!index_) {
        showMessage(QStringLiteral("Finding duplicates needs the collection index, which could not be opened."));
        return;
    }
    if (!indexFree() || BusyCount != 0) {
        // Only a check of the catalogue leads to a later run, through catalogueVerified. During
        // another long operation the flag is set to false and the request ends here.
        duplicatesWaiting_ = catalogueVerifying();
        return;
    }
    Hourglass wait;
    try {
        // The groups are kept because showPseudoFolder lists them and confirmDuplicateDelete later
        // counts the copies in them.
        duplicateGroups_ = search::findDuplicates(*index_);
    } catch (const std::exception& e) {
        showMessage(QStringLiteral("The duplicates could not be found: %1").arg(QString::fromUtf8(e.what())));
        return;
    }
    QTreeWidgetItem* item = TreeView1->addPseudoEntry(QString::fromLatin1(DuplicatesFolder));
    {
        const QSignalBlocker quiet(TreeView1);
        TreeView1->setCurrentItem(item);
    }
    TreeView1->updatePictures();
    folderSelectionTimer_.stop();
    showPseudoFolder(item);
}

void TForm1::showPseudoFolder(QTreeWidgetItem* item)
{
    if (!item)
        return;
    const QString name = item->text(0);
    // Any name other than the duplicates' is taken as the search results. Both kinds of rows are
    // built from the catalogue as it is now, so showing the entry again needs no new search.
    std::vector<DemoEntry> rows = name == QLatin1String(DuplicatesFolder)
                                      ? searchrows::duplicateRows(AllDemosList, duplicateGroups_)
                                      : searchrows::resultRows(AllDemosList, searchMatches_);
    std::int64_t seconds = 0;
    // A negative length counts as zero: lengths of 60, -1 and 30 seconds give 90. The sum is taken
    // first because the rows are moved into the list next.
    for (const DemoEntry& row : rows)
        seconds += std::max<std::int64_t>(0, RowLengthSeconds(row));
    fillDemoList(std::move(rows), name);
    showFolderStatus();
    listShowsFolder_ = true;
    listFolder_ = name;
    listSeconds_ = seconds;
    showDemoListTotals();
}

// Returns true when the delete may go on. Outside the duplicates' pseudo-folder it does so without
// a question.
bool TForm1::confirmDuplicateDelete(const QList<int>& selected)
{
    if (pseudoFolder_ != QLatin1String(DuplicatesFolder))
        return true;
    // The copies each group keeps: its rows the Demo List shows, less the selected ones.
    QSet<std::int64_t> going, shown;
    for (int r : selected)
        going.insert(ListView1->model()->row(r).IndexId);
    for (const DemoEntry& row : ListView1->model()->rows())
        shown.insert(row.IndexId);
    int lastCopies = 0;
    for (const search::DuplicateGroup& g : duplicateGroups_) {
        // Take a group of ids 4, 7 and 9 of which the list shows 4 and 7. Selecting 4 leaves 7, so
        // nothing is counted; selecting both sets any and not left, and the group counts as losing
        // its last copy. A group with nothing selected is not counted.
        bool any = false, left = false;
        for (std::int64_t id : g.demoIds) {
            if (!shown.contains(id))
                continue;
            if (going.contains(id))
                any = true;
            else
                left = true;
        }
        if (any && !left)
            ++lastCopies;
    }
    if (lastCopies == 0)
        return true;
    const QString text =
        lastCopies == 1
            ? QStringLiteral("The selection holds every copy of a demo: after the delete no copy of it is left. Delete the last copy too?")
            : QStringLiteral("The selection holds every copy of %1 demos: after the delete no copy of them is left. Delete the last copies too?")
                  .arg(lastCopies);
    return showMessage(text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}
