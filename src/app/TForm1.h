#pragma once
#include "app/AppOptions.h"
#include "app/Settings.h"
#include "app/StatusPanels.h"
#include "catalogue/DemoEntry.h"
#include "game/AppPaths.h"
#include "game/GameInstallation.h"
#include "playlist/TForm2.h"
#include "search/Search.h"

#include <QColor>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

class TFormAbout;
class TPropForm;
class QFileInfo;
namespace demoindex {
class BackgroundReads;
class BackgroundVerify;
class CollectionIndex;
struct Verified;
} // namespace demoindex
namespace platform {
class FolderWatcher;
}
struct PropLists;
namespace highlights {
struct DemoEvents;
}

class QAction;
class QMenu;
class QSlider;
class QLineEdit;
class QSplitter;
class QSplitterHandle;
class QToolButton;
class QActionGroup;
class QTreeWidgetItem;
class DemoListView;
class FolderTreeWidget;
class IniFile;
class ToolWindow;
class TF_ColumnProp;
class SearchBar;

// The settings of one file dialog.
struct FileDialogSpec {
    QString caption;
    QString filter;        // "Name (*.ext)"
    QString defaultSuffix; // added to a name typed without one
    bool forceSuffix = false; // added also to a name that ends in another extension
    QString directory;     // where it opens
    QString fileName;      // the name it offers
    bool forSaving = true;    // a save dialog (else an open dialog for an existing file)
    bool confirmOverwrite = true;
    bool resolveSymlinks = true;
    // Asked when the user confirms a name (full path); false keeps the dialog open.
    std::function<bool(const QString& path)> canClose;
};

