#pragma once
#include "app/AppOptions.h"
#include "app/AppPaths.h"
#include "app/Settings.h"

#include <QMainWindow>
#include <QStringList>

#include <array>
#include <memory>

class QAction;
class QLabel;
class QMenu;
class QSlider;
class QLineEdit;
class QSplitter;
class QSplitterHandle;
class QToolButton;
class QTreeWidget;
class QTreeView;
class IniFile;
class ToolWindow;

// The three panels of the main window's status bar: panel 0 belongs to the Virtual
// Folders, 1 to the Demo List, 2 to the Play List (it takes the width the others leave).
class StatusPanels : public QWidget {
public:
    explicit StatusPanels(QWidget* parent = nullptr);
    void setText(int panel, const QString& text);
    QString text(int panel) const;
    void setWidth(int panel, int width);
    int width(int panel) const;

private:
    std::array<QLabel*, 3> panels_{};
};

// The main window: Virtual Folders on the left, the Demo List in the middle, the Play
// List on the right, a tool bar row on top and the status bar at the bottom. Its
// creation (FormCreate) runs the start-up sequence, FormDestroy the shutdown.
class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // The start-up sequence. appDir is the program's directory; it holds the settings.
    void FormCreate(const QString& appDir);
    // The shutdown: removes the font and writes the settings.
    void FormDestroy();

    // True when start-up asked for the program to end (no game found).
    bool terminateRequested() const { return terminateRequested_; }

    AppPaths Paths;
    AppOptions Options;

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
    QTreeWidget* TreeView1 = nullptr;
    QTreeView* ListView1 = nullptr;
    QTreeView* ListView2 = nullptr;
    StatusPanels* StatusBar1 = nullptr;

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
    QAction* SetDemoDirectory1 = nullptr;
    QAction* Q3ARemoteControl1 = nullptr;
    QAction* Readme1 = nullptr;
    QAction* About1 = nullptr;

    // The left splitter sits right of the tree, the right one left of the Play List;
    // their left edges in client coordinates (the layout rules are written in them).
    int leftSplitterX() const;
    int rightSplitterX() const;
    bool virtualFoldersShown() const;
    bool playListShown() const;

    // Places the window in the middle of the desktop (done when it is first shown).
    void centreOnDesktop();

    // Background colour of a pane (the tree, the Demo List or the Play List).
    static void setPaneColor(QWidget* pane, const QColor& color);
    static QColor paneColor(const QWidget* pane);

    // Option menu commands: each flips its option and its check mark.
    void Loopdemos1Click();
    void HardwareStressTest1Click();
    void NoHints1Click();
    void NoSplashScreen1Click();
    void PlayModelSound1Click();
    void PlayMapMusic1Click();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // Start-up steps 3 to 10: directories, window bounds, panes, colours, options.
    void readSettings();
    // Start-up step 26: column widths and orders of both lists.
    void applyListColumns();
    // The state of the controls, as written at exit.
    SettingsValues currentSettings() const;
    void showOptionChecks();
    void buildLayout();
    void buildMenus();
    void applyHints();
    bool checkGameProgram();
    void installFont();

    bool terminateRequested_ = false;
    int fontId_ = -1;
    int lastPlayListWidth_ = 167;
    std::unique_ptr<IniFile> settings_;
    SettingsValues stored_; // as read at start-up; the parts no control holds are written back
};
