// The two "Properties" commands: the properties dialog (src/properties/TPropForm) does the
// work; the main window hands it its lists and their operations.
#include "app/TForm1.h"

#include "catalogue/DemoListModel.h"
#include "catalogue/DemoListView.h"
#include "properties/TPropForm.h"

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
    return lists;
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