// The main window: Virtual Folders on the left, the Demo List in the middle, the Play
// List on the right, a tool bar row on top and the status bar at the bottom. Its
// creation (FormCreate) runs the start-up sequence, FormDestroy the shutdown.
// The code is split by topic: TForm1.cpp (construction, menus, start-up, shutdown,
// settings), TForm1DemoList.cpp, TForm1Layout.cpp and TForm1Folders.cpp.
class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // The start-up sequence. appDir is the program's directory; it holds the settings.
    void FormCreate(const QString& appDir);
    // The shutdown: removes the font and writes the settings.
    void FormDestroy();

    // True when the end of the program was asked for (start-up found no game, a node file
    // could not be read, Play and Exit). A request made during start-up takes effect when the
    // caller starts the message loop: it ends that loop at once.
    bool terminateRequested() const { return terminateRequested_; }

    // A termination signal (a session logging out, a service manager, Ctrl+C): the window
    // closes as the user would close it. Closing is refused while the program is busy (a fill
    // or a fade, perhaps with an error box open inside it); the request is then kept and the
    // window closes as soon as nothing runs any more, once the box has been closed.
    void closeOnTermination();

    AppPaths Paths;
    AppOptions Options;
    // The game installation found at start-up: what Play starts, its pak folders and home.
    installation::GameInstallation Installation;
    // Where start-up looks for installed games (tests set a fake tree before FormCreate).
    installation::Roots InstallationRoots = installation::Roots::real();
    // The remote console while it is open (it destroys itself when closed).
    QPointer<TForm2> Form2;
    // The about box while it is open (it deletes itself when closed); at most one.
    QPointer<TFormAbout> FormAbout;
    // The properties dialog while it is open (it deletes itself when closed); at most one.
    QPointer<TPropForm> PropForm;

    // Controls, with the names the rest of the program uses.
    QWidget* Dock971 = nullptr;
    QWidget* Toolbar971 = nullptr;
    QToolButton* ToolButton1 = nullptr;
    QWidget* Toolbar972 = nullptr;
    QToolButton* ToolButton2 = nullptr;
    ToolWindow* ToolWindow971 = nullptr;
    QLineEdit* Edit971 = nullptr;
    ToolWindow* ToolWindow972 = nullptr;
    QSlider* TrackBar1 = nullptr;
    QSplitter* Panes = nullptr;
    FolderTreeWidget* TreeView1 = nullptr;
    DemoListView* ListView1 = nullptr;
    DemoListView* ListView2 = nullptr;
    StatusPanels* StatusBar1 = nullptr;

    // The Demo List's pop-up menu.
    QMenu* DemoPopup = nullptr;
    QAction* MoveToPlaylist1 = nullptr;
    QAction* Delete1 = nullptr;
    QAction* Rename1 = nullptr;
    QAction* SelectAll1 = nullptr;
    QAction* RefreshList1 = nullptr;
    std::array<QAction*, 4> DemoViewStyle{}; // Big Icons, Small Icons, List, Detailed List
    QAction* Properties1 = nullptr;
    // The Play List's pop-up menu.
    QMenu* PlayPopup = nullptr;
    QAction* RemoveFromPlayList1 = nullptr;
    QAction* SelectAll2 = nullptr;
    std::array<QAction*, 4> PlayViewStyle{};
    QAction* Properties2 = nullptr;
    // The Virtual Folders' pop-up menu.
    QMenu* TreePopup = nullptr;
    QAction* NewRootDirectory1 = nullptr;
    QAction* NewDirectory1 = nullptr;
    QAction* FullExpand1 = nullptr;
    QAction* FullCollapse1 = nullptr;
    QAction* RemoveDirectory1 = nullptr;
    QAction* RemoveAll1 = nullptr;
    QAction* BigIcons3 = nullptr;
    QAction* SmallIcons3 = nullptr;

    // Menu commands.
    QMenu* DemoPlay1 = nullptr;
    QAction* PlayCurrentList1 = nullptr;
    QAction* PlayCurrentListExit1 = nullptr;
    QAction* CreateShortcut1 = nullptr;
    QAction* SavePlayList1 = nullptr;
    QAction* LoadPlayList1 = nullptr;
    QAction* Loopdemos1 = nullptr;
    QAction* HardwareStressTest1 = nullptr;
    QAction* Exit1 = nullptr;
    QAction* PlayModelSound1 = nullptr;
    QAction* PlayMapMusic1 = nullptr;
    QAction* NoHints1 = nullptr;
    QAction* NoSplashScreen1 = nullptr;
    QAction* ShowFastSelector1 = nullptr;
    QAction* ShowVolumeControl1 = nullptr;
    QAction* VirtualFolders1 = nullptr;
    QAction* DemoList1 = nullptr;
    QAction* PlayList1 = nullptr;
    QAction* ListColumns1 = nullptr;
    QAction* Find1 = nullptr;           // "Find..." (Ctrl+F)
    QAction* FindDuplicates1 = nullptr; // "Find Duplicates"
    QAction* SetDemoDirectory1 = nullptr;
    QAction* Q3ARemoteControl1 = nullptr;
    QAction* Readme1 = nullptr;
    QAction* About1 = nullptr;

    // ---- Layout queries (TForm1Layout.cpp)
    // The left splitter sits right of the tree, the right one left of the Play List;
    // their left edges in client coordinates (the layout rules are written in them).
    int leftSplitterX() const;
    int rightSplitterX() const;
    bool virtualFoldersShown() const;
    bool playListShown() const;

    // Places the window in the middle of the desktop (done when it is first shown).
    void centreOnDesktop();
    // The window's outer size (with the window manager's frame) as the settings hold it:
    // the stored size until the frame is known and the window has been fitted to it.
    QSize outerSize() const;

    // The program's user-interface font, set for the whole application at start: an
    // 11-pixel semi-condensed sans serif, so that at the design sizes (the default window,
    // the 167-pixel side panes, the stored column widths) every status text and column title
    // fits, as it did in the narrow 8-point face the sizes were made for.
    static QFont interfaceFont();

    // Background colour of a pane (the tree, the Demo List or the Play List).
    static void setPaneColor(QWidget* pane, const QColor& color);
    static QColor paneColor(const QWidget* pane);

    // ---- Dialogs, replaceable so that every handler runs without a person (tests).
    // An information box (buttons Ok) or a confirmation (Yes | No); returns the answer.
    std::function<QMessageBox::StandardButton(const QString& text, QMessageBox::StandardButtons buttons)> messageBox;
    // The folder browser opening on root (none when empty): the chosen folder, or empty
    // when cancelled.
    std::function<QString(const QString& caption, const QString& root)> chooseDirectory;
    // The colour dialog starting on a colour: the chosen one, or invalid when cancelled.
    std::function<QColor(const QColor& initial)> chooseColor;
    QMessageBox::StandardButton showMessage(const QString& text,
                                            QMessageBox::StandardButtons buttons = QMessageBox::Ok);
    // The window a message box belongs to: the active modal dialog, else a shown window of
    // ours that stays on top, else the main window; so no box hides behind our own windows.
    QWidget* messageOwner();
    QString pickDirectory(const QString& caption, const QString& root);
    // The file dialogs: the chosen file's full path, or empty when cancelled. A refused name
    // (spec.canClose false) keeps the dialog open.
    std::function<QString(const FileDialogSpec& spec)> chooseSaveFile;
    std::function<QString(const FileDialogSpec& spec)> chooseOpenFile;
    QString pickFile(const FileDialogSpec& spec);

    // ---- Demo List and Play List (TForm1DemoList.cpp)
    void ShowAllDemos();
    void ShowFolderDemos(const QString& nodeFile);
    void RefreshList1Click();
    void Delete1Click();
    void SetDemoDirectory1Click();
    void Rename1Click();
    void ListView1Edited(int row, const QString& text);
    void SelectAll1Click();
    void DemoPopupPopup();
    void setDemoViewStyle(DemoListView* list, int style);
    // Empties the Play List as "Remove from Play List" does with every entry selected.
    void clearPlayList();

    // ---- Play List editing and the Demo Play menu (TForm1PlayList.cpp)
    // The drag picture for a drag of that many rows (one row, several rows).
    QPixmap ListView1StartDrag(int rowCount) const;
    QPixmap ListView2StartDrag(int rowCount) const;
    // Whether rows dragged from source (a view of either list) may be dropped.
    bool ListView1DragOver(QObject* source) const;
    bool ListView2DragOver(QObject* source) const;
    // A drop on the Play List at a point of its client area: the Demo List's selection goes
    // before the entry under the point (appended when none); a Play List entry moves there.
    void ListView2DragDrop(QObject* source, const QPoint& at);
    // A drop on the Demo List: from the Play List, its selected entries leave it.
    void ListView1DragDrop(QObject* source);
    void Movetoplaylist1Click();
    void Remove1Click();
    void ListView2KeyDown(int key);
    void SelectAll2Click();
    void PopupMenu3Popup();
    // Panel 2: the Play List's number of entries and total length.
    void ShowPlayListTotals();
    // The Demo Play menu's enabling: Play, Play and Exit, Create Shortcut and Save need rows.
    void DemoPlayClick();
    void Play1Click();
    void PlayListandExitReelcaster1Click();
    void SavePlayList1Click();
    void LoadPlayList1Click();
    void CreateShortcutforPlayList1Click();
    // The save dialog's system-file guard: false (after a message) refuses the name.
    bool SaveDialog1CanClose(const QString& path);
    // The three file dialogs' settings.
    FileDialogSpec SaveDialog1();
    FileDialogSpec SaveDialog2(const QString& playListFile) const;
    FileDialogSpec OpenDialog1() const;
    // The game script Play writes and the game runs.
    QString gameScriptPath() const;
    // The game's demos folder, by which the script names demos.
    QString gameDemosDir() const;
    // Where the output of the game Play starts goes: the log in the program's data folder.
    QString gameLogPath() const;

    // ---- Layout and view state: panes, splitters, status panels, tool windows, colours (TForm1Layout.cpp)
    void ToolButton1Click();
    void ToolButton2Click();
    void ToolButton1MouseMove();
    void ToolButton2MouseMove();
    void Splitter1Moved();
    void Splitter2Moved();
    void FormResize();
    void ToolWindow971DockChanged();
    void ToolWindow972DockChanged();
    void ShowFastSelector1Click();
    void ShowVolumeControl1Click();
    // The volume slider moved: UserVolume and the master volume follow it.
    void TrackBar1Change(int value);
    void VirtualFolders1Click();
    void DemoList1Click();
    void PlayList1Click();
    // Options, Advanced, "Q3A Remote Control": creates the remote console when it is not open
    // and shows it.
    void Q3ARemoteControl1Click();
    // "&?", "&Read me": asks the desktop to open the read-me beside the program with its
    // default viewer; the outcome is not looked at.
    void Readme1Click();
    // "&?", "&About": opens the about box modally unless one is already open.
    void about1Click();
    // Places the Fast Finder above the Demo List's left edge and the Volume Control after it.
    void placeToolWindows();

    // ---- Virtual Folders (TForm1Folders.cpp)
    void NewRootDirectory1Click();
    void NewDirectory1Click();
    void RemoveDirectory1Click();
    void RemoveAll1Click();
    void FullExpand1Click();
    void FullCollapse1Click();
    void BigIcons3Click();
    void SmallIcons3Click();
    void TreePopupPopup();
    void TreeView1Change(QTreeWidgetItem* item);
    void TreeView1Edited(QTreeWidgetItem* item, const QString& text);
    bool TreeView1DragOver(QObject* source, QTreeWidgetItem* target) const;
    void TreeView1DragDrop(QObject* source, QTreeWidgetItem* target);
    // The first entry, depth-first, whose text is name exactly; none when no entry has it.
    QTreeWidgetItem* FindFolderNode(const QString& name) const;
    // Removes entry and the folders below it, last in tree order first, appending the keys
    // of their node files to keys and deleting those files.
    void RemoveFolderTree(QTreeWidgetItem* entry, QStringList& keys);
    // The node file of an entry (ROOT.node for entry 0).
    QString folderNodeFile(const QTreeWidgetItem* entry) const;
    // The node file of the selected folder (ROOT's when none is selected).
    QString selectedNodeFile() const;
    // Runs a pending folder selection at once instead of after its 200 ms delay.
    void flushFolderSelection();
    // Status panel 0: the node entry total and the number of folders.
    void showFolderStatus();

    // ---- Fast Finder (TForm1FastFinder.cpp)
    // The longest time a search waits for the Demo List to show the folder it selected
    // (the tree refills it 200 ms after a selection, or never while BusyCount is above 0).
    static constexpr int FastFinderWaitMs = 1000;
    // The text changed: select the first demo whose name begins with it, in the Demo List
    // or, with the Virtual Folders shown, in the folder that holds it.
    void Edit971Change();
    // A key typed into the box; Enter runs the Demo List's "Properties". True when taken.
    bool Edit971KeyPress(int key);
    // The box lost the input focus: its text is cleared (and searched).
    void Edit971Exit();
    // ---- Properties (TForm1Properties.cpp)
    // The Demo List's "Properties" (also Enter and a double click): acts when exactly one row
    // is selected; opens the properties dialog or refills it for that row.
    void Properties1Click();
    // The same for the Play List's selected entry.
    void Properties2Click();
    // What the properties dialog sees of this window: the two lists, the insert and remove
    // operations between them, and the message box.
    PropLists propLists();
    // The Events tab's hooks: the events the index keeps for a row (none while the index is
    // busy or has none), keeping a row's decoded events, and clips written (they join the
    // catalogue by a verification; with addToPlayList they go to the end of the Play List).
    std::optional<highlights::DemoEvents> storedEvents(const DemoEntry& row);
    void keepEvents(const DemoEntry& row, const highlights::DemoEvents& events);
    void clipsWritten(const QStringList& paths, bool addToPlayList);
    // The catalogue row of a demo file as a quick read of it makes it.
    static DemoEntry rowOfFile(const QFileInfo& file);
    // ---- Demo files from the command line (TForm1OpenFiles.cpp)
    // Each demo file (an absolute path) in turn: a catalogued one is selected in the folder
    // that holds it (ROOT when none does; the whole Demo List with the Virtual Folders
    // hidden) and its properties open; one outside the collection opens its properties read
    // from the file. A path that is no demo file gets a message.
    void openDemoFiles(const QStringList& files);
    void openOutsideDemo(const QFileInfo& file);
    // The one-row list the properties dialog fills from for a demo outside the collection.
    DemoListView* outsideDemo_ = nullptr;
    QStringList openWaiting_; // demo files handed over while busy, opened once idle

    // ---- Column chooser (TForm1FastFinder.cpp)
    // Created hidden with the window and kept for the whole run.
    TF_ColumnProp* F_ColumnProp = nullptr;
    // "List Columns...": shows the chooser and rebuilds the columns of the lists whose
    // ticks were changed; on OK the idle-time width copy is installed.
    void ListColumns1Click();
    // Copies the widths the headers show into the columns (run when the program is idle,
    // once the chooser has been confirmed).
    void ApplicationIdle();
    bool applicationIdleInstalled() const { return bool(idleHandler_); }

    // ---- Collection index and the full reads in the background (TForm1Indexing.cpp)
    // Reads every demo of the catalogue the index does not know whole yet, on reader threads,
    // while the window stays responsive; the exact lengths found replace the estimates in
    // place, and the status bar shows the progress. Called once the Demo List shows (after
    // start-up and each new catalogue). Reads already running are kept and started anew.
    void startFullReads();
    // Whether full reads are running (the progress shows).
    bool fullReadsRunning() const;
    // The index this run keeps (none when it could not be had).
    demoindex::CollectionIndex* collectionIndex() const { return index_.get(); }

    // ---- Search and duplicates (TForm1Search.cpp)
    // The search bar above the Demo List (hidden until Ctrl+F or "Find...").
    SearchBar* SearchBar1 = nullptr;
    // The pseudo-folders at the top of the Virtual Folders.
    static constexpr const char* SearchResultsFolder = "Search results";
    // The most demos one search shows; past them the bar says "2,000+ demos".
    static constexpr std::size_t SearchDemoLimit = 2000;
    static constexpr const char* DuplicatesFolder = "Duplicates";
    // "Find..." and Ctrl+F: opens the search bar (remembering the folder shown) and puts the
    // input focus into its text.
    void Find1Click();
    // Esc in the bar: closes it, removes "Search results" and shows the folder shown before.
    void closeSearch();
    // Runs the bar's search and shows its matches in "Search results" (selected); a search
    // the module refuses shows its message in the bar. While the catalogue is being checked
    // (the index is the check's) the search waits for it.
    void runSearch();
    // The player page's link: the search bar searches for that player name.
    void searchPlayer(const QString& name);
    // How many demos a player of that exact name was in; none while the index is busy or
    // missing.
    std::optional<std::int64_t> demosWithPlayer(const QString& name);
    // "Find Duplicates": the groups of demos with the same content in "Duplicates" (selected).
    void FindDuplicates1Click();
    // The pseudo-folder the Demo List shows (empty: a folder or the whole catalogue).
    const QString& shownPseudoFolder() const { return pseudoFolder_; }
    // The window benchmarks: the index a window made without FormCreate searches.
    void useCollectionIndex(std::unique_ptr<demoindex::CollectionIndex> index);

    // ---- Option menu commands: each flips its option and its check mark (TForm1.cpp)
    void Loopdemos1Click();
    void HardwareStressTest1Click();
    void NoHints1Click();
    void NoSplashScreen1Click();
    void PlayModelSound1Click();
    void PlayMapMusic1Click();

    // ---- Collection index (TForm1Index.cpp)
    // The quiet time after a change in a watched folder before the catalogue is verified, and
    // the longest a stream of changes (a recording growing) waits for it.
    static constexpr int FolderQuietMs = 300;
    static constexpr int FolderLongestWaitMs = 1000;
    // Whether a verification of the catalogue runs or waits to run (or be applied).
    bool catalogueVerifying() const;
    // The folders watched for changes (the demos folder, those below it, the pak folders).
    QStringList watchedFolders() const;

