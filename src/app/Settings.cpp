/*
 * Maps the settings file's sections and keys to SettingsValues and back. ReadSettings gives each
 * key a default, so it returns a full set of values even from an empty IniFile. WriteSettings puts
 * the values into the IniFile's text in memory and then saves it with a single UpdateFile().
 * GameDirStored and DemosDirStored answer what the values cannot: whether a folder came from the
 * file or from a default. A key's name must agree between the reading and the writing side, or its
 * value is lost at the next start.
 */
#include "app/Settings.h"

#include "app/IniFile.h"
#include "game/AppPaths.h"

namespace settings {

namespace {

// Section names as they stand in users' files. Changing one makes existing values read as defaults
// and leaves the old section behind in the file.
const QString Directories = QStringLiteral("Directories");
const QString Demos = QStringLiteral("Demos");
const QString Global = QStringLiteral("Global");
const QString VirtualFolders = QStringLiteral("Virtual Folders");
const QString DemoList = QStringLiteral("Demo List");
const QString PlayList = QStringLiteral("Play List");
const QString FastSelector = QStringLiteral("Fast Selector");
const QString VolumeControl = QStringLiteral("Volume Control");
const QString MainWindow = QStringLiteral("MainWindow");
const QString Installation = QStringLiteral("Installation");

constexpr int DefaultViewStyle = 3;

// Column numbers count from 0: column 4 with "_Width" gives "Column4_Width". Reading and writing
// both build their keys here, which keeps them in step.
QString columnKey(int column, const char* what)
{
    return QStringLiteral("Column") + QString::number(column) + QLatin1String(what);
}

ListPaneSettings readListPane(const IniFile& ini, const QString& section, int defaultWidth, int defaultColor,
                              const ListColumnArray& designWidths,
                              const ListColumnArray& defaultOrder)
{
    ListPaneSettings pane;
    pane.width = ini.ReadInteger(section, QStringLiteral("width"), defaultWidth);
    pane.color = ini.ReadInteger(section, QStringLiteral("Color"), defaultColor);
    pane.viewStyle = ini.ReadInteger(section, QStringLiteral("ViewStyle"), DefaultViewStyle);
    // A stored 7 is read as 3, and the next WriteSettings replaces it in the file. Width and
    // colour are taken as they are, without a range check.
    if (pane.viewStyle < 0 || pane.viewStyle > 3)
        pane.viewStyle = DefaultViewStyle;
    for (int i = 0; i < ListColumnCount; ++i) {
        pane.columnWidths[i] = ini.ReadInteger(section, columnKey(i, "_Width"), designWidths[i]);
        const int order = ini.ReadInteger(section, columnKey(i, "_Order"), defaultOrder[i]);
        // An entry out of range falls back to the default for its own position only; the other
        // positions keep their stored columns.
        pane.columnOrder[i] = order >= 0 && order < ListColumnCount ? order : defaultOrder[i];
    }
    return pane;
}

} // namespace

bool ReadNoSplashAtEntry(const QString& settingsFile)
{
    // Reads the file into a temporary object just for this one value. A missing file gives false.
    // ReadSettings takes true for the same missing key, so the two agree only once the key has
    // been stored.
    return IniFile(settingsFile).ReadBool(Global, QStringLiteral("no_splash"), false);
}

SettingsValues ReadSettings(const IniFile& ini, const QString& defaultGameDir, int defaultOuterWidth,
                            int defaultOuterHeight)
{
    SettingsValues v;
    // The game folder has to be read first, because the default demos folder is derived from it.
    v.gameDir = ini.ReadString(Directories, QStringLiteral("q3a_dir"), defaultGameDir);
    v.demosDir = ini.ReadString(Directories, QStringLiteral("demos_dir"), AppPaths::defaultDemosDir(v.gameDir));

    v.windowLeft = ini.ReadInteger(MainWindow, QStringLiteral("left"), MainWindowDefaultLeft);
    v.windowTop = ini.ReadInteger(MainWindow, QStringLiteral("top"), MainWindowDefaultTop);
    // The stored size is the outer one, frame included, so its defaults come from the caller.
    v.windowWidth = ini.ReadInteger(MainWindow, QStringLiteral("width"), defaultOuterWidth);
    v.windowHeight = ini.ReadInteger(MainWindow, QStringLiteral("height"), defaultOuterHeight);

    v.treeWidth = ini.ReadInteger(VirtualFolders, QStringLiteral("width"), 167);
    v.treeVisible = ini.ReadBool(VirtualFolders, QStringLiteral("visible"), true);
    v.treeColor = ini.ReadInteger(VirtualFolders, QStringLiteral("Color"), 0xA4FFFD);
    v.fastSelectorVisible = ini.ReadBool(FastSelector, QStringLiteral("visible"), false);
    v.volumeControlVisible = ini.ReadBool(VolumeControl, QStringLiteral("visible"), false);

    // Colours have blue in the high byte: 0xFFFDE6 is blue FF, green FD, red E6, not the usual RGB
    // order.
    v.demoList = readListPane(ini, DemoList, 357, 0xFFFDE6, DemoListDesignWidths,
                              DemoListColumnOrder);
    v.playList = readListPane(ini, PlayList, 167, 0xFFE6F9, PlayListDesignWidths,
                              PlayListColumnOrder);
    // Visibility is read apart from the pane because ListPaneSettings has no field for it; the
    // Demo List has no such key.
    v.playListVisible = ini.ReadBool(PlayList, QStringLiteral("visible"), true);

    AppOptions& o = v.options;
    o.LoopDemos = ini.ReadBool(Demos, QStringLiteral("loop_demos"), true);
    o.TimeDemos = ini.ReadBool(Demos, QStringLiteral("time_demos"), false);
    o.NoHints = ini.ReadBool(Global, QStringLiteral("no_hints"), false);
    o.NoSplash = ini.ReadBool(Global, QStringLiteral("no_splash"), true);
    o.PlaySounds = ini.ReadBool(Global, QStringLiteral("play_sounds"), true);
    o.PlayMusics = ini.ReadBool(Global, QStringLiteral("play_musics"), true);
    // In this section ViewStyle is a yes or no value for big icons, unlike the 0 to 3 of the same
    // key in the two list sections.
    o.TreeBigIcons = ini.ReadBool(VirtualFolders, QStringLiteral("ViewStyle"), false);

    // An empty kind marks a file without installation data, and WriteSettings then leaves the
    // section alone.
    v.installation.kind = ini.ReadString(Installation, QStringLiteral("kind"), QString());
    v.installation.engine = ini.ReadString(Installation, QStringLiteral("engine"), QString());
    v.installation.home = ini.ReadString(Installation, QStringLiteral("home"), QString());
    return v;
}

// Tests for the key itself, since ReadSettings fills in a default and hides its absence. Ask
// before WriteSettings runs on the same object: that stores the key, and the answer is true from
// then on.
bool GameDirStored(const IniFile& ini)
{
    return ini.ValueExists(Directories, QStringLiteral("q3a_dir"));
}

bool DemosDirStored(const IniFile& ini)
{
    return ini.ValueExists(Directories, QStringLiteral("demos_dir"));
}

// The order of the calls shows in a new file, where a missing key goes after the last key of its
// section and a missing section to the end. In an existing file the values are replaced where they
// stand. The caller's ini is changed in memory, and it keeps the new values even if saving fails.
void WriteSettings(IniFile& ini, const SettingsValues& v)
{
    ini.WriteString(Directories, QStringLiteral("q3a_dir"), v.gameDir);
    ini.WriteString(Directories, QStringLiteral("demos_dir"), v.demosDir);

    ini.WriteBool(Demos, QStringLiteral("loop_demos"), v.options.LoopDemos);
    ini.WriteBool(Demos, QStringLiteral("time_demos"), v.options.TimeDemos);

    ini.WriteBool(Global, QStringLiteral("no_hints"), v.options.NoHints);
    ini.WriteBool(Global, QStringLiteral("no_splash"), v.options.NoSplash);
    ini.WriteBool(Global, QStringLiteral("play_sounds"), v.options.PlaySounds);
    ini.WriteBool(Global, QStringLiteral("play_musics"), v.options.PlayMusics);

    ini.WriteInteger(VirtualFolders, QStringLiteral("Color"), v.treeColor);
    ini.WriteInteger(DemoList, QStringLiteral("Color"), v.demoList.color);
    ini.WriteInteger(DemoList, QStringLiteral("ViewStyle"), v.demoList.viewStyle);
    ini.WriteInteger(PlayList, QStringLiteral("Color"), v.playList.color);
    ini.WriteInteger(PlayList, QStringLiteral("ViewStyle"), v.playList.viewStyle);

    ini.WriteInteger(VirtualFolders, QStringLiteral("width"), v.treeWidth);
    ini.WriteInteger(DemoList, QStringLiteral("width"), v.demoList.width);
    // Key names match without regard to case, so readListPane finds this value under "width".
    ini.WriteInteger(PlayList, QStringLiteral("Width"), v.playList.width);

    ini.WriteBool(VirtualFolders, QStringLiteral("visible"), v.treeVisible);
    ini.WriteBool(PlayList, QStringLiteral("visible"), v.playListVisible);
    ini.WriteBool(VirtualFolders, QStringLiteral("ViewStyle"), v.options.TreeBigIcons);

    ini.WriteBool(FastSelector, QStringLiteral("visible"), v.fastSelectorVisible);
    ini.WriteBool(VolumeControl, QStringLiteral("visible"), v.volumeControlVisible);

    ini.WriteInteger(MainWindow, QStringLiteral("left"), v.windowLeft);
    ini.WriteInteger(MainWindow, QStringLiteral("top"), v.windowTop);
    ini.WriteInteger(MainWindow, QStringLiteral("width"), v.windowWidth);
    ini.WriteInteger(MainWindow, QStringLiteral("height"), v.windowHeight);

    // Widths and orders have separate loops so that a new section lists its widths together and
    // then its orders; one loop would alternate them.
    for (int i = 0; i < ListColumnCount; ++i) {
        ini.WriteInteger(DemoList, columnKey(i, "_Width"), v.demoList.columnWidths[i]);
        ini.WriteInteger(PlayList, columnKey(i, "_Width"), v.playList.columnWidths[i]);
    }
    for (int i = 0; i < ListColumnCount; ++i) {
        ini.WriteInteger(DemoList, columnKey(i, "_Order"), v.demoList.columnOrder[i]);
        ini.WriteInteger(PlayList, columnKey(i, "_Order"), v.playList.columnOrder[i]);
    }

    // Only kind decides: without it, engine and home are not written even if set, and a section
    // already in the file stays as it is. With it, all three are written, so an empty engine or
    // home replaces an older value.
    if (!v.installation.kind.isEmpty()) {
        ini.WriteString(Installation, QStringLiteral("kind"), v.installation.kind);
        ini.WriteString(Installation, QStringLiteral("engine"), v.installation.engine);
        ini.WriteString(Installation, QStringLiteral("home"), v.installation.home);
    }

    // Up to here only memory has changed. An IniFileWriteError from this call passes on to the
    // caller, which has to handle it.
    ini.UpdateFile();
}

} // namespace settings
