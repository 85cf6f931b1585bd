// The layout rules of the main window: showing and hiding the Virtual Folders and the
// Play List, the splitters, the status panel widths, the tool windows in the tool bar row,
// the pane colours and the window's place on the desktop.
#include "app/TForm1.h"

#include "app/Hourglass.h"
#include "catalogue/DemoListModel.h"
#include "catalogue/DemoListView.h"
#include "dialogs/NoRepaint.h"
#include "dialogs/ToolWindow.h"
#include "folders/FolderTreeWidget.h"
#include "folders/NodeUtil.h"
#include "platform/BusyCount.h"

#include <QAction>
#include <QColorDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QSplitter>
#include <QToolButton>

int TForm1::leftSplitterX() const
{
    return virtualFoldersShown() ? Panes->sizes().at(0) : 0;
}

int TForm1::rightSplitterX() const
{
    // While the Play List is hidden its splitter keeps its last position.
    const QList<int> sizes = Panes->sizes();
    const int treeSpan = virtualFoldersShown() ? sizes.at(0) + Panes->handleWidth() : 0;
    if (playListShown())
        return treeSpan + sizes.at(1);
    return qMax(0, Panes->width() - lastPlayListWidth_ - Panes->handleWidth());
}

bool TForm1::virtualFoldersShown() const { return !TreeView1->isHidden(); }
bool TForm1::playListShown() const { return !ListView2->isHidden(); }

void TForm1::setPaneColor(QWidget* pane, const QColor& color)
{
    QPalette pal = pane->palette();
    pal.setColor(QPalette::Base, color);
    pane->setPalette(pal);
}

QColor TForm1::paneColor(const QWidget* pane) { return pane->palette().color(QPalette::Base); }

