// The main window's shell: construction (layout, menus, pop-up menus), start-up
// (FormCreate), shutdown (FormDestroy) and the settings it reads and writes. The handlers
// live by topic beside it: TForm1DemoList.cpp, TForm1Layout.cpp, TForm1Folders.cpp.
#include "app/TForm1.h"

#include "app/Hourglass.h"
#include "app/IniFile.h"
#include "app/SearchBar.h"
#include "app/Startup.h"
#include "app/WinColor.h"
#include "catalogue/CatalogueBuilder.h"
#include "catalogue/DemoListModel.h"
#include "catalogue/DemoListView.h"
#include "catalogue/Reporter.h"
#include "dialogs/TFormAbout.h"
#include "dialogs/ToolTipSwitch.h"
#include "dialogs/ToolWindow.h"
#include "folders/FolderTreeFile.h"
#include "folders/FolderTreeWidget.h"
#include "folders/NodeUtil.h"
#include "index/BackgroundReads.h"
#include "index/BackgroundVerify.h"
#include "index/CollectionIndex.h"
#include "media/MediaFromPak.h"
#include "media/MediaMessages.h"
#include "media/SoundVol.h"
#include "media/WaveOut.h"
#include "platform/BusyCount.h"
#include "platform/FolderWatcher.h"
#include "platform/FontRegistry.h"
#include "platform/GamePrograms.h"
#include "playlist/q3a_control.h"
#include "properties/TPropForm.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPointer>
#include <QScopeGuard>
#include <QSlider>
#include <QSplitter>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {
constexpr int DesignClientWidth = settings::MainWindowClientWidth;
constexpr int DesignClientHeight = settings::MainWindowClientHeight;
constexpr int DockHeight = 37;
constexpr int SidePaneWidth = 167;

// The status bar's Play List panel is narrow: the notice is short, its tip says the rest.
const char* const NoSoundNotice = "No sound on this desktop";
const char* const NoSoundText =
    "No sound on this desktop (no sound server or sound card): sounds and music are off.";

const char* const GameNotFoundText =
    "'Quake III Arena (c) 1999-2000 ID Software Inc.' not found!\r\n"
    "You must have a Quake III Arena Full Install\r\n"
    "Program terminates now";

QToolButton* makePaneButton(QWidget* parent, const QString& icon)
{
    auto* button = new QToolButton(parent);
    button->setFixedSize(33, 33);
    button->setIcon(QIcon(icon));
    button->setIconSize(QSize(24, 24));
    button->setAutoRaise(true);
    return button;
}
} // namespace

// ================================================================ Construction

// The pictures live in the static UI library; its resources must be registered by hand.
static void initResources() { Q_INIT_RESOURCE(resources); }

TForm1::TForm1(QWidget* parent) : QMainWindow(parent)
{
    initResources();
    setObjectName(QStringLiteral("Form1"));
    buildMenus();
    buildLayout();
    buildPopups();
    buildSearch();
    connectFastFinder();
    resize(DesignClientWidth, DesignClientHeight + menuBar()->sizeHint().height());
    installEventFilter(this); // the frame becomes known on a show, move or resize
    lastColor_ = QApplication::palette().color(QPalette::Base);
    folderSelectionTimer_.setSingleShot(true);
    folderSelectionTimer_.setInterval(200);
    connect(&folderSelectionTimer_, &QTimer::timeout, this, [this] { TreeView1Change(TreeView1->currentItem()); });
    terminationRetry_.setInterval(100);
    connect(&terminationRetry_, &QTimer::timeout, this, [this] {
        if (BusyCount == 0 && close())
            terminationRetry_.stop();
    });
    gameWatch_.setInterval(200);
    connect(&gameWatch_, &QTimer::timeout, this, [this] { watchGame(); });
}

TForm1::~TForm1()
{
    verify_.reset(); // stops a verification in progress and waits for it, before the index closes
    catalogue::setReporter({});
    setMediaMessageHandler({});
    delete Form2; // a top-level window of its own, but it lives no longer than the main window
}

QString TForm1::pickDirectory(const QString& caption, const QString& root)
{
    return chooseDirectory ? chooseDirectory(caption, root) : QFileDialog::getExistingDirectory(this, caption, root);
}

