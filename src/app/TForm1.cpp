#include "app/TForm1.h"

#include "app/BusyCount.h"
#include "app/IniFile.h"
#include "app/WinColor.h"
#include "app/Startup.h"
#include "dialogs/ToolTipSwitch.h"
#include "dialogs/ToolWindow.h"
#include "platform/FontRegistry.h"
#include "platform/GamePrograms.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QSlider>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
constexpr int DesignClientWidth = 695;
constexpr int DesignClientHeight = 438;
constexpr int DockHeight = 37;
constexpr int SidePaneWidth = 167;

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

// ---------------------------------------------------------------- StatusPanels

StatusPanels::StatusPanels(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (auto& panel : panels_) {
        panel = new QLabel(this);
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        panel->setMinimumWidth(0);
        panel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        panel->setFixedWidth(50);
        layout->addWidget(panel);
    }
    panels_[2]->setMinimumWidth(0);
    panels_[2]->setMaximumWidth(QWIDGETSIZE_MAX);
    layout->setStretch(2, 1);
    setFixedHeight(19);
}

void StatusPanels::setText(int panel, const QString& text) { panels_.at(std::size_t(panel))->setText(text); }
QString StatusPanels::text(int panel) const { return panels_.at(std::size_t(panel))->text(); }

void StatusPanels::setWidth(int panel, int width)
{
    QLabel* label = panels_.at(std::size_t(panel));
    label->setFixedWidth(qMax(0, width));
    label->setVisible(width > 0);
}

int StatusPanels::width(int panel) const
{
    const QLabel* label = panels_.at(std::size_t(panel));
    return label->isVisible() || label->isHidden() ? label->maximumWidth() : 0;
}

// ---------------------------------------------------------------- TForm1

TForm1::TForm1(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("Form1"));
    buildMenus();
    buildLayout();
    resize(DesignClientWidth, DesignClientHeight + menuBar()->sizeHint().height());
}

TForm1::~TForm1() = default;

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
    ToolWindow971->setContent(Edit971);
    ToolWindow971->resize(166, 33);
    ToolWindow971->setToolTip(QStringLiteral("Demo Fast Finder"));

    ToolWindow972 = new ToolWindow(QStringLiteral("Volume Control"), Dock971);
    TrackBar1 = new QSlider(Qt::Horizontal, ToolWindow972);
    TrackBar1->setRange(0, 65535);
    TrackBar1->setPageStep(4096);
    ToolWindow972->setContent(TrackBar1);
    ToolWindow972->resize(166, 33);
    ToolWindow972->setToolTip(QStringLiteral("Master Volume Control"));
    ToolWindow971->hide();
    ToolWindow972->hide();
    column->addWidget(Dock971);

    // The three panes between two 2-pixel splitters.
    Panes = new QSplitter(Qt::Horizontal, client);
    Panes->setHandleWidth(2);
    Panes->setChildrenCollapsible(false);
    TreeView1 = new QTreeWidget(Panes);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    TreeView1->setMinimumWidth(30);
    ListView1 = new QTreeView(Panes);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView2 = new QTreeView(Panes);
    ListView2->setObjectName(QStringLiteral("ListView2"));
    Panes->addWidget(TreeView1);
    Panes->addWidget(ListView1);
    Panes->addWidget(ListView2);
    Panes->setStretchFactor(0, 0);
    Panes->setStretchFactor(1, 1);
    Panes->setStretchFactor(2, 0);
    Panes->setSizes({SidePaneWidth, DesignClientWidth - 2 * SidePaneWidth - 4, SidePaneWidth});
    column->addWidget(Panes, 1);

    StatusBar1 = new StatusPanels(client);
    column->addWidget(StatusBar1);
    setCentralWidget(client);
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

    // Commands whose features are not built yet stay visibly disabled.
    for (QAction* later : {PlayCurrentList1, PlayCurrentListExit1, CreateShortcut1, SavePlayList1,
                           LoadPlayList1, ListColumns1,
                           Q3ARemoteControl1, Readme1, About1})
        later->setEnabled(false);
}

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

void TForm1::applyHints()
{
    ListView1->setToolTip(QStringLiteral("DEMO LIST\n\ruse drag & drop to create your own Demo Play List"));
    ListView2->setToolTip(QStringLiteral("PLAY LIST\n\ruse drag & drop to remove or to reorder entries"));
    TreeView1->setToolTip(QStringLiteral("VIRTUAL FOLDERS\n\rCreate Folders and drop demos in there"));
}

bool TForm1::checkGameProgram()
{
    if (!platform::gameProgramIn(Paths.GameDir).isEmpty())
        return true;
    const QString picked = QFileDialog::getExistingDirectory(
        this, QStringLiteral("Please search your Quake III Arena program path"), Paths.GameDir);
    if (!picked.isEmpty() && !platform::gameProgramIn(picked).isEmpty()) {
        Paths.GameDir = QDir::cleanPath(picked);
        Paths.DemosDir = AppPaths::defaultDemosDir(Paths.GameDir);
        return true;
    }
    QMessageBox::information(this, QStringLiteral("Reelcaster"), QString::fromLatin1(GameNotFoundText));
    return false;
}

