// Demo files named on the command line or handed over by a later copy ("reelcaster
// FILE..."): each is selected where it is filed and its properties open.
#include "app/TForm1.h"

#include "catalogue/CatalogueBuilder.h"
#include "catalogue/DemoFormats.h"
#include "catalogue/DemoListModel.h"
#include "catalogue/DemoListView.h"
#include "catalogue/Utils.h"
#include "folders/FolderTreeWidget.h"
#include "folders/NodeUtil.h"
#include "platform/BusyCount.h"
#include "properties/TPropForm.h"

#include <QFileInfo>
#include <QTimer>

#include <utility>

namespace {

// The catalogue row of a demo file on disk, or -1: the same file once links are resolved
// (a link's target gives the name to look for).
int catalogueRowOfFile(const QFileInfo& file)
{
    const QString canonical = file.canonicalFilePath();
    const QString name = QFileInfo(canonical).fileName();
    for (int i = 0; i < AllDemosList.size(); ++i) {
        const DemoEntry& row = AllDemosList.at(i);
        if (row.isPakDemo() || demoformat::DemoFileName(row.Caption) != name)
            continue;
        if (QFileInfo(row.column(ColLocation) + QLatin1Char('/') + name).canonicalFilePath() == canonical)
            return i;
    }
    return -1;
}

} // namespace

void TForm1::openDemoFiles(const QStringList& files)
{
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QString& path = files[i];
        const QFileInfo file(path);
        if (!file.isFile() || !demoformat::IsDemoName(file.fileName())) {
            showMessage(QStringLiteral("%1 is no demo file.").arg(path));
            continue;
        }
        if (BusyCount != 0) {
            // The properties dialog opens only when idle (a fill, a pak's full read or a
            // check of the catalogue may be running): the rest is opened once it is.
            const bool scheduled = !openWaiting_.isEmpty();
            openWaiting_ += files.mid(i);
            if (!scheduled)
                QTimer::singleShot(100, this, [this] { openDemoFiles(std::exchange(openWaiting_, {})); });
            return;
        }
        const int found = catalogueRowOfFile(file);
        if (found < 0) {
            openOutsideDemo(file);
            continue;
        }
        // Its folder (or ROOT) in the tree, then its row in the list the folder shows.
        const QString key = KeyOfRow(AllDemosList.at(found), Paths.DemosDir);
        if (virtualFoldersShown()) {
            const QString folder = FindNodeOfKey(key, Paths.NodeDir);
            QTreeWidgetItem* node = folder.isEmpty() ? nullptr : FindFolderNode(folder);
            if (!node)
                node = TreeView1->rootEntry();
            if (node && node != TreeView1->currentItem()) {
                TreeView1->setCurrentItem(node);
                TreeView1->scrollToItem(node);
            }
            flushFolderSelection();
        }
        const DemoListModel* list = ListView1->model();
        int row = -1;
        for (int i = 0; i < list->rowCount() && row < 0; ++i)
            if (KeyOfRow(list->row(i), Paths.DemosDir) == key)
                row = i;
        if (row < 0) { // filed in no folder the tree shows: its properties all the same
            openOutsideDemo(file);
            continue;
        }
        selectFoundRow(row);
        Properties1Click();
    }
}

DemoEntry TForm1::rowOfFile(const QFileInfo& file)
{
    const QString info = QuickInfoFromDemo(file.size(), file.absoluteFilePath());
    return MakeDemoRow(demoformat::CaptionOfName(file.fileName()), file.absolutePath(), file.size(),
                       DemoFileTime(file.absoluteFilePath()), info, IconDiskDemo);
}

void TForm1::openOutsideDemo(const QFileInfo& file)
{
    if (!outsideDemo_) {
        outsideDemo_ = new DemoListView(this);
        outsideDemo_->hide();
    }
    outsideDemo_->model()->setRows({rowOfFile(file)});
    outsideDemo_->selectRows({0});
    PropLists lists = propLists();
    lists.DemoList = outsideDemo_;
    // "---> Play List" adds the demo to the end of the Play List.
    lists.insertSelectionIntoPlayList = [this] {
        ListView2->model()->insertRowsAt(ListView2->model()->rowCount(), {outsideDemo_->model()->row(0)});
        ShowPlayListTotals();
    };
    TPropForm::Open(PropForm, TPropForm::Source::DemoList, this, lists, Paths, Options);
}