QMessageBox::StandardButton TForm1::showMessage(const QString& text, QMessageBox::StandardButtons buttons)
{
    if (messageBox)
        return messageBox(text, buttons);
    QWidget* owner = messageOwner();
    // On the heap: an owner closed for good while the box waits takes the box with it.
    const QPointer<QMessageBox> box =
        new QMessageBox(buttons.testFlag(QMessageBox::Yes) ? QMessageBox::Question : QMessageBox::Information,
                        QStringLiteral("Reelcaster"), text, buttons, owner);
    // Kept above as its owner is: a window manager keeps on-top windows above every other.
    if (owner->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
        box->setWindowFlag(Qt::WindowStaysOnTopHint);
    const int answer = box->exec(); // the button pressed; no button when the box went with its owner
    delete box.data();
    return QMessageBox::StandardButton(answer);
}

QWidget* TForm1::messageOwner()
{
    // Over a modal dialog that asks (the save dialog's guard) the box belongs to that dialog.
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    // A window of ours that stays on top (the properties dialog, the player description, the
    // about box, the picture viewer) would hide a box of the main window: the box belongs to
    // it, the active one first.
    auto onTop = [](const QWidget* w) {
        return w && w->isVisible() && w->isWindow() && w->windowFlags().testFlag(Qt::WindowStaysOnTopHint) &&
               w->windowType() != Qt::Popup && w->windowType() != Qt::ToolTip;
    };
    if (QWidget* active = QApplication::activeWindow(); onTop(active))
        return active;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (onTop(w))
            return w;
    return this;
}

bool TForm1::runOrShowError(const std::function<void()>& action)
{
    try {
        action();
        return true;
    } catch (const std::exception& error) {
        showMessage(QString::fromLocal8Bit(error.what()));
        return false;
    }
}

void TForm1::closeOnTermination()
{
    // BusyCount is a plain counter with no signal of its own: while the close is refused it is
    // looked at again every 100 ms, also inside the message loop of an open box.
    if (!close())
        terminationRetry_.start();
}

void TForm1::requestTermination()
{
    // The end takes effect once control is back in the message loop. During start-up that
    // loop has not begun: a quit posted now would be taken by the loop of the first box shown
    // after it (the mixer's error without a sound server) and the program would go on, so
    // main() ends the loop it starts instead (terminateRequested).
    terminateRequested_ = true;
    if (!starting_)
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
}

void TForm1::buildLayout()
{
    auto* client = new QWidget(this);
    auto* column = new QVBoxLayout(client);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The tool bar row: the two pane buttons at both ends, the tool windows between.
    Dock971 = new QWidget(client);
    Dock971->setFixedHeight(DockHeight);
    Toolbar971 = new QWidget(Dock971);
    Toolbar971->setGeometry(0, 0, 37, DockHeight);
    ToolButton1 = makePaneButton(Toolbar971, QStringLiteral(":/buttons/folders.png"));
    ToolButton1->move(2, 2);
    Toolbar972 = new QWidget(Dock971);
    Toolbar972->resize(37, DockHeight);
    ToolButton2 = makePaneButton(Toolbar972, QStringLiteral(":/buttons/playlist.png"));
    ToolButton2->move(2, 2);

    ToolWindow971 = new ToolWindow(QStringLiteral("Demo Fast Finder"), Dock971);
    Edit971 = new QLineEdit(ToolWindow971);
    QFont finderFont = Edit971->font();
    finderFont.setBold(true);
    finderFont.setPixelSize(13);
    Edit971->setFont(finderFont);
    Edit971->setFixedHeight(22);
    Edit971->setPlaceholderText(QStringLiteral("Demo Fast Finder"));
    ToolWindow971->setContent(Edit971);
    ToolWindow971->resize(166, 33);
    ToolWindow971->setToolTip(QStringLiteral("Demo Fast Finder"));

    ToolWindow972 = new ToolWindow(QStringLiteral("Volume Control"), Dock971);
    auto* volume = new QWidget(ToolWindow972);
    auto* volumeRow = new QHBoxLayout(volume);
    volumeRow->setContentsMargins(0, 0, 0, 0);
    volumeRow->setSpacing(4);
    // The master volume slider: 1..65535, tick points at 1 and every 9362, dragged smoothly
    // (the value is not snapped to the ticks); 1 until start-up reads the mixer.
    TrackBar1 = new QSlider(Qt::Horizontal, volume);
    TrackBar1->setRange(1, 65535);
    TrackBar1->setValue(1);
    TrackBar1->setSingleStep(9362);
    TrackBar1->setPageStep(9362);
    TrackBar1->setTickInterval(9362);
    TrackBar1->setTickPosition(QSlider::TicksBelow);
    TrackBar1->setTracking(true);
    connect(TrackBar1, &QSlider::valueChanged, this, &TForm1::TrackBar1Change);
    volumeRow->addWidget(TrackBar1, 1);
    ToolWindow972->setContent(volume);
    ToolWindow972->resize(166, 33);
    ToolWindow972->setToolTip(QStringLiteral("Master Volume Control"));
    ToolWindow971->hide();
    ToolWindow972->hide();
    column->addWidget(Dock971);

    // The three panes between two 2-pixel splitters.
    Panes = new QSplitter(Qt::Horizontal, client);
    Panes->setHandleWidth(2);
    Panes->setChildrenCollapsible(false);
    TreeView1 = new FolderTreeWidget(Panes);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    // The Demo List with the search bar above it (hidden until Ctrl+F).
    auto* demoPane = new QWidget(Panes);
    auto* demoColumn = new QVBoxLayout(demoPane);
    demoColumn->setContentsMargins(0, 0, 0, 0);
    demoColumn->setSpacing(0);
    SearchBar1 = new SearchBar(demoPane);
    SearchBar1->hide();
    ListView1 = new DemoListView(demoPane);
    demoColumn->addWidget(SearchBar1);
    demoColumn->addWidget(ListView1, 1);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setColumnWidths(DemoListDesignWidths);
    ListView1->setColumnOrder(DemoListColumnOrder);
    ListView2 = new DemoListView(Panes);
    ListView2->setObjectName(QStringLiteral("ListView2"));
    ListView2->model()->setCaptionsEditable(false);
    ListView2->setColumnWidths(PlayListDesignWidths);
    ListView2->setColumnOrder(PlayListColumnOrder);
    Panes->addWidget(TreeView1);
    Panes->addWidget(demoPane);
    Panes->addWidget(ListView2);
    Panes->setStretchFactor(0, 0);
    Panes->setStretchFactor(1, 1);
    Panes->setStretchFactor(2, 0);
    Panes->setSizes({SidePaneWidth, DesignClientWidth - 2 * SidePaneWidth - 4, SidePaneWidth});
    column->addWidget(Panes, 1);

    StatusBar1 = new StatusPanels(client);
    column->addWidget(StatusBar1);
    setCentralWidget(client);

    connect(ToolButton1, &QToolButton::clicked, this, &TForm1::ToolButton1Click);
    connect(ToolButton2, &QToolButton::clicked, this, &TForm1::ToolButton2Click);
    ToolButton1->installEventFilter(this);
    ToolButton2->installEventFilter(this);
    Dock971->installEventFilter(this);
    Panes->installEventFilter(this);
    connect(Panes, &QSplitter::splitterMoved, this, [this](int, int index) {
        if (index == 1)
            Splitter1Moved();
        else
            Splitter2Moved();
    });
    connect(ToolWindow971, &ToolWindow::dockChanged, this, &TForm1::ToolWindow971DockChanged);
    connect(ToolWindow972, &ToolWindow::dockChanged, this, &TForm1::ToolWindow972DockChanged);
    ToolButton1MouseMove();
    ToolButton2MouseMove();

    connect(ListView1->model(), &DemoListModel::captionEdited, this, &TForm1::ListView1Edited);
    connect(ListView1, &DemoListView::deletePressed, this, [this] {
        if (!ListView1->selectedRows().isEmpty())
            Delete1Click();
    });
    connect(TreeView1, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (item)
            folderSelectionTimer_.start();
    });
    connect(TreeView1, &FolderTreeWidget::labelEdited, this, &TForm1::TreeView1Edited);
    connect(TreeView1, &FolderTreeWidget::refreshPressed, this, &TForm1::RefreshList1Click);
    connect(TreeView1, &FolderTreeWidget::deletePressed, this, &TForm1::RemoveDirectory1Click);
    TreeView1->acceptDrop = [this](QObject* source, QTreeWidgetItem* target) { return TreeView1DragOver(source, target); };
    TreeView1->dropRows = [this](QObject* source, QTreeWidgetItem* target) { TreeView1DragDrop(source, target); };
}

