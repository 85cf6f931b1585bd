#pragma once
#include "app/AppOptions.h"
#include "catalogue/DemoColumns.h"
#include "game/GameInstallation.h"

#include <QString>

class IniFile;

// One list pane's stored layout (the Demo List or the Play List).
struct ListPaneSettings {
    int width = 0;
    int color = 0;     // 0x00BBGGRR
    int viewStyle = 3; // 0 big icons, 1 small icons, 2 list, 3 details
    ListColumnArray columnWidths{};
    ListColumnArray columnOrder{}; // display position p shows column columnOrder[p]

    bool operator==(const ListPaneSettings&) const = default;
};

// The game installation the program last ran on (section Installation): its kind
// ("folder", "portable", "ioquake3", "openarena"), the program Play starts and the home
// game folder the engine writes into. All empty when the file has no such section (a
// settings file of a single game folder); nothing is written then.
// Everything the settings file holds, as read at start-up and written at exit.
struct SettingsValues {
    QString gameDir;  // Directories/q3a_dir
    QString demosDir; // Directories/demos_dir

    int windowLeft = 0; // MainWindow/left, top, width, height
    int windowTop = 0;
    int windowWidth = 0;
    int windowHeight = 0;

    int treeWidth = 0; // Virtual Folders/width, visible, Color (ViewStyle: options.TreeBigIcons)
    bool treeVisible = true;
    int treeColor = 0;

    bool fastSelectorVisible = false;  // Fast Selector/visible
    bool volumeControlVisible = false; // Volume Control/visible

    ListPaneSettings demoList; // Demo List/...
    ListPaneSettings playList; // Play List/...
    bool playListVisible = true;

    AppOptions options; // Demos/..., Global/..., Virtual Folders/ViewStyle

    InstallationSettings installation; // Installation/... (written last, only when kind is set)

    bool operator==(const SettingsValues&) const = default;
};

namespace settings {

constexpr int MainWindowDefaultLeft = 453;
constexpr int MainWindowDefaultTop = 234;
// The design client area; the outer size around it is the caller's (it knows the frame).
constexpr int MainWindowClientWidth = 695;
constexpr int MainWindowClientHeight = 438;

// Global/no_splash as the program entry reads it, before any window: default false.
bool ReadNoSplashAtEntry(const QString& settingsFile);

// Every key with its default; a value of the wrong form, a view style outside 0..3 or a
// column order entry outside 0..17 reads as the default. Paths use '/'.
SettingsValues ReadSettings(const IniFile& ini, const QString& defaultGameDir, int defaultOuterWidth,
                            int defaultOuterHeight);

// Whether the file names a game folder (Directories/q3a_dir): without one, start-up looks
// for an installed game before it asks for a folder.
bool GameDirStored(const IniFile& ini);
// Whether the file names a demos folder (Directories/demos_dir): without one, the demos
// folder is the installation's home demos folder.
bool DemosDirStored(const IniFile& ini);

// Writes every key in the exit order, then replaces the file on disk atomically.
// Throws IniFileWriteError (naming the file) when it cannot be written; the file on
// disk is then unchanged.
void WriteSettings(IniFile& ini, const SettingsValues& values);

} // namespace settings
