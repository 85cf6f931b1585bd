/*
 * Tests how settings::ReadSettings turns an INI file into SettingsValues and how
 * settings::WriteSettings puts them back. Most tests use the SettingsFile fixture: write stores
 * raw text, read parses it afresh, and the result is compared with expectedDefaults,
 * everythingChanged or single fields. What lands on disk is checked as bytes or through sectionsOf
 * and keysOf. WriteSettings saves the file itself, so the tests read the disk right after it
 * without calling UpdateFile.
 */
#include "app/Settings.h"

#include "app/IniFile.h"
#include "app/TestFiles.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using testfiles::readBytes;
using testfiles::writeBytes;

namespace {

// Handed to ReadSettings as the fallbacks for the game directory and the window size, and expected
// back by expectedDefaults when the file does not hold them.
const QString GameDir = QStringLiteral("/usr/local/games/Quake III Arena");
constexpr int OuterWidth = 703;
constexpr int OuterHeight = 484;

// Builds a new IniFile on each call, so the values show what is on disk at that moment and not
// edits held by another object.
SettingsValues readFrom(const QString& path)
{
    return settings::ReadSettings(IniFile(path), GameDir, OuterWidth, OuterHeight);
}

// gtest creates a new fixture object for each test, so each starts with an empty directory of its
// own, which QTemporaryDir removes at the end.
class SettingsFile : public ::testing::Test {
protected:
    // Only a name: the file does not exist until write or WriteSettings creates it.
    QString path() const { return m_dir.filePath(QStringLiteral("Reelcaster.ini")); }
    SettingsValues read() const { return readFrom(path()); }
    void write(const QByteArray& text) const { writeBytes(path(), text); }