void TForm1::buildPopups()
{
    auto viewStyles = [this](QMenu* menu, std::array<QAction*, 4>& items, DemoListView* list) {
        auto* group = new QActionGroup(menu);
        const char* const names[4] = {"Big Icons", "Small Icons", "List", "Detailed List"};
        for (int i = 0; i < 4; ++i) {
            QAction* a = menu->addAction(QString::fromLatin1(names[i]));
            a->setCheckable(true);
            group->addAction(a);
            items[std::size_t(i)] = a;
            connect(a, &QAction::triggered, this, [this, list, i] { setDemoViewStyle(list, i); });
        }
        items[3]->setChecked(true);
    };
    auto shortcut = [](QAction* action, const QKeySequence& key, QWidget* owner) {
        action->setShortcut(key);
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        owner->addAction(action);
    };

    DemoPopup = new QMenu(this);
    MoveToPlaylist1 = DemoPopup->addAction(QStringLiteral("Move to Playlist"));
    DemoPopup->addSeparator();
    Delete1 = DemoPopup->addAction(QStringLiteral("Delete..."));
    Rename1 = DemoPopup->addAction(QStringLiteral("Rename"));
    SelectAll1 = DemoPopup->addAction(QStringLiteral("Select All"));
    shortcut(SelectAll1, QKeySequence(QStringLiteral("Ctrl+A")), ListView1);
    DemoPopup->addSeparator();
    RefreshList1 = DemoPopup->addAction(QStringLiteral("Refresh List"));
    shortcut(RefreshList1, QKeySequence(Qt::Key_F5), ListView1);
    DemoPopup->addSeparator();
    viewStyles(DemoPopup, DemoViewStyle, ListView1);
    DemoPopup->addSeparator();
    Properties1 = DemoPopup->addAction(QStringLiteral("Properties"));
    DemoPopup->setDefaultAction(Properties1);
    connect(Delete1, &QAction::triggered, this, &TForm1::Delete1Click);
    connect(Rename1, &QAction::triggered, this, &TForm1::Rename1Click);
    connect(SelectAll1, &QAction::triggered, this, &TForm1::SelectAll1Click);
    connect(RefreshList1, &QAction::triggered, this, &TForm1::RefreshList1Click);
    connect(DemoPopup, &QMenu::aboutToShow, this, &TForm1::DemoPopupPopup);
    connect(ListView1, &DemoListView::contextMenuWanted, this, [this](const QPoint& at) { DemoPopup->popup(at); });

    PlayPopup = new QMenu(this);
    RemoveFromPlayList1 = PlayPopup->addAction(QStringLiteral("Remove from Play List"));
    SelectAll2 = PlayPopup->addAction(QStringLiteral("Select All"));
    shortcut(SelectAll2, QKeySequence(QStringLiteral("Ctrl+A")), ListView2);
    PlayPopup->addSeparator();
    viewStyles(PlayPopup, PlayViewStyle, ListView2);
    PlayPopup->addSeparator();
    Properties2 = PlayPopup->addAction(QStringLiteral("Properties"));
    PlayPopup->setDefaultAction(Properties2);
    auto* refreshFromPlayList = new QAction(QStringLiteral("Refresh List"), ListView2);
    shortcut(refreshFromPlayList, QKeySequence(Qt::Key_F5), ListView2);
    connect(refreshFromPlayList, &QAction::triggered, this, [this] { ListView2KeyDown(Qt::Key_F5); });
    connect(SelectAll2, &QAction::triggered, this, &TForm1::SelectAll2Click);
    connect(RemoveFromPlayList1, &QAction::triggered, this, &TForm1::Remove1Click);
    connect(MoveToPlaylist1, &QAction::triggered, this, &TForm1::Movetoplaylist1Click);
    connect(PlayPopup, &QMenu::aboutToShow, this, &TForm1::PopupMenu3Popup);
    connect(ListView2, &DemoListView::deletePressed, this, [this] { ListView2KeyDown(Qt::Key_Delete); });
    // Rows travel between the lists by drag and drop.
    ListView1->dragPicture = [this](int rows) { return ListView1StartDrag(rows); };
    ListView2->dragPicture = [this](int rows) { return ListView2StartDrag(rows); };
    ListView1->acceptDrop = [this](QObject* source) { return ListView1DragOver(source); };
    ListView1->dropRows = [this](QObject* source, const QPoint&) { ListView1DragDrop(source); };
    ListView2->acceptDrop = [this](QObject* source) { return ListView2DragOver(source); };
    ListView2->dropRows = [this](QObject* source, const QPoint& at) { ListView2DragDrop(source, at); };
    connect(ListView2->model(), &QAbstractItemModel::rowsInserted, this, &TForm1::DemoPlayClick);
    connect(ListView2->model(), &QAbstractItemModel::rowsRemoved, this, &TForm1::DemoPlayClick);
    connect(ListView2->model(), &QAbstractItemModel::modelReset, this, &TForm1::DemoPlayClick);
    DemoPlayClick();
    connect(ListView2, &DemoListView::contextMenuWanted, this, [this](const QPoint& at) { PlayPopup->popup(at); });

    TreePopup = new QMenu(this);
    NewRootDirectory1 = TreePopup->addAction(QStringLiteral("New Main Folder"));
    NewDirectory1 = TreePopup->addAction(QStringLiteral("New Sub Folder"));
    TreePopup->addSeparator();
    FullExpand1 = TreePopup->addAction(QStringLiteral("Expand all Folders"));
    FullCollapse1 = TreePopup->addAction(QStringLiteral("Collapse all Folders"));
    TreePopup->addSeparator();
    RemoveDirectory1 = TreePopup->addAction(QStringLiteral("Remove Folder"));
    RemoveAll1 = TreePopup->addAction(QStringLiteral("Remove All Folders"));
    TreePopup->addSeparator();
    auto* iconGroup = new QActionGroup(TreePopup);
    BigIcons3 = TreePopup->addAction(QStringLiteral("Big Icons"));
    SmallIcons3 = TreePopup->addAction(QStringLiteral("Small Icons"));
    for (QAction* a : {BigIcons3, SmallIcons3}) {
        a->setCheckable(true);
        iconGroup->addAction(a);
    }
    SmallIcons3->setChecked(true);
    connect(NewRootDirectory1, &QAction::triggered, this, &TForm1::NewRootDirectory1Click);
    connect(NewDirectory1, &QAction::triggered, this, &TForm1::NewDirectory1Click);
    connect(FullExpand1, &QAction::triggered, this, &TForm1::FullExpand1Click);
    connect(FullCollapse1, &QAction::triggered, this, &TForm1::FullCollapse1Click);
    connect(RemoveDirectory1, &QAction::triggered, this, &TForm1::RemoveDirectory1Click);
    connect(RemoveAll1, &QAction::triggered, this, &TForm1::RemoveAll1Click);
    connect(BigIcons3, &QAction::triggered, this, &TForm1::BigIcons3Click);
    connect(SmallIcons3, &QAction::triggered, this, &TForm1::SmallIcons3Click);
    connect(TreePopup, &QMenu::aboutToShow, this, &TForm1::TreePopupPopup);
    connect(TreeView1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { TreePopup->popup(TreeView1->viewport()->mapToGlobal(pos)); });

    connect(Properties1, &QAction::triggered, this, &TForm1::Properties1Click);
    connect(Properties2, &QAction::triggered, this, &TForm1::Properties2Click);
    connect(ListView1, &DemoListView::enterPressed, this, &TForm1::Properties1Click);
    connect(ListView1, &DemoListView::rowDoubleClicked, this, &TForm1::Properties1Click);
    connect(ListView2, &DemoListView::enterPressed, this, &TForm1::Properties2Click);
    connect(ListView2, &DemoListView::rowDoubleClicked, this, &TForm1::Properties2Click);
}

