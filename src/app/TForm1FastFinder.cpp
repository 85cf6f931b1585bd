// The Fast Finder (Edit971: a prefix search in the Demo List and, with the Virtual Folders
// shown, in the whole catalogue and the folder that holds the demo) and the column chooser
// with the idle-time width copy.
#include "app/TForm1.h"

#include "app/Hourglass.h"
#include "catalogue/CatalogueBuilder.h"
#include "catalogue/DemoListModel.h"
#include "catalogue/DemoListView.h"
#include "catalogue/PrefixSearch.h"
#include "dialogs/TF_ColumnProp.h"
#include "folders/FolderTreeWidget.h"
#include "folders/NodeUtil.h"
#include "platform/BusyCount.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTreeView>

namespace {
const QColor FoundColor(0x00, 0x00, 0x00);
const QColor NotFoundColor(0x80, 0x80, 0x80);

void setTextColor(QLineEdit* edit, const QColor& color)
{
    QPalette pal = edit->palette();
    if (pal.color(QPalette::Text) == color)
        return;
    pal.setColor(QPalette::Text, color);
    edit->setPalette(pal);
}

// Hands the box's keys and its loss of focus to the window's handlers.
class FastFinderKeys : public QObject {
public:
    explicit FastFinderKeys(TForm1* form) : QObject(form), form_(form) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            if (form_->Edit971KeyPress(static_cast<QKeyEvent*>(event)->key()))
                return true;
        } else if (event->type() == QEvent::FocusOut) {
            // Focus that goes to a menu or another window comes back to the box; only a move
            // to another control of the window is leaving it.
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
                form_->Edit971Exit();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    TForm1* form_;
};
} // namespace

void TForm1::connectFastFinder()
{
    Edit971->installEventFilter(new FastFinderKeys(this));
    connect(Edit971, &QLineEdit::textChanged, this, &TForm1::Edit971Change);

    F_ColumnProp = new TF_ColumnProp(this);
    F_ColumnProp->setLists(ListView1, ListView2, [this] { return playListShown(); });
    connect(ListColumns1, &QAction::triggered, this, &TForm1::ListColumns1Click);
}

// ================================================================ Fast Finder

void TForm1::selectFoundRow(int row)
{
    ListView1->clearSelection();
    ListView1->selectRows({row});
    ListView1->currentView()->scrollTo(ListView1->model()->index(row, 0), QAbstractItemView::EnsureVisible);
}

void TForm1::Edit971Change()
{
    const QString text = Edit971->text();
    const DemoListModel* list = ListView1->model();

    // 1. The Demo List, in display order (the model holds the rows as they are shown).
    if (!text.isEmpty()) {
        if (const int row = PrefixSearch(list->rows(), text); row >= 0) {
            setTextColor(Edit971, FoundColor);
            selectFoundRow(row);
            return;
        }
    }

    // 2. The whole catalogue, then the folder that holds the demo.
    if (!text.isEmpty() && virtualFoldersShown()) {
        if (const int found = PrefixSearch(AllDemosList, text); found >= 0) {
            const QString key = KeyOfRow(AllDemosList.at(found), Paths.DemosDir);
            const QString folder = FindNodeOfKey(key, Paths.NodeDir);
            if (QTreeWidgetItem* node = folder.isEmpty() ? nullptr : FindFolderNode(folder)) {
                TreeView1->setCurrentItem(node);
                TreeView1->scrollToItem(node);
                // The tree refills the Demo List after its selection delay. Typing goes on
                // meanwhile: a change runs its own search inside this wait, and this one then
                // goes on with the text of that moment. The wait ends at the latest after
                // FastFinderWaitMs, as no refill comes while BusyCount is above 0.
                // The timer both ends the wait and wakes the loop for it: it is active until
                // it has fired, so every blocking step below has an event still to come.
                QTimer deadline;
                deadline.setSingleShot(true);
                deadline.setTimerType(Qt::PreciseTimer);
                deadline.start(FastFinderWaitMs);
                while (PrefixSearch(list->rows(), Edit971->text()) < 0 && deadline.isActive() &&
                       !QCoreApplication::closingDown())
                    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            }
            const QString now = Edit971->text();
            if (!now.isEmpty()) {
                if (const int row = PrefixSearch(list->rows(), now); row >= 0) {
                    setTextColor(Edit971, FoundColor);
                    selectFoundRow(row);
                    return;
                }
            }
        }
    }

    // 3. Nothing found, or nothing typed.
    setTextColor(Edit971, NotFoundColor);
    ListView1->clearSelection();
}

bool TForm1::Edit971KeyPress(int key)
{
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return false;
    // Keys typed fast come before the tree's delay has passed: the folder switch the text
    // started may still wait, and the selection still be the find of an earlier text. The
    // switch is made now and the text searched again, so Enter acts on the demo the whole
    // text finds. (While BusyCount is above 0 no switch can be made and no dialog opens.)
    if (BusyCount == 0) {
        flushFolderSelection();
        if (!Edit971->text().isEmpty())
            Edit971Change();
    }
    Properties1Click();
    return true;
}

void TForm1::Edit971Exit() { Edit971->clear(); }


// ================================================================ Column chooser

void TForm1::ListColumns1Click()
{
    QObject::disconnect(idleHandler_);
    idleHandler_ = {};
    if (F_ColumnProp->exec() != QDialog::Accepted)
        return; // nothing changes; the width copy stays off until the next OK
    {
        Hourglass wait;
        if (F_ColumnProp->DemoListChanged)
            TF_ColumnProp::RebuildColumns(ListView1, F_ColumnProp->ticks(0));
        if (playListShown() && F_ColumnProp->PlayListChanged)
            TF_ColumnProp::RebuildColumns(ListView2, F_ColumnProp->ticks(1));
    }
    // Idle time is when the event loop is about to wait for the next event.
    idleHandler_ = connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
                           &TForm1::ApplicationIdle);
}

void TForm1::ApplicationIdle()
{
    if (!isActiveWindow())
        return;
    auto copyWidths = [](DemoListView* list) {
        // An empty list's fitted columns have only their titles to fit: they stay fitted
        // until it holds rows, so that names added after a rebuild are not cut to "Demoname".
        if (list->rowCount() == 0)
            return;
        QHeaderView* header = list->detailsView()->header();
        bool changed = false;
        for (int c = 0; c < ListColumnCount; ++c) {
            if (header->isSectionHidden(c) || header->sectionResizeMode(c) == QHeaderView::Interactive)
                continue;
            const int width = header->sectionSize(c);
            header->setSectionResizeMode(c, QHeaderView::Interactive);
            header->resizeSection(c, width);
            changed = true;
        }
        if (changed)
            list->update();
    };
    copyWidths(ListView1);
    if (playListShown())
        copyWidths(ListView2);
}