    QTemporaryDir m_dir;
};

// The table of defaults, as a user sees them on a first start.
SettingsValues expectedDefaults()
{
    SettingsValues v;
    v.gameDir = GameDir;
    // Not a separate constant but derived from the game directory, as
    // DemosDirDefaultsBelowTheStoredGameDir shows for a stored one.
    v.demosDir = GameDir + QStringLiteral("/baseq3/demos");
    v.windowLeft = 453;
    v.windowTop = 234;
    v.windowWidth = OuterWidth;
    v.windowHeight = OuterHeight;
    v.treeWidth = 167;
    v.treeVisible = true;
    // The colours here are the decimal forms of hexadecimal values used in the tests: 10813437 is
    // $A4FFFD, and 16770809 in the play list is $FFE6F9.
    v.treeColor = 10813437;
    v.fastSelectorVisible = false;
    v.volumeControlVisible = false;
    v.demoList.width = 357;
    v.demoList.color = 16776678;
    v.demoList.viewStyle = 3;
    // Indexed by column number, with 0 for a hidden column: 0, 1, 2 and 8 are shown.
    v.demoList.columnWidths = {150, 70, 70, 0, 0, 0, 0, 0, 100, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // Holds column numbers by position, hidden ones first, so the row ends with the four shown
    // columns 0, 1, 2 and 8. In the play list only 0 and 8 are shown and stand last.
    v.demoList.columnOrder = {4, 5, 6, 7, 3, 9, 10, 11, 12, 13, 14, 15, 16, 17, 0, 1, 2, 8};
    v.playList.width = 167;
    v.playList.color = 16770809;
    v.playList.viewStyle = 3;
    v.playList.columnWidths = {150, 0, 0, 0, 0, 0, 0, 0, 100, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    v.playList.columnOrder = {1, 2, 4, 5, 6, 7, 3, 9, 10, 11, 12, 13, 14, 15, 16, 17, 0, 8};
    v.playListVisible = true;
    v.options.LoopDemos = true;
    v.options.TimeDemos = false;
    v.options.NoHints = false;
    v.options.NoSplash = true;
    v.options.PlaySounds = true;
    v.options.PlayMusics = true;
    v.options.TreeBigIcons = false;
    return v;
}

// Every field changed from its default.
SettingsValues everythingChanged()
{
    // A field added to SettingsValues needs a value here that differs from its default. Otherwise
    // EveryValueSurvivesAWriteAndARead would pass even if that field were not written.
    SettingsValues v;
    v.gameDir = QStringLiteral(u"/opt/Qu\u00E4ke 3");
    v.demosDir = QStringLiteral("/home/me/my demos");
    v.windowLeft = -20;
    v.windowTop = 7;
    v.windowWidth = 1000;
    v.windowHeight = 600;
    v.treeWidth = 90;
    v.treeVisible = false;
    v.treeColor = 0x123456;
    v.fastSelectorVisible = true;
    v.volumeControlVisible = true;
    // These lists are filled by position, so they depend on the order in which the members are
    // declared. The empty braces zero the arrays until the loop fills them.
    v.demoList = {400, 0xABCDEF, 1, {}, {}};
    v.playList = {210, 0x000001, 0, {}, {}};
    // Both orders stay permutations of 0 to 17, one reversed and one rotated by five (index 13
    // gives 0), because a number out of range would read as the default. No entry equals the
    // default at the same index, in the orders or in the widths.
    for (int i = 0; i < ListColumnCount; ++i) {
        v.demoList.columnWidths[i] = 10 + i;
        v.playList.columnWidths[i] = 40 + i;
        v.demoList.columnOrder[i] = 17 - i;
        v.playList.columnOrder[i] = (i + 5) % 18;
    }
    v.playListVisible = false;
    // Each flag is the opposite of the one in expectedDefaults, again by position.
    v.options = {false, true, true, false, false, false, true};
    return v;
}

QStringList sectionsOf(const QByteArray& bytes)
{
    QStringList sections;
    for (const QByteArray& line : bytes.split('\n')) {
        // Takes the text between '[' and the first ']', which also drops the CR that split leaves
        // at the end of the line: "[Demos]\r" gives "Demos".
        if (line.startsWith('['))
            sections << QString::fromUtf8(line.mid(1, line.indexOf(']') - 1));
    }
    return sections;
}

// The key names of one section, in file order.
QStringList keysOf(const QByteArray& bytes, const QString& section)
{
    QStringList keys;
    bool inside = false;
    for (const QByteArray& line : bytes.split('\n')) {
        // The comparison respects case and includes the ']', so the section must be spelled as in
        // the file, and a name that merely begins the same way does not match.
        if (line.startsWith('['))
            inside = line.startsWith('[' + section.toUtf8() + ']');
        else if (inside && line.contains('='))
            keys << QString::fromUtf8(line.left(line.indexOf('=')));
    }
    return keys;
}

// Gives the keys by column number: for "Width" they run from Column0_Width to Column17_Width.
QStringList columnKeys(const char* what)
{
    QStringList keys;
    for (int i = 0; i < ListColumnCount; ++i)
        keys << QStringLiteral("Column%1_%2").arg(i).arg(QLatin1String(what));
    return keys;
}

TEST_F(SettingsFile, EmptyOrMissingFileGivesEveryDefault)
{
    // Nothing has been written yet, so this first read meets a path without a file.
    EXPECT_EQ(read(), expectedDefaults()) << "missing file";
    write("");
    EXPECT_EQ(read(), expectedDefaults()) << "empty file";
    // False although expectedDefaults has NoSplash true: this function has a default of its own,
    // see NoSplashDefaultDiffersAtEntry.
    EXPECT_FALSE(settings::ReadNoSplashAtEntry(path()));
}

TEST(DemoColumns, OrdersArePermutationsShowingTheWideColumnsLast)
{
    const struct {
        const char* list;
        ListColumnArray widths, order;
    } lists[] = {{"Demo List", DemoListDesignWidths, DemoListColumnOrder},
                 {"Play List", PlayListDesignWidths, PlayListColumnOrder}};
    for (const auto& l : lists) {
        SCOPED_TRACE(l.list);
        // Sorts a copy, because the check below needs the original order. A permutation sorts to
        // 0, 1, 2 and so on, while a column listed twice or left out breaks the row.
        ListColumnArray sorted = l.order;
        std::sort(sorted.begin(), sorted.end());
        for (int i = 0; i < ListColumnCount; ++i)
            EXPECT_EQ(sorted[i], i);
        // Hidden (width 0) columns first, then the shown ones.
        const auto firstShown = std::find_if(l.order.begin(), l.order.end(), [&](int c) { return l.widths[c] > 0; });
        // From the first shown column to the end there must be no hidden one. With the orders in
        // expectedDefaults, that stretch is 0, 1, 2, 8 for the demo list and 0, 8 for the play
        // list.
        EXPECT_TRUE(std::all_of(firstShown, l.order.end(), [&](int c) { return l.widths[c] > 0; }));
    }
}

TEST_F(SettingsFile, DemosDirDefaultsBelowTheStoredGameDir)
{
    // Only the game directory is stored, with other capitals and blanks around it. The demos
    // directory must follow this path and not the GameDir passed in.
    write("[directories]\nQ3A_DIR = /games/q3 \n");
    const SettingsValues v = read();
    EXPECT_EQ(v.gameDir, QStringLiteral("/games/q3"));
    EXPECT_EQ(v.demosDir, QStringLiteral("/games/q3/baseq3/demos"));
}

TEST_F(SettingsFile, HexadecimalColoursAreWrittenBackInDecimal)
{
    write("[Virtual Folders]\nColor=0xA4FFFD\n[Demo List]\nColor=$A4FFFD\n[Play List]\nColor = $ffe6f9\n");
    SettingsValues v = read();
    EXPECT_EQ(v.treeColor, 10813437);
    EXPECT_EQ(v.demoList.color, 10813437);
    EXPECT_EQ(v.playList.color, 16770809);

    // Opened on the existing file, so the hexadecimal texts are replaced where they stand.
    IniFile ini(path());
    settings::WriteSettings(ini, v);
    const QByteArray bytes = readBytes(path());
    // Two matches, since the virtual folders and the demo list both store this colour under the
    // key Color.
    EXPECT_EQ(bytes.count("Color=10813437\r\n"), 2);
    EXPECT_EQ(bytes.count("Color=16770809\r\n"), 1);
    EXPECT_FALSE(bytes.contains("0x") || bytes.contains("$"));
    EXPECT_EQ(read(), v);
}

TEST_F(SettingsFile, PlayListWidthInCapitalsIsTheWidth)
{
    write("[PLAY LIST]\nWIDTH=250\n");
    SettingsValues v = read();
    EXPECT_EQ(v.playList.width, 250);

    v.playList.width = 260;
    IniFile ini(path());
    settings::WriteSettings(ini, v);
    // The header keeps the capitals it had in the file, and keysOf compares case, so the section
    // is asked for in capitals.
    const QStringList keys = keysOf(readBytes(path()), QStringLiteral("PLAY LIST"));
    // Exactly one match proves that WIDTH was respelled and not joined by a second key. The
    // anchors keep Column0_Width and its like out of the result.
    EXPECT_EQ(keys.filter(QRegularExpression(QStringLiteral("^width$"), QRegularExpression::CaseInsensitiveOption)),
              QStringList{QStringLiteral("Width")});
    EXPECT_EQ(read().playList.width, 260);
}

TEST_F(SettingsFile, UnknownSectionsKeysAndCommentsSurviveAWrite)
{
    write("; my settings\n[Plugins]\nfoo=bar\n\n[Global]\n; keep hints off\nno_hints=1\nmystery=42\n");
    IniFile ini(path());
    // Reads and writes through the same object, so the values stored are those of the file plus
    // defaults for whatever it lacks.
    settings::WriteSettings(ini, settings::ReadSettings(ini, GameDir, OuterWidth, OuterHeight));
    const QByteArray bytes = readBytes(path());
    // no_hints and mystery keep their places, and the missing no_splash is added after the last
    // key with its default 1.
    EXPECT_TRUE(bytes.startsWith("; my settings\r\n[Plugins]\r\nfoo=bar\r\n\r\n[Global]\r\n"
                                 "; keep hints off\r\nno_hints=1\r\nmystery=42\r\nno_splash=1\r\n"))
        << bytes.left(200).toStdString();
    // Sections already in the file keep their order, and the new ones follow, beginning with
    // Directories.
    EXPECT_EQ(sectionsOf(bytes).mid(0, 3),
              (QStringList{QStringLiteral("Plugins"), QStringLiteral("Global"), QStringLiteral("Directories")}));
}

// A value of the wrong form, or out of range, reads as that key's default.
struct WrongFormCase {
    const char* section;
    const char* key;
    const char* value;
    // Picks the field to compare as an int; truth values are cast, so 1 stands for true.
    std::function<int(const SettingsValues&)> field;
    int expected;
};

TEST_F(SettingsFile, ValuesOfTheWrongFormReadAsDefaults)
{
    // View styles 4 and -1 fall back to 3 while 0 is taken, and column orders 18 and -1 fall back
    // while $11, which is 17, is taken. That 17 is accepted although the default order already has
    // 17 at index 13, so a duplicate does not make a value wrong. A truth value counts as true for
    // any number but 0, hence -1 gives 1.
    const WrongFormCase cases[] = {
        {"MainWindow", "left", "abc", [](const SettingsValues& v) { return v.windowLeft; }, 453},
        {"MainWindow", "height", "", [](const SettingsValues& v) { return v.windowHeight; }, OuterHeight},
        {"Virtual Folders", "Color", "#A4FFFD", [](const SettingsValues& v) { return v.treeColor; }, 10813437},
        {"Virtual Folders", "visible", "no", [](const SettingsValues& v) { return int(v.treeVisible); }, 1},
        {"Demo List", "ViewStyle", "4", [](const SettingsValues& v) { return v.demoList.viewStyle; }, 3},
        {"Play List", "ViewStyle", "-1", [](const SettingsValues& v) { return v.playList.viewStyle; }, 3},
        {"Demo List", "Column3_Order", "18", [](const SettingsValues& v) { return v.demoList.columnOrder[3]; }, 7},
        {"Play List", "Column0_Order", "-1", [](const SettingsValues& v) { return v.playList.columnOrder[0]; }, 1},
        {"Play List", "Column8_Width", "wide", [](const SettingsValues& v) { return v.playList.columnWidths[8]; }, 100},
        {"Demos", "loop_demos", "off", [](const SettingsValues& v) { return int(v.options.LoopDemos); }, 1},
        {"Global", "no_splash", "yes", [](const SettingsValues& v) { return int(v.options.NoSplash); }, 1},
        // In range: taken as they are.
        {"Demo List", "ViewStyle", "0", [](const SettingsValues& v) { return v.demoList.viewStyle; }, 0},
        {"Demo List", "Column17_Order", "$11", [](const SettingsValues& v) { return v.demoList.columnOrder[17]; }, 17},
        {"Global", "no_splash", "0", [](const SettingsValues& v) { return int(v.options.NoSplash); }, 0},
        {"Fast Selector", "visible", "-1", [](const SettingsValues& v) { return int(v.fastSelectorVisible); }, 1},
    };
    for (const WrongFormCase& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key + "=" + c.value);
        // The file holds nothing but the one key, so an expected default can only come from the
        // refusal of this value.
        write(QByteArray("[") + c.section + "]\n" + c.key + "=" + c.value + "\n");
        EXPECT_EQ(c.field(read()), c.expected);
    }
}

TEST_F(SettingsFile, NoSplashDefaultDiffersAtEntry)
{
    // The two readers agree whenever the file holds a number. Without a usable value,
    // ReadNoSplashAtEntry gives false and ReadSettings gives true, and "maybe" counts as no value.
    const struct {
        QByteArray text;
        bool atEntry;
        bool atStartUp;
    } cases[] = {
        {"", false, true},
        {"[Global]\nno_splash=1\n", true, true},
        {"[global]\nNO_SPLASH=0\n", false, false},
        {"[Global]\nno_splash=maybe\n", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        write(c.text);
        EXPECT_EQ(settings::ReadNoSplashAtEntry(path()), c.atEntry);
        EXPECT_EQ(read().options.NoSplash, c.atStartUp);
    }
}

TEST_F(SettingsFile, FileWrittenFromScratchHasTheExitOrder)
{
    IniFile ini(path());
    settings::WriteSettings(ini, expectedDefaults());
    const QByteArray bytes = readBytes(path());

    // With no file to start from, this is the order in which WriteSettings first touches each
    // section, since new sections are added at the end.
    EXPECT_EQ(sectionsOf(bytes),
              (QStringList{"Directories", "Demos", "Global", "Virtual Folders", "Demo List", "Play List",
                           "Fast Selector", "Volume Control", "MainWindow"}));
    // The lists are compared with regard to case and order, so "width" in the demo list and
    // "Width" in the play list are two distinct spellings that must stay as they are.
    const struct {
        QString section;
        QStringList keys;
    } sections[] = {
        {"Directories", {"q3a_dir", "demos_dir"}},
        {"Demos", {"loop_demos", "time_demos"}},
        {"Global", {"no_hints", "no_splash", "play_sounds", "play_musics"}},
        {"Virtual Folders", {"Color", "width", "visible", "ViewStyle"}},
        {"Demo List", QStringList{"Color", "ViewStyle", "width"} + columnKeys("Width") + columnKeys("Order")},
        {"Play List", QStringList{"Color", "ViewStyle", "Width", "visible"} + columnKeys("Width") + columnKeys("Order")},
        {"Fast Selector", {"visible"}},
        {"Volume Control", {"visible"}},
        {"MainWindow", {"left", "top", "width", "height"}},
    };
    for (const auto& s : sections)
        EXPECT_EQ(keysOf(bytes, s.section), s.keys) << s.section.toStdString();

    EXPECT_TRUE(bytes.startsWith("[Directories]\r\nq3a_dir=/usr/local/games/Quake III Arena\r\n"
                                 "demos_dir=/usr/local/games/Quake III Arena/baseq3/demos\r\n\r\n[Demos]\r\n"
                                 "loop_demos=1\r\ntime_demos=0\r\n"));
    EXPECT_TRUE(bytes.endsWith("\r\n"));
    EXPECT_EQ(bytes.count("\n"), bytes.count("\r\n")) << "CR LF line ends only";
    EXPECT_EQ(read(), expectedDefaults());
}

TEST_F(SettingsFile, EveryValueSurvivesAWriteAndARead)
{
    const SettingsValues changed = everythingChanged();
    {
        // The block ends the writer's life before the file is read again, so the comparison rests
        // on the disk alone.
        IniFile ini(path());
        settings::WriteSettings(ini, changed);
    }
    EXPECT_EQ(read(), changed);

    // Writing over an existing file replaces values where they stand: nothing doubles.
    const QByteArray first = readBytes(path());
    IniFile again(path());
    settings::WriteSettings(again, changed);
    // Equal bytes rule out doubled keys, and also extra blank lines or a changed order.
    EXPECT_EQ(readBytes(path()), first);
}

TEST_F(SettingsFile, LongDirectoryIsCutOnRead)
{
    // The slash counts towards the limit, so the 2047 characters that remain are the slash and
    // 2046 times 'd'.
    const QByteArray longDir = '/' + QByteArray(3000, 'd');
    write("[Directories]\r\nq3a_dir=" + longDir + "\r\n");
    const SettingsValues v = read();
    EXPECT_EQ(v.gameDir, QString::fromLatin1(longDir.left(2047)));
    // Built from the directory after its cut and not cut again: 2047 characters plus the 13 of
    // "/baseq3/demos" make 2060.
    EXPECT_EQ(v.demosDir, QString::fromLatin1(longDir.left(2047)) + QStringLiteral("/baseq3/demos"));
}

TEST(SettingsWrite, FailureNamesTheFileAndKeepsTheOldOne)
{
    QTemporaryDir tmp;
    const QString path = testfiles::unreplaceableFileName(QDir(tmp.path()));
    const QByteArray old = "[Global]\r\nno_hints=0\r\n; mine\r\n";
    writeBytes(path, old);

    IniFile ini(path);
    SettingsValues v = settings::ReadSettings(ini, GameDir, OuterWidth, OuterHeight);
    // Differs from the stored no_hints=0, so a write that reached the file would be seen in the
    // final comparison.
    v.options.NoHints = true;
    try {
        settings::WriteSettings(ini, v);
        // FAIL leaves the test at once, so the comparison of the old bytes runs only if the error
        // was raised.
        FAIL() << "no error raised";
    } catch (const std::runtime_error& e) {
        // The error of the save reaches the caller of WriteSettings with its text unchanged,
        // naming the full path.
        EXPECT_EQ(QString::fromStdString(e.what()), QStringLiteral("Unable to write to ") + path);
    }
    EXPECT_EQ(readBytes(path), old);
}

} // namespace