void TForm1::buildMenus()
{
    auto command = [this](QMenu* menu, const QString& text, const QKeySequence& key = {}) {
        QAction* action = menu->addAction(text);
        if (!key.isEmpty())
            action->setShortcut(key);
        return action;
    };
    auto check = [&](QMenu* menu, const QString& text) {
        QAction* action = command(menu, text);
        action->setCheckable(true);
        return action;
    };

    DemoPlay1 = menuBar()->addMenu(QStringLiteral("Demo Play"));
    PlayCurrentList1 = command(DemoPlay1, QStringLiteral("Play Current List"), QKeySequence(QStringLiteral("Ctrl+P")));
    PlayCurrentListExit1 = command(DemoPlay1, QStringLiteral("Play Current List && Exit Reelcaster"), QKeySequence(QStringLiteral("Ctrl+Q")));
    DemoPlay1->addSeparator();
    CreateShortcut1 = command(DemoPlay1, QStringLiteral("Create Shortcut for Playlist..."), QKeySequence(QStringLiteral("Ctrl+T")));
    DemoPlay1->addSeparator();
    SavePlayList1 = command(DemoPlay1, QStringLiteral("Save Play List..."), QKeySequence(QStringLiteral("Ctrl+S")));
    LoadPlayList1 = command(DemoPlay1, QStringLiteral("Load Play List..."), QKeySequence(QStringLiteral("Ctrl+L")));
    DemoPlay1->addSeparator();
    Loopdemos1 = check(DemoPlay1, QStringLiteral("Loop demos"));
    HardwareStressTest1 = check(DemoPlay1, QStringLiteral("Hardware Stress Test (Timedemo)"));
    DemoPlay1->addSeparator();
    Exit1 = command(DemoPlay1, QStringLiteral("Exit"));
    connect(Exit1, &QAction::triggered, this, &QWidget::close);
    connect(PlayCurrentList1, &QAction::triggered, this, &TForm1::Play1Click);
    connect(PlayCurrentListExit1, &QAction::triggered, this, &TForm1::PlayListandExitReelcaster1Click);
    connect(CreateShortcut1, &QAction::triggered, this, &TForm1::CreateShortcutforPlayList1Click);
    connect(SavePlayList1, &QAction::triggered, this, &TForm1::SavePlayList1Click);
    connect(LoadPlayList1, &QAction::triggered, this, &TForm1::LoadPlayList1Click);
    // The enabling holds for the shortcut keys too: it follows every change of the Play List.
    connect(DemoPlay1, &QMenu::aboutToShow, this, &TForm1::DemoPlayClick);

    QMenu* options = menuBar()->addMenu(QStringLiteral("&Options"));
    PlayModelSound1 = check(options, QStringLiteral("Play Model Sound"));
    PlayMapMusic1 = check(options, QStringLiteral("Play Map Music"));
    options->addSeparator();
    NoHints1 = check(options, QStringLiteral("No more Hints at my Cursor"));
    NoSplashScreen1 = check(options, QStringLiteral("No Splash Screen"));
    options->addSeparator();
    ShowFastSelector1 = check(options, QStringLiteral("Show Fast Finder"));
    ShowVolumeControl1 = check(options, QStringLiteral("Show Volume Control"));
    options->addSeparator();
    QMenu* colours = options->addMenu(QStringLiteral("Set Background Color"));
    VirtualFolders1 = command(colours, QStringLiteral("Virtual Folders"));
    DemoList1 = command(colours, QStringLiteral("Demo List"));
    PlayList1 = command(colours, QStringLiteral("Play List"));
    options->addSeparator();
    ListColumns1 = command(options, QStringLiteral("List Columns..."));
    options->addSeparator();
    Find1 = command(options, QStringLiteral("Find..."), QKeySequence(QStringLiteral("Ctrl+F")));
    FindDuplicates1 = command(options, QStringLiteral("Find Duplicates"));
    options->addSeparator();
    QMenu* advanced = options->addMenu(QStringLiteral("Advanced"));
    SetDemoDirectory1 = command(advanced, QStringLiteral("Set Demo Directory"));
    Q3ARemoteControl1 = command(advanced, QStringLiteral("Q3A Remote Control"));

    QMenu* help = menuBar()->addMenu(QStringLiteral("&?"));
    Readme1 = command(help, QStringLiteral("&Read me"));
    About1 = command(help, QStringLiteral("&About"));

    connect(Loopdemos1, &QAction::triggered, this, &TForm1::Loopdemos1Click);
    connect(HardwareStressTest1, &QAction::triggered, this, &TForm1::HardwareStressTest1Click);
    connect(NoHints1, &QAction::triggered, this, &TForm1::NoHints1Click);
    connect(NoSplashScreen1, &QAction::triggered, this, &TForm1::NoSplashScreen1Click);
    connect(PlayModelSound1, &QAction::triggered, this, &TForm1::PlayModelSound1Click);
    connect(PlayMapMusic1, &QAction::triggered, this, &TForm1::PlayMapMusic1Click);
    connect(ShowFastSelector1, &QAction::triggered, this, &TForm1::ShowFastSelector1Click);
    connect(ShowVolumeControl1, &QAction::triggered, this, &TForm1::ShowVolumeControl1Click);
    connect(VirtualFolders1, &QAction::triggered, this, &TForm1::VirtualFolders1Click);
    connect(DemoList1, &QAction::triggered, this, &TForm1::DemoList1Click);
    connect(PlayList1, &QAction::triggered, this, &TForm1::PlayList1Click);
    connect(Q3ARemoteControl1, &QAction::triggered, this, &TForm1::Q3ARemoteControl1Click);
    connect(SetDemoDirectory1, &QAction::triggered, this, &TForm1::SetDemoDirectory1Click);
    connect(Readme1, &QAction::triggered, this, &TForm1::Readme1Click);
    connect(About1, &QAction::triggered, this, &TForm1::about1Click);
}