signals:
    // The Demo List's "Properties" acted for a row (the properties dialog then shows it).
    void propertiesRequested(const DemoEntry& row);
    // The catalogue was verified against the files and the lists show the result (start-up,
    // F5, a change in a watched folder); the index is free for other work until the next.
    void catalogueVerified();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The name of the tree's entry 0 and of its node file.
    static constexpr const char* RootFolder = "ROOT";

    // ---- Construction, start-up and settings (TForm1.cpp)
    // Runs action; an error it raises is shown in a message box. True when none was raised.
    bool runOrShowError(const std::function<void()>& action);
    // Ends the program once control is back in the message loop.
    void requestTermination();
    void buildLayout();
    void buildMenus();
    void buildPopups();
    bool checkGameProgram();
    void installFont();
    void applyHints();
    // Start-up steps 3 to 10: directories, window bounds, panes, colours, options.
    void readSettings();
    // Start-up step 26: column widths and orders of both lists.
    void applyListColumns();
    // Start-up step 28: UserVolume from the mixer, and the slider set to it.
    void readMasterVolume();
    // The state of the controls, as written at exit.
    SettingsValues currentSettings() const;
    void showOptionChecks();
    void flipOption(bool& option, QAction* item);

    // ---- Demo List (TForm1DemoList.cpp)
    // Replaces the Demo List's rows (unsorted, one repaint); pseudoFolder names the
    // pseudo-folder they are of (the "Match" column shows then).
    void fillDemoList(std::vector<DemoEntry> rows, const QString& pseudoFolder = {});
    // BuildCatalogue, then SyncNodes while the Virtual Folders are shown.
    void rebuildCatalogue();
    // Shows the selected folder's demos, or the whole catalogue while the folders are hidden.
    void refill();
    // Checks the pop-up menu's radio item of the list's view style.
    void showViewStyleCheck(DemoListView* list);

    // ---- Collection index (TForm1Indexing.cpp)
    // Opens the program's index (a damaged one is moved aside and made anew, with a message).
    void openCollectionIndex();
    // BuildCatalogue, over the index when there is one.
    void buildCatalogue();
    // Keeps what the reader threads found (every 250 ms while they run) and shows it.
    void keepFullReads();
    // Stops the readers, keeps what they found; nothing runs afterwards.
    void stopFullReads();
    // Status panel 1: the Demo List's item count and total length (listSeconds_).
    void showDemoListTotals();

    // ---- Collection index (TForm1Index.cpp)
    // Opens the index and fills AllDemosList: from the index at once when it knows the
    // collection (the verification follows in the background), else by a verified build here.
    void loadCatalogue();
    // Asks for a verification: started now, or after the one running.
    void requestVerify();
    void startVerify();
    // existingKeys: the node sync's keys of the demos that exist, found on the worker (none:
    // found here when the sync needs them).
    // Takes the verified catalogue and syncs the node files, then (showVerified, the next turn
    // of the event loop) brings the lists to it.
    void applyVerified(std::shared_ptr<demoindex::Verified> result, std::shared_ptr<const QStringList> existingKeys);
    void showVerified(std::shared_ptr<demoindex::Verified> result);
    // catalogueVerified after a verified build made here (queued: the lists show it then).
    void announceVerified();
    // A demo deleted or renamed by the window while a verification runs.
    void catalogueChangedHere();
    // Brings the Demo List to rows in place (fillDemoList while a verification is applied).
    void updateDemoList(const std::vector<const DemoEntry*>& rows);
    // The catalogue's rows at `indices` in the Demo List: copied in, or while a verified
    // catalogue is applied to the same pane, brought there in place (only changed rows copied).
    void showCatalogueRows(const std::vector<int>& indices);
    void folderChanged();
    bool folderEventMatters(const QString& folder, const QByteArray& name, bool isFolder) const;

    // ---- Search and duplicates (TForm1Search.cpp)
    void buildSearch();
    // Fills the Demo List with a pseudo-folder's rows (the search's or the duplicates').
    void showPseudoFolder(QTreeWidgetItem* item);
    // The index is free for a query (open, no check of the catalogue running).
    bool indexFree() const;
    // Delete in "Duplicates": false (after asking) when the selection holds every copy
    // left of a group and the user does not confirm.
    bool confirmDuplicateDelete(const QList<int>& selected);

    // ---- Play List (TForm1PlayList.cpp)
    // Writes the game script, then tells the running game to run it (and notes that in the
    // open remote console when asked) or starts the game with it. False, after the message,
    // when the script could not be written.
    bool playCurrentList(bool showInRemoteConsole);
    // Starts the installation's game with the script, its output into the game log, and
    // watches its first seconds: a game that stops then with an error is reported.
    void startGame();
    // The watch's tick: the started game has ended (a message when it failed) or its first
    // seconds have passed (the watch ends).
    void watchGame();
    // Writes the Play List's script to path; a failure is shown. True when written.
    bool writePlayListFile(const QString& path);
    bool writePlayListFile(const QString& path, const std::vector<DemoEntry>& rows);
    // The Play List's entries the installation's engine plays. When it does not play some,
    // asks once whether to play the others (none: says so); nothing when the user cancels.
    std::optional<std::vector<DemoEntry>> playableEntries();

    // ---- Fast Finder and column chooser (TForm1FastFinder.cpp)
    void connectFastFinder();
    // Selects one Demo List row alone and scrolls it fully into view.
    void selectFoundRow(int row);

    // ---- Layout (TForm1Layout.cpp)
    void setStatusPanel1Width();
    // Once the frame around the window is known, gives the window the stored outer size.
    void fitOuterSize();
    void pickPaneColor(QWidget* pane);

    // ---- Virtual Folders (TForm1Folders.cpp)
    // Writes the tree file. The first write after a start whose tree file was not read
    // whole keeps the old file beside it first (BackUpFolderTreeFile) and says so; when no
    // copy can be made the file is not written.
    void writeTreeFile();
    void newFolder(QTreeWidgetItem* parent);
    // Removes the folders (with their sub folders), appends their keys to ROOT.node and
    // writes the tree file; returns ROOT.node's path.
    QString removeFoldersIntoRoot(const QList<QTreeWidgetItem*>& folders);
    bool fromDemoList(QObject* source) const;

    // ---- State
    bool terminateRequested_ = false;
    bool starting_ = false; // FormCreate runs
    int fontId_ = -1;
    int lastPlayListWidth_ = 167; // the Play List's width while it is hidden
    bool treeFileNotReadWhole_ = false; // start-up kept only part of the tree file (or none)
    QSize wantedOuterSize_;    // the stored outer size while the frame is not known yet
    QSize requestedInnerSize_; // the size last asked for on its behalf
    QTimer folderSelectionTimer_;
    QTimer terminationRetry_; // runs while a termination waits for the program to be idle
    // The game Play started, while its first seconds are watched.
    QTimer gameWatch_;
    qint64 watchedGame_ = 0;
    qint64 watchedLogOffset_ = 0;
    QElapsedTimer watchedSince_;
    QMetaObject::Connection idleHandler_; // ApplicationIdle while it is installed
    QColor lastColor_;
    std::unique_ptr<IniFile> settings_;
    SettingsValues stored_; // as read at start-up; the parts no control holds are written back
    // The Demo List's total length in seconds (exact times where known) and the folder it
    // shows (listShowsFolder_ false: the whole catalogue).
    std::int64_t listSeconds_ = 0;
    bool listShowsFolder_ = false;
    QString listFolder_;
    std::unique_ptr<demoindex::CollectionIndex> index_;
    std::unique_ptr<demoindex::BackgroundReads> fullReads_; // after index_: goes first
    QTimer fullReadsTimer_;
    bool keepingFullReads_ = false; // keepFullReads runs (a pak read pumps messages)
    bool fullReadsDropWanted_ = false;    // stopped while keeping: dropped when it ends
    bool fullReadsRestartWanted_ = false; // started while keeping: started when it ends

    // The collection index and its background verification (TForm1Index.cpp).
    std::unique_ptr<demoindex::BackgroundVerify> verify_; // uses index_ while it runs
    platform::FolderWatcher* watcher_ = nullptr;
    QTimer folderQuiet_;     // runs from a watched change to the verification
    qint64 firstChangeMs_ = -1; // when the changes waiting for it began
    QTimer settleRetry_;     // verifies again when a file read was too young to trust
    quint64 verifyGeneration_ = 0; // a result of an older generation is dropped
    bool verifyAgain_ = false;   // asked for while one ran
    bool forgetSortOnApply_ = false; // F5: the rows come back in catalogue order
    bool syncOnApply_ = false;   // start-up from the index: the sync waits for the verification
    bool applyingVerified_ = false; // fillDemoList updates in place
    bool showVerifiedPending_ = false; // the catalogue taken, the lists refilled in the next turn
    bool fullReadsPending_ = false;   // the lists refilled, the full reads start in the next turn
    bool busyPointer_ = false;   // F5 or start-up shows the busy pointer until applied

    // Search and duplicates (TForm1Search.cpp).
    std::unique_ptr<search::Searcher> searcher_; // made at the first search, on index_
    std::vector<search::Match> searchMatches_;   // the last search's matches
    std::vector<search::DuplicateGroup> duplicateGroups_; // the last "Find Duplicates"
    QString pseudoFolder_;       // the pseudo-folder the Demo List shows (fillDemoList)
    QString folderBeforeSearch_; // the folder shown when the bar opened (empty: ROOT)
    bool searchWaiting_ = false; // a search waits for the check of the catalogue
    bool duplicatesWaiting_ = false;
    // The catalogue a verified one replaced, freed on a thread of its own (100,000 rows
    // take about a quarter of a second to free).
    std::jthread discardedCatalogue_;
};
