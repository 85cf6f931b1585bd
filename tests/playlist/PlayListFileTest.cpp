// Play-list files read back against the catalogue, the save guard and the totals text.
#include "GameFolder.h"

#include "catalogue/Catalogue.h"
#include "catalogue/CatalogueBuilder.h"
#include "playlist/PlayLinks.h"
#include "playlist/PlayListFile.h"
#include "playlist/PlayListScript.h"
#include "support/MemoryLimit.h"

#include <QFile>
#include <gtest/gtest.h>

using testsupport::GameFolder;
using testsupport::row;

namespace {

QStringList keysOf(const std::vector<DemoEntry>& entries, const QString& demos)
{
    QStringList keys;
    for (const DemoEntry& e : entries)
        keys << KeyOfRow(e, demos);
    return keys;
}

void writeText(const QString& path, const QByteArray& text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// A real catalogue: demos on disk (plain, with blanks, in sub-folders) and in two paks, one
// demo present in both.
class PlayListFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        game.demo(QStringLiteral("baseq3/demos/final.dm3"), testsupport::smallDemo("q3dm6", 3000));
        game.demo(QStringLiteral("baseq3/demos/ctf/q3ctf1 finals.dm3"), testsupport::smallDemo("q3ctf1", 6000));
        game.demo(QStringLiteral("baseq3/demos/team/final.dm3"), testsupport::smallDemo("q3dm9", 9000));
        game.pak(QStringLiteral("pak1.pk3"), {{"demos/shared.dm3", testsupport::smallDemo("q3dm1")},
                                              {"demos/sub/deep.dm3", testsupport::smallDemo("q3dm2")}});
        game.pak(QStringLiteral("pak2.pk3"), {{"demos/shared.dm3", testsupport::smallDemo("q3dm3")}});
        BuildCatalogue(catalogue, game.demos(), game.base());
        ASSERT_EQ(catalogue.size(), 6);
    }
    const DemoEntry& byKey(const QString& key)
    {
        for (int i = 0; i < catalogue.size(); ++i)
            if (KeyOfRow(catalogue.at(i), game.demos()) == key)
                return catalogue.at(i);
        ADD_FAILURE() << "no row " << key.toStdString();
        return catalogue.at(0);
    }
    GameFolder game;
    Catalogue catalogue;
};

TEST_F(PlayListFileTest, SavedListsLoadBackInTheirOrder)
{
    // The two paks are walked in the file system's order: the catalogue's first "shared"
    // row may be either pak's.
    QString firstShared, secondShared;
    for (int i = 0; i < catalogue.size(); ++i)
        if (catalogue.at(i).Caption == QLatin1String("shared"))
            (firstShared.isEmpty() ? firstShared : secondShared) = KeyOfRow(catalogue.at(i), game.demos());
    ASSERT_FALSE(secondShared.isEmpty());
    const QStringList keys{QStringLiteral("team\\final"), secondShared, QStringLiteral("ctf\\q3ctf1 finals"),
                           QStringLiteral("final"), QStringLiteral("pak1.pk3_deep"), QStringLiteral("team\\final")};
    std::vector<DemoEntry> list;
    for (const QString& key : keys)
        list.push_back(byKey(key));
    const QString path = game.base() + QStringLiteral("/mylist.cfg");
    WritePlayList(path, list, ScriptOptions{}, game.demos());
    // The pak demo stored as demos\sub\deep.dm3 is named by its path below demos, as the game
    // finds it in the pak.
    EXPECT_TRUE(testsupport::scriptLines(path)[64].startsWith(QLatin1String("set d5 \"demo sub/deep; set actualdemo echo Demo #^25^7 of ^26^7: ^3deep;")));

    const auto loaded = ReadPlayList(path, catalogue, game.demos());
    ASSERT_TRUE(loaded);
    // A pak demo present in two paks is named by its caption: the first row in catalogue
    // order comes back.
    QStringList expected = keys;
    expected[1] = firstShared;
    EXPECT_EQ(keysOf(*loaded, game.demos()), expected);
    // Whole rows come back: texts and icon.
    EXPECT_EQ((*loaded)[0].Columns, byKey(QStringLiteral("team\\final")).Columns);
    EXPECT_EQ((*loaded)[4].ImageIndex, IconPakDemo);
    EXPECT_EQ(PlayListTotals(*loaded), PlayListTotals(list));

    // Demos no longer in the catalogue are left out.
    Catalogue fewer;
    ASSERT_TRUE(QFile::remove(game.demos() + QStringLiteral("/team/final.dm3")));
    BuildCatalogue(fewer, game.demos(), game.base());
    const auto partial = ReadPlayList(path, fewer, game.demos());
    ASSERT_TRUE(partial);
    EXPECT_EQ(keysOf(*partial, game.demos()),
              (QStringList{firstShared, QStringLiteral("ctf\\q3ctf1 finals"), QStringLiteral("final"),
                           QStringLiteral("pak1.pk3_deep")}));
}