void TForm1::about1Click()
{
    if (FormAbout)
        return;
    FormAbout = new TFormAbout(Paths.Pak0File, Options.PlaySounds, this);
    FormAbout->setWindowModality(Qt::ApplicationModal);
    FormAbout->show();
}

void TForm1::Readme1Click()
{
    // Beside the program, unless only the package's place has it (PREFIX/share/doc/reelcaster).
    const QString name = QStringLiteral("/Reelcaster 1.2.txt");
    QString readMe = Paths.AppDir + name;
    const QString installed = QDir::cleanPath(Paths.AppDir + QStringLiteral("/../share/doc/reelcaster") + name);
    if (!QFileInfo::exists(readMe) && QFileInfo::exists(installed))
        readMe = installed;
    QDesktopServices::openUrl(QUrl::fromLocalFile(readMe));
}

void TForm1::Q3ARemoteControl1Click()
{
    // The engine's home game folder (BaseDir when only a game folder is known).
    q3a_control::SetPipeFolders({Paths.HomeGameDir.isEmpty() ? Paths.BaseDir : Paths.HomeGameDir});
    if (!Form2)
        Form2 = new TForm2(); // no owner window; deleted when closed or with the main window
    Form2->show();
    Form2->raise();
    Form2->activateWindow();
}