void TForm1::centreOnDesktop()
{
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

QFont TForm1::interfaceFont()
{
    // DejaVu Sans is the face every installation has; the semi-condensed width is its
    // Condensed face where that is installed, else the regular face drawn narrower.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    font.setStretch(QFont::SemiCondensed);
    return font;
}

QSize TForm1::outerSize() const
{
    return wantedOuterSize_.isValid() ? wantedOuterSize_ : frameGeometry().size();
}

void TForm1::fitOuterSize()
{
    if (!wantedOuterSize_.isValid())
        return;
    if (size() != requestedInnerSize_) { // resized by someone else (the user, the window manager)
        wantedOuterSize_ = QSize();
        return;
    }
    const QSize frame = frameGeometry().size() - size();
    if (frame.isNull())
        return; // no frame known (yet): the outer size is the inner size
    requestedInnerSize_ = (wantedOuterSize_ - frame).expandedTo(QSize(1, 1));
    wantedOuterSize_ = QSize();
    resize(requestedInnerSize_);
    if (isVisible())
        centreOnDesktop();
}

void TForm1::setStatusPanel1Width()
{
    const int right = playListShown() ? rightSplitterX() : Panes->width();
    StatusBar1->setWidth(1, right - leftSplitterX());
}

void TForm1::placeToolWindows()
{
    const int finder = virtualFoldersShown() ? leftSplitterX() - 1 : Toolbar971->width();
    ToolWindow971->setDockPosition(qMax(0, finder));
    const bool finderDocked = ShowFastSelector1->isChecked() && !ToolWindow971->isFloating();
    ToolWindow972->setDockPosition(finderDocked ? finder + ToolWindow971->width() + 1 : qMax(0, finder));
}

void TForm1::ToolButton1Click()
{
    Hourglass wait;
    NoRepaint frozen(ListView1);
    // The splitter shares the width out again at once (not on its next layout request), so
    // the widths and positions below are taken from the panes as they now are.
    if (virtualFoldersShown()) {
        TreeView1->hide();
        Panes->refresh();
        StatusBar1->setWidth(0, 0);
        placeToolWindows();
        ListView1->currentView()->setFocus();
        ShowAllDemos();
    } else {
        TreeView1->show();
        Panes->refresh();
        placeToolWindows();
        StatusBar1->setWidth(0, leftSplitterX());
        if (QTreeWidgetItem* root = TreeView1->rootEntry()) {
            root->setExpanded(true);
            TreeView1->setCurrentItem(root);
        }
        folderSelectionTimer_.stop();
        ShowFolderDemos(NodeFilePath(Paths.NodeDir, QString::fromLatin1(RootFolder)));
    }
    setStatusPanel1Width();
    ToolButton1MouseMove();
}

void TForm1::ToolButton2Click()
{
    if (BusyCount > 0)
        return;
    NoRepaint frozen(ListView1);
    if (playListShown()) {
        lastPlayListWidth_ = Panes->sizes().at(2);
        ListView2->hide();
        clearPlayList();
        ListView1->currentView()->setFocus();
    } else {
        ListView2->show();
        QList<int> sizes = Panes->sizes();
        const int total = Panes->width() - Panes->handleWidth() * (virtualFoldersShown() ? 2 : 1);
        sizes[2] = lastPlayListWidth_;
        sizes[1] = qMax(0, total - sizes[2] - (virtualFoldersShown() ? sizes[0] : 0));
        Panes->setSizes(sizes);
    }
    // While the Play List is hidden its splitter keeps its last position.
    StatusBar1->setWidth(1, rightSplitterX() - leftSplitterX());
    ToolButton2MouseMove();
}

void TForm1::ToolButton1MouseMove()
{
    ToolButton1->setToolTip(virtualFoldersShown() ? QStringLiteral("Hide Virtual Folders")
                                                  : QStringLiteral("Show Virtual Folders"));
}

void TForm1::ToolButton2MouseMove()
{
    ToolButton2->setToolTip(playListShown() ? QStringLiteral("Hide Play List") : QStringLiteral("Show Play List"));
}

void TForm1::Splitter1Moved()
{
    StatusBar1->setWidth(0, leftSplitterX());
    StatusBar1->setWidth(1, rightSplitterX() - leftSplitterX());
    placeToolWindows();
}

void TForm1::Splitter2Moved()
{
    StatusBar1->setWidth(1, rightSplitterX() - leftSplitterX());
    if (playListShown())
        lastPlayListWidth_ = Panes->sizes().at(2);
}

void TForm1::FormResize()
{
    StatusBar1->setWidth(0, leftSplitterX());
    setStatusPanel1Width();
    Toolbar972->move(qMax(0, Dock971->width() - Toolbar972->width()), 0);
}

void TForm1::ToolWindow971DockChanged() { placeToolWindows(); }
void TForm1::ToolWindow972DockChanged() { placeToolWindows(); }

void TForm1::ShowFastSelector1Click()
{
    // The check mark follows the click already; the window follows the check mark.
    const bool show = ShowFastSelector1->isChecked();
    ToolWindow971->setVisible(show);
    placeToolWindows();
}

void TForm1::ShowVolumeControl1Click() { ToolWindow972->setVisible(ShowVolumeControl1->isChecked()); }

void TForm1::pickPaneColor(QWidget* pane)
{
    const QColor chosen = chooseColor ? chooseColor(lastColor_) : QColorDialog::getColor(lastColor_, this);
    if (!chosen.isValid())
        return;
    lastColor_ = chosen;
    setPaneColor(pane, chosen);
}

void TForm1::VirtualFolders1Click() { pickPaneColor(TreeView1); }
void TForm1::DemoList1Click() { pickPaneColor(ListView1); }
void TForm1::PlayList1Click() { pickPaneColor(ListView2); }

void TForm1::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        ListView2->update();
    QMainWindow::changeEvent(event);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == this && (event->type() == QEvent::Show || event->type() == QEvent::Move ||
                            event->type() == QEvent::Resize))
        fitOuterSize();
    if (event->type() == QEvent::Enter || event->type() == QEvent::MouseMove) {
        if (watched == ToolButton1)
            ToolButton1MouseMove();
        else if (watched == ToolButton2)
            ToolButton2MouseMove();
    }
    if (watched == Dock971 && event->type() == QEvent::Resize)
        Toolbar972->move(qMax(0, Dock971->width() - Toolbar972->width()), 0);
    if (watched == Panes && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) {
        // The panes follow the window's size, the status panels and tool windows follow the
        // panes once the splitter has shared the new width out (after this event).
        QMetaObject::invokeMethod(this, [this] {
            if (!Panes->isVisible())
                return;
            FormResize();
            placeToolWindows();
        }, Qt::QueuedConnection);
    }
    return QMainWindow::eventFilter(watched, event);
}