void TForm1::installFont()
{
    QFile font(QStringLiteral(":/fonts/QUAKE___.ttf"));
    if (font.open(QIODevice::ReadOnly))
        fontId_ = platform::addFont(font.readAll()); // a failure leaves -1: a substitute face is drawn
}

void TForm1::setPaneColor(QWidget* pane, const QColor& color)
{
    QPalette pal = pane->palette();
    pal.setColor(QPalette::Base, color);
    pane->setPalette(pal);
}

QColor TForm1::paneColor(const QWidget* pane) { return pane->palette().color(QPalette::Base); }

void TForm1::readSettings()
{
    const int defaultWidth = settings::MainWindowClientWidth;
    const int defaultHeight = settings::MainWindowClientHeight + menuBar()->sizeHint().height();
    stored_ = settings::ReadSettings(*settings_, startup::defaultGameDir(), defaultWidth, defaultHeight);
    const SettingsValues& v = stored_;
    Paths.GameDir = v.gameDir;
    Paths.DemosDir = v.demosDir;
    resize(qMax(200, v.windowWidth), qMax(150, v.windowHeight));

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
    Options = v.options;
}

void TForm1::applyListColumns()
{
    // The list views take their stored column widths and orders from stored_.
}

SettingsValues TForm1::currentSettings() const
{
    SettingsValues v = stored_;
    v.gameDir = Paths.GameDir;
    v.demosDir = Paths.DemosDir;
    v.options = Options;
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
    v.windowWidth = frame.width();
    v.windowHeight = frame.height();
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

void TForm1::Loopdemos1Click()
{
    Options.LoopDemos = !Options.LoopDemos;
    Loopdemos1->setChecked(Options.LoopDemos);
}

void TForm1::HardwareStressTest1Click()
{
    Options.TimeDemos = !Options.TimeDemos;
    HardwareStressTest1->setChecked(Options.TimeDemos);
}

void TForm1::NoHints1Click()
{
    Options.NoHints = !Options.NoHints;
    NoHints1->setChecked(Options.NoHints);
    setToolTipsEnabled(!Options.NoHints);
}

void TForm1::NoSplashScreen1Click()
{
    Options.NoSplash = !Options.NoSplash;
    NoSplashScreen1->setChecked(Options.NoSplash);
}

void TForm1::PlayModelSound1Click()
{
    Options.PlaySounds = !Options.PlaySounds;
    PlayModelSound1->setChecked(Options.PlaySounds);
}

void TForm1::PlayMapMusic1Click()
{
    Options.PlayMusics = !Options.PlayMusics;
    PlayMapMusic1->setChecked(Options.PlayMusics);
}

void TForm1::FormCreate(const QString& appDir)
{
    startup::setProgramDir(Paths, appDir);
    settings_ = std::make_unique<IniFile>(Paths.SettingsFile);
    try {
        readSettings();
        if (!checkGameProgram()) {
            // The end takes effect once the message loop runs; the rest still runs.
            terminateRequested_ = true;
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
        setWindowTitle(startup::windowCaption(Paths));
        installFont();
        Paths.deriveFromGameDir();
        startup::createDescriptionDirectories(Paths);
        TreeView1->addTopLevelItem(new QTreeWidgetItem(QStringList{QStringLiteral("ROOT")}));
        BusyCount = 0;
        applyHints();
        showOptionChecks();
        QApplication::setOverrideCursor(Qt::WaitCursor);
        StatusBar1->setWidth(0, leftSplitterX());
        StatusBar1->setWidth(1, playListShown() ? rightSplitterX() - leftSplitterX() : 0);
        if (playListShown())
            StatusBar1->setText(2, QStringLiteral("0 Items. Total Length: 00:00:00"));
        applyListColumns();
        QApplication::restoreOverrideCursor();
    } catch (const std::exception& error) {
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
        QMessageBox::critical(this, QStringLiteral("Reelcaster"), QString::fromLocal8Bit(error.what()));
    }
}

void TForm1::closeEvent(QCloseEvent* event)
{
    if (BusyCount != 0) {
        event->ignore();
        return;
    }
    event->accept();
}

void TForm1::FormDestroy()
{
    platform::removeFont(fontId_);
    fontId_ = -1;
    if (!settings_)
        return;
    try {
        settings::WriteSettings(*settings_, currentSettings());
    } catch (const std::exception& error) {
        QMessageBox::critical(this, QStringLiteral("Reelcaster"), QString::fromLocal8Bit(error.what()));
    }
    settings_.reset();
}

void TForm1::centreOnDesktop()
{
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}