// ================================================================ Start-up and shutdown

void TForm1::FormCreate(const QString& appDir)
{
    starting_ = true;
    const auto started = qScopeGuard([this] { starting_ = false; });
    startup::setProgramDir(Paths, appDir);
    settings_ = std::make_unique<IniFile>(Paths.SettingsFile);
    catalogue::setReporter([this](const QString& text) { showMessage(text); });
    setMediaMessageHandler([this](const QString& text) { showMessage(text); });
    // A failing step ends the sequence there; its message is shown and the window opens.
    runOrShowError([this] {
        readSettings();
        if (!checkGameProgram())
            requestTermination(); // the rest of the sequence still runs
        setWindowTitle(startup::windowCaption(Paths));
        installFont();
        installation::applyTo(Paths, Installation);
        // Rows of demos the installation's engine does not play are drawn greyed.
        for (DemoListView* list : {ListView1, ListView2})
            list->model()->setEngine(installation::engineOf(Installation));
        q3a_control::SetPipeFolders({Paths.HomeGameDir}); // where the game started by Play makes its pipe
        startup::createDescriptionDirectories(Paths);
        openCollectionIndex();

        // The folder tree from its file, or ROOT alone. A faulty line ends the reading
        // there: the message names it and start-up goes on with the folders read so far.
        // The file is then kept beside it before it is next written.
        const FolderTreeRead tree = ReadFolderTreeFile(Paths.FolderTreeFile);
        TreeView1->fromLines(tree.lines);
        if (TreeView1->topLevelItemCount() == 0)
            TreeView1->addEntry(nullptr, QString::fromLatin1(RootFolder));
        treeFileNotReadWhole_ = !tree.error.isEmpty();
        if (treeFileNotReadWhole_)
            showMessage(tree.error);

        BusyCount = 0;
        applyHints();
        showOptionChecks();
        Hourglass wait;
        StatusBar1->setWidth(0, leftSplitterX());
        StatusBar1->setWidth(1, playListShown() ? rightSplitterX() - leftSplitterX() : 0);

        loadCatalogue(); // from the collection index (TForm1Index.cpp), seeded and synchronised
        if (virtualFoldersShown()) {
            TreeView1->setCurrentItem(TreeView1->rootEntry());
            showFolderStatus();
        }
        if (playListShown())
            StatusBar1->setText(2, QStringLiteral("0 Items. Total Length: 00:00:00"));
        placeToolWindows();
        applyListColumns();
        if (!virtualFoldersShown())
            ShowAllDemos();
        startFullReads();
        readMasterVolume();
    });
}

void TForm1::readMasterVolume()
{
    // A mixer that cannot be read raises its error here: UserVolume stays 0, the slider 1.
    // A desktop without any sound (no mixer and no output device: no sound server, no sound
    // card) is no failure: one notice, the slider disabled, sounds and fades skipped.
    SoundPresent = true;
    try {
        UserVolume = GetMasterVolume(0);
    } catch (const MixerError&) {
        if (waveout::outputAvailable())
            throw; // a mixer that exists and fails
        SoundPresent = false;
        TrackBar1->setEnabled(false);
        TrackBar1->setToolTip(QString::fromLatin1(NoSoundText));
        StatusBar1->setText(2, QString::fromLatin1(NoSoundNotice));
        StatusBar1->setToolTip(QString::fromLatin1(NoSoundText));
        return;
    }
    // The slider keeps 1..65535; a change writes the (possibly raised) value back.
    TrackBar1->setValue(UserVolume);
}