TEST_F(PlayListFileTest, FilesThatAreNotListsAndListsWithoutEntries)
{
    const QByteArray header = "// Reelcaster Play List, Version 1.2\r\n";
    QByteArray sixtyOne = header;
    for (int i = 1; i < 61; ++i)
        sixtyOne += "set d1 \"demo final; x\"\r\n"; // entry-like, but no line is an entry line
    QByteArray oneEntry = sixtyOne;
    oneEntry += "vstr d1\r\n";
    QByteArray lfOnly = oneEntry;
    lfOnly.replace("\r\n", "\n");
    struct Case {
        const char* name;
        QByteArray text;
        int entries; // -1: not a play list
    } cases[] = {
        {"empty", QByteArray(), -1},
        {"other header", "// my config\r\nbind x quit\r\n", -1},
        {"header on line 1", "\r\n" + header, -1},
        {"header only", header, 0},
        {"61 lines", sixtyOne, 0},
        {"62 lines", oneEntry, 1},
        {"line feeds only", lfOnly, 1},
        {"header without line end", QByteArray("x Reelcaster Play List"), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = game.base() + QStringLiteral("/list.cfg");
        writeText(path, c.text);
        const auto loaded = ReadPlayList(path, catalogue, game.demos());
        if (c.entries < 0) {
            EXPECT_FALSE(loaded);
        } else {
            ASSERT_TRUE(loaded);
            EXPECT_EQ(int(loaded->size()), c.entries);
            if (c.entries == 1) {
                EXPECT_EQ(KeyOfRow(loaded->front(), game.demos()), QStringLiteral("final"));
            }
        }
    }
    EXPECT_FALSE(ReadPlayList(game.base() + QStringLiteral("/missing.cfg"), catalogue, game.demos()));
    EXPECT_FALSE(ReadPlayList(game.base(), catalogue, game.demos())) << "a folder";
}

// A hand-edited entry line: the name runs from five characters after the first "demo" to
// the line's first ';' and must equal a row's play path exactly.
TEST_F(PlayListFileTest, EntryLinesMatchPlayPathsExactly)
{
    QByteArray text = "// Reelcaster Play List, Version 1.2\r\n";
    for (int i = 1; i < 60; ++i)
        text += "//\r\n";
    const char* entries[] = {
        "set d1 \"demo ctf/q3ctf1 finals; x\"", // the real name: not its play path
        "set d2 \"demo FINAL; x\"",             // letter case counts
        "set d3 \"demo deep; x\"",             // the name lists gave demos\sub\deep.dm3 before
        "set d4 \"demo sub/deep; x\"",
        "set d5 \"demo Sub/deep; x\"",
        "echo; demo final",                     // ';' before the name
        "set d5 \"demo final\"",                // no ';'
        "set d6 \"demo team/final;\"",
    };
    for (const char* line : entries)
        text += QByteArray(line) + "\r\n";
    text += "vstr d1\r\n";
    const QString path = game.base() + QStringLiteral("/edited.cfg");
    writeText(path, text);
    const auto loaded = ReadPlayList(path, catalogue, game.demos());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(keysOf(*loaded, game.demos()),
              (QStringList{QStringLiteral("pak1.pk3_deep"), QStringLiteral("pak1.pk3_deep"), QStringLiteral("team\\final")}));
}

// Names of any length, as a hand-edited or damaged list may hold them. A pak demo deep in
// its pak's folders is named by its path up to the longest plain path, by its link beyond;
// a name of 200,000 '/' ending in a pak demo's caption, or one of 100,000 folders, names
// nothing, and loading it takes memory in proportion to the file (the list is read under
// a ceiling of 256 MB: looking at every part of such a name after a '/' separately would
// take 40 GB), and the entries after it load as usual.
TEST_F(PlayListFileTest, LongNamesTakeMemoryInProportionToTheList)
{
    const QString nearFolders = QStringLiteral("d/").repeated(95); // "d/.../near": 194 characters
    const QString farFolders = QStringLiteral("d/").repeated(100); // "d/.../far": 203 characters
    game.pak(QStringLiteral("deep.pk3"),
             {{("demos/" + nearFolders + "near.dm3").toStdString(), testsupport::smallDemo("q3dm4")},
              {("demos/" + farFolders + "far.dm3").toStdString(), testsupport::smallDemo("q3dm5")}});
    Catalogue withDeep;
    BuildCatalogue(withDeep, game.demos(), game.base());
    QString farLink;
    for (int i = 0; i < withDeep.size(); ++i)
        if (withDeep.at(i).Caption == QLatin1String("far"))
            farLink = playlinks::PlayLinkPath(withDeep.at(i));
    ASSERT_FALSE(farLink.isEmpty());

    QByteArray text = "// Reelcaster Play List, Version 1.2\r\n";
    for (int i = 1; i < 60; ++i)
        text += "//\r\n";
    const QByteArray entries[] = {
        "set d1 \"demo " + QByteArray(200000, '/') + "deep; x\"",
        "set d2 \"demo " + QByteArray("x/").repeated(100000) + "sub/deep; x\"",
        "set d3 \"demo " + (nearFolders + QStringLiteral("near")).toUtf8() + "; x\"",
        "set d4 \"demo " + farLink.toUtf8() + "; x\"",
        "set d5 \"demo final; x\"",
        "set d6 \"demo sub/deep; x\"",
    };
    for (const QByteArray& line : entries)
        text += line + "\r\n";
    text += "vstr d1\r\n";
    const QString path = game.base() + QStringLiteral("/long.cfg");
    writeText(path, text);

    std::optional<std::vector<DemoEntry>> loaded;
    {
        testsupport::AddressSpaceLimit limit(256u << 20);
        if (!limit.active())
            GTEST_SKIP() << "no address-space limit can be set here (a build with AddressSanitizer)";
        EXPECT_NO_THROW(loaded = ReadPlayList(path, withDeep, game.demos()));
    }
    ASSERT_TRUE(loaded);
    EXPECT_EQ(keysOf(*loaded, game.demos()),
              (QStringList{QStringLiteral("deep.pk3_near"), QStringLiteral("deep.pk3_far"), QStringLiteral("final"),
                           QStringLiteral("pak1.pk3_deep")}));
}

TEST(PlayListGuard, RefusesTheGamesOwnFilesByExactName)
{
    const struct {
        const char* path;
        bool refused;
    } cases[] = {
        {"autoexec.cfg", true},
        {"/games/q3/baseq3/autoexec.cfg", true},
        {"/anywhere/else/q3config.cfg", true},
        {"/games/q3/baseq3/AUTOEXEC.CFG", false},
        {"/games/q3/baseq3/Q3Config.cfg", false},
        {"/games/q3/baseq3/myautoexec.cfg", false},
        {"/games/q3/baseq3/autoexec.cfg.bak", false},
        {"/games/autoexec.cfg/demos.cfg", false},
        {"/games/q3/baseq3/demos.cfg", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsSystemFileName(QString::fromLatin1(c.path)), c.refused) << c.path;
}

TEST(PlayListTotals, CountsEntriesAndSumsTheirLengths)
{
    const QString d = QStringLiteral("/q3/baseq3/demos");
    EXPECT_EQ(PlayListTotals({}), QStringLiteral("0 Items. Total Length: 00:00:00"));
    EXPECT_EQ(PlayListTotals({row("a", d, "00:01:00"), row("b", d, "00:03:10"), row("c", d, "00:00:00")}),
              QStringLiteral("3 Items. Total Length: 00:04:10"));
    EXPECT_EQ(PlayListTotals({row("a", d, "99:59:59"), row("b", d, "00:00:02")}), QStringLiteral("2 Items. Total Length: 100:00:01"));
    // A length that is not a time counts nothing and breaks nothing.
    EXPECT_EQ(PlayListTotals({row("a", d, "N/A"), row("b", d, "00:00:30"), row("c", d, QString())}),
              QStringLiteral("3 Items. Total Length: 00:00:30"));
}

} // namespace
