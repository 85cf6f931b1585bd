// The two "Properties" commands: the properties dialog (src/properties/TPropForm) does the
// work; the main window hands it its lists and their operations.
#include "app/TForm1.h"

#include "catalogue/DemoListModel.h"
#include "catalogue/DemoListView.h"
#include "highlights/DemoEvents.h"
#include "index/CollectionIndex.h"
#include "properties/TPropForm.h"

#include <QFileInfo>

#include <exception>

PropLists TForm1::propLists()
{
    PropLists lists;
    lists.DemoList = ListView1;
    lists.PlayList = ListView2;
    lists.insertSelectionIntoPlayList = [this] { Movetoplaylist1Click(); };
    lists.removePlayListSelection = [this] { Remove1Click(); };
    lists.showMessage = [this](const QString& text) { showMessage(text); };
    lists.demosWithPlayer = [this](const QString& name) { return demosWithPlayer(name); };
    lists.searchPlayer = [this](const QString& name) { searchPlayer(name); };
    lists.events.storedEvents = [this](const DemoEntry& row) { return storedEvents(row); };
    lists.events.keepEvents = [this](const DemoEntry& row, const highlights::DemoEvents& events) {
        keepEvents(row, events);
    };
    lists.events.clipsWritten = [this](const QStringList& paths, bool addToPlayList) {
        clipsWritten(paths, addToPlayList);
    };
    return lists;
}

std::optional<highlights::DemoEvents> TForm1::storedEvents(const DemoEntry& row)
{
    // Not while a check of the catalogue uses the index, nor inside the full reads' keeping.
    if (row.IndexId <= 0 || !indexFree() || keepingFullReads_)
        return std::nullopt;
    try {
        if (std::optional<demoindex::StoredEvents> kept = index_->events(row.IndexId))
            return highlights::fromStored(*kept);
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

void TForm1::keepEvents(const DemoEntry& row, const highlights::DemoEvents& events)
{
    if (row.IndexId <= 0 || !indexFree() || keepingFullReads_)
        return; // decoded again the next time
    try {
        index_->putEvents(row.IndexId, highlights::toStored(events));
        index_->flush();
    } catch (const std::exception&) {
    }
}

void TForm1::clipsWritten(const QStringList& paths, bool addToPlayList)
{
    if (addToPlayList) {
        std::vector<DemoEntry> rows;
        for (const QString& path : paths)
            rows.push_back(rowOfFile(QFileInfo(path)));
        ListView2->model()->insertRowsAt(ListView2->model()->rowCount(), rows);
        ShowPlayListTotals();
    }
    // The clips join the catalogue as any new file in a watched folder does.
    requestVerify();
}

void TForm1::Properties1Click()
{
    const QList<int> rows = ListView1->selectedRows();
    if (rows.size() != 1)
        return;
    emit propertiesRequested(ListView1->model()->row(rows.first()));
    TPropForm::Open(PropForm, TPropForm::Source::DemoList, this, propLists(), Paths, Options);
}

void TForm1::Properties2Click()
{
    TPropForm::Open(PropForm, TPropForm::Source::PlayList, this, propLists(), Paths, Options);
}