void TForm1::TrackBar1Change(int value)
{
    UserVolume = std::uint16_t(value);
    runOrShowError([value] { SetMasterVolume(0, std::uint16_t(value)); });
}

void TForm1::applyHints()
{
    const QString demoHint = shownHint(QStringLiteral("DEMO LIST\n\ruse drag & drop to create your own Demo Play List"));
    const QString playHint = shownHint(QStringLiteral("PLAY LIST\n\ruse drag & drop to remove or to reorder entries"));
    ListView1->setToolTip(demoHint);
    ListView1->setHint(demoHint); // rows show it unless a caption needs the tip
    ListView2->setToolTip(playHint);
    ListView2->setHint(playHint);
    TreeView1->setToolTip(shownHint(QStringLiteral("VIRTUAL FOLDERS\n\rCreate Folders and drop demos in there")));
}

bool TForm1::checkGameProgram()
{
    // The installation the settings name, or on a first start one found on the system.
    const bool gameDirStored = settings::GameDirStored(*settings_);
    const std::optional<installation::GameInstallation> found =
        installation::fromSettings(Paths.GameDir, gameDirStored, stored_.installation, InstallationRoots);
    const auto take = [this](const installation::GameInstallation& inst, bool keepDemosDir) {
        Installation = inst;
        Paths.GameDir = Installation.gameDir;
        if (!keepDemosDir)
            Paths.DemosDir = Installation.defaultDemosDir(); // where the engine records
    };
    // A first start that finds ioquake3 without the game's data says so instead of picking
    // another game silently: the engine would stop at once.
    const bool firstStart = !gameDirStored && stored_.installation.kind.isEmpty();
    const std::optional<installation::GameInstallation> bareIoquake3 =
        firstStart ? installation::ioquake3WithoutData(InstallationRoots) : std::nullopt;
    if (found && !bareIoquake3) {
        take(*found, settings::DemosDirStored(*settings_));
        return true;
    }
    if (bareIoquake3) {
        const QString said = QStringLiteral("ioquake3 is installed, but not the game's data: no pak0.pk3 in %1 or in %2.\r\n"
                                            "Copy pak0.pk3 from your Quake III Arena CD there, or choose the folder of "
                                            "an installed game.")
                                 .arg(QDir::toNativeSeparators(bareIoquake3->baseDirs.value(0)),
                                      QDir::toNativeSeparators(bareIoquake3->homeGameDir));
        if (found) {
            const QString other = game::protocols::engineName(installation::engineOf(*found));
            if (showMessage(said + QStringLiteral("\r\n\r\nChoose a folder now? (No: Reelcaster uses %1.)").arg(other),
                            QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) {
                take(*found, settings::DemosDirStored(*settings_));
                return true;
            }
        } else {
            showMessage(said);
        }
    }
    // Anything else: the user names the folder (a game folder or an installation's folder).
    Installation = installation::folderInstallation(Paths.GameDir);
    for (;;) {
        const QString picked = pickDirectory(QStringLiteral("Please search your Quake III Arena program path"), Paths.GameDir);
        const auto recognised =
            installation::recogniseFolder(picked.isEmpty() ? QString() : QDir::cleanPath(picked), InstallationRoots);
        if (!recognised)
            break;
        if (installation::lacksGameData(*recognised)) {
            // An ioquake3 engine without pak0.pk3 stops at once: not a game to take.
            showMessage(QStringLiteral("%1 holds ioquake3, but no pak0.pk3 is in %2 or in %3: the game cannot start "
                                       "from there.\r\nChoose the folder of an installed game.")
                            .arg(QDir::toNativeSeparators(QDir::cleanPath(picked)),
                                 QDir::toNativeSeparators(recognised->baseDirs.value(0)),
                                 QDir::toNativeSeparators(recognised->homeGameDir)));
            continue;
        }
        take(*recognised, false);
        return true;
    }
    if (found) { // the browser was cancelled: the installation found is used after all
        take(*found, settings::DemosDirStored(*settings_));
        return true;
    }
    showMessage(QString::fromLatin1(GameNotFoundText));
    return false;
}

void TForm1::installFont()
{
    QFile font(QStringLiteral(":/fonts/QUAKE___.ttf"));
    if (font.open(QIODevice::ReadOnly))
        fontId_ = platform::addFont(font.readAll()); // a failure leaves -1: a substitute face is drawn
}

void TForm1::closeEvent(QCloseEvent* event)
{
    if (BusyCount != 0) {
        event->ignore();
        return;
    }
    if (PropForm)
        PropForm->close();
    stopFullReads(); // what the readers found is kept
    event->accept();
}

void TForm1::FormDestroy()
{
    stopFullReads();
    platform::removeFont(fontId_);
    fontId_ = -1;
    if (!settings_)
        return;
    runOrShowError([this] { settings::WriteSettings(*settings_, currentSettings()); });
    settings_.reset();
}

// ================================================================ Settings and options

void TForm1::readSettings()
{
    const int defaultWidth = settings::MainWindowClientWidth;
    const int defaultHeight = settings::MainWindowClientHeight + menuBar()->sizeHint().height();
    stored_ = settings::ReadSettings(*settings_, startup::defaultGameDir(), defaultWidth, defaultHeight);
    const SettingsValues& v = stored_;
    Paths.GameDir = v.gameDir;
    Paths.DemosDir = v.demosDir;
    // width and height are the outer size: the frame is taken off once it is known
    // (fitOuterSize), so a start under a window manager does not grow the window by it.
    wantedOuterSize_ = QSize(qMax(200, v.windowWidth), qMax(150, v.windowHeight));
    requestedInnerSize_ = wantedOuterSize_;
    resize(requestedInnerSize_);
    fitOuterSize();

    TreeView1->setVisible(v.treeVisible);
    ToolWindow971->setVisible(v.fastSelectorVisible);
    ShowFastSelector1->setChecked(v.fastSelectorVisible);
    ToolWindow972->setVisible(v.volumeControlVisible);
    ShowVolumeControl1->setChecked(v.volumeControlVisible);
    ListView2->setVisible(v.playListVisible);
    lastPlayListWidth_ = qMax(0, v.playList.width);
    Panes->setSizes({qMax(30, v.treeWidth), qMax(0, v.demoList.width), qMax(0, v.playList.width)});

    setPaneColor(TreeView1, colorFromStored(v.treeColor));
    setPaneColor(ListView1, colorFromStored(v.demoList.color));
    setPaneColor(ListView2, colorFromStored(v.playList.color));
    setDemoViewStyle(ListView1, v.demoList.viewStyle);
    setDemoViewStyle(ListView2, v.playList.viewStyle);
    Options = v.options;
    TreeView1->setBigIcons(Options.TreeBigIcons);
    (Options.TreeBigIcons ? BigIcons3 : SmallIcons3)->setChecked(true);
}

void TForm1::applyListColumns()
{
    ListView1->setColumnWidths(stored_.demoList.columnWidths);
    ListView1->setColumnOrder(stored_.demoList.columnOrder);
    ListView2->setColumnWidths(stored_.playList.columnWidths);
    ListView2->setColumnOrder(stored_.playList.columnOrder);
}

SettingsValues TForm1::currentSettings() const
{
    SettingsValues v = stored_;
    v.gameDir = Paths.GameDir;
    v.demosDir = Paths.DemosDir;
    // A single game folder stores nothing more unless the file already has the section.
    if (Installation.kind != installation::Kind::Folder || !stored_.installation.kind.isEmpty())
        v.installation = installation::toSettings(Installation);
    v.options = Options;
    v.demoList.viewStyle = ListView1->viewStyle();
    v.playList.viewStyle = ListView2->viewStyle();
    v.demoList.columnWidths = ListView1->columnWidths();
    v.demoList.columnOrder = ListView1->columnOrder();
    v.playList.columnWidths = ListView2->columnWidths();
    v.playList.columnOrder = ListView2->columnOrder();
    v.treeColor = colorToStored(paneColor(TreeView1));
    v.demoList.color = colorToStored(paneColor(ListView1));
    v.playList.color = colorToStored(paneColor(ListView2));
    const QList<int> sizes = Panes->sizes();
    if (virtualFoldersShown())
        v.treeWidth = sizes.at(0);
    v.demoList.width = sizes.at(1);
    v.playList.width = playListShown() ? sizes.at(2) : lastPlayListWidth_;
    v.treeVisible = virtualFoldersShown();
    v.playListVisible = playListShown();
    v.fastSelectorVisible = ShowFastSelector1->isChecked();
    v.volumeControlVisible = ShowVolumeControl1->isChecked();
    const QRect frame = frameGeometry();
    v.windowLeft = frame.left();
    v.windowTop = frame.top();
    v.windowWidth = outerSize().width();
    v.windowHeight = outerSize().height();
    return v;
}

void TForm1::showOptionChecks()
{
    Loopdemos1->setChecked(Options.LoopDemos);
    NoHints1->setChecked(Options.NoHints);
    NoSplashScreen1->setChecked(Options.NoSplash);
    HardwareStressTest1->setChecked(Options.TimeDemos);
    PlayModelSound1->setChecked(Options.PlaySounds);
    PlayMapMusic1->setChecked(Options.PlayMusics);
    setToolTipsEnabled(!Options.NoHints);
}

void TForm1::flipOption(bool& option, QAction* item)
{
    option = !option;
    item->setChecked(option);
}

void TForm1::Loopdemos1Click() { flipOption(Options.LoopDemos, Loopdemos1); }
void TForm1::HardwareStressTest1Click() { flipOption(Options.TimeDemos, HardwareStressTest1); }
void TForm1::NoSplashScreen1Click() { flipOption(Options.NoSplash, NoSplashScreen1); }
void TForm1::PlayModelSound1Click()
{
    flipOption(Options.PlaySounds, PlayModelSound1);
    // Music keeps playing while "Play Map Music" is on.
    if (!Options.PlaySounds && !Options.PlayMusics)
        StopWaveOutput();
}

void TForm1::PlayMapMusic1Click()
{
    flipOption(Options.PlayMusics, PlayMapMusic1);
    if (!Options.PlayMusics)
        StopWaveOutput(); // at once, no fade
}

void TForm1::NoHints1Click()
{
    flipOption(Options.NoHints, NoHints1);
    setToolTipsEnabled(!Options.NoHints);
}
