// Demos inside paks: their catalogue rows, their quick and full reads, and the build's
// busy state while the pak pass pumps messages.
#include "GameTree.h"

#include "catalogue/Catalogue.h"
#include "catalogue/CatalogueBuilder.h"
#include "catalogue/PakDemos.h"
#include "catalogue/Utils.h"
#include "platform/BusyCount.h"
#include "platform/Pump.h"
#include "support/Fixtures.h"

#include <QSet>
#include <gtest/gtest.h>

namespace {

using testsupport::GameTree;

// The ZipWriter's default stamp is 0x2B8E6000, 2001-12-14 12:00:00; as the C locale writes it.
const char* const WriterStampText = "14 Dec 2001 12:00:00";

struct Row {
    QString key;
    QString caption;
    QString location;
    QString map;
    QString size;
    int icon;
};

std::vector<Row> rowsOf(const Catalogue& list, const QString& demosDir)
{
    std::vector<Row> rows;
    for (int i = 0; i < list.size(); ++i) {
        const DemoEntry& e = list.at(i);
        rows.push_back({KeyOfRow(e, demosDir), e.Caption, e.column(ColLocation), e.column(ColMap), e.column(ColSize),
                        e.ImageIndex});
    }
    return rows;
}

class PakDemos : public ::testing::Test {
protected:
    void SetUp() override
    {
        // pak0: demos in several spellings and places, and members that are no demos.
        tree.writePak("pak0.pk3", {{"maps/q3dm17.bsp", "not a demo"},
                                   {"demos/final.dm3", final0},
                                   {"DEMOS/X.DM3", upper},
                                   {"demos/sub/x.dm3", nested},
                                   {"demos/readme.txt", "text"},
                                   {"demos/broken.dm3", QByteArray(50, '\x01')}});
        // pak1: the same member name as pak0, other content.
        tree.writePak("pak1.pk3", {{"demos/final.dm3", final1}});
        // No demo members, not a pak at all, and a name the pass does not take.
        tree.writePak("textures.pk3", {{"textures/wall.tga", "tga"}});
        GameTree::write(tree.base + "/junk.pk3", "this is no zip archive");
        tree.writePak("UPPER.PK3", {{"demos/upper.dm3", final0}});
    }

    GameTree tree;
    const QByteArray final0 = GameTree::demo("q3dm17", 6000);
    const QByteArray final1 = GameTree::demo("q3tourney2", 250000);
    const QByteArray upper = GameTree::demo("q3dm6", 3000);
    const QByteArray nested = GameTree::demo("q3ctf1", 4000);
};

TEST_F(PakDemos, BuildListsEveryPakDemoWithItsKeyAndValues)
{
    tree.writeDemo("final.dm3", GameTree::demo("q3dm1", 2000));
    Catalogue list;
    ASSERT_TRUE(BuildCatalogue(list, tree.demos, tree.base));

    const QString pak0 = tree.base + "/pak0.pk3", pak1 = tree.base + "/pak1.pk3";
    std::map<QString, Row> byKey;
    for (const Row& r : rowsOf(list, tree.demos))
        byKey[r.key] = r;
    const Row expected[] = {
        {"final", "final", tree.demos, "q3dm1", "1 KB", IconDiskDemo},
        {"pak0.pk3_final", "final", pak0, "q3dm17", "5 KB", IconPakDemo},
        {"pak0.pk3_X", "X", pak0, "q3dm6", "2 KB", IconPakDemo},
        {"pak0.pk3_x", "x", pak0, "q3ctf1", "3 KB", IconPakDemo},
        {"pak0.pk3_broken", "broken", pak0, "-1", "0 KB", IconPakDemo},
        {"pak1.pk3_final", "final", pak1, "q3tourney2", "244 KB", IconPakDemo},
    };
    ASSERT_EQ(byKey.size(), std::size(expected));
    for (const Row& e : expected) {
        ASSERT_TRUE(byKey.count(e.key)) << e.key.toStdString();
        const Row& r = byKey[e.key];
        EXPECT_EQ(r.caption, e.caption);
        EXPECT_EQ(r.location, e.location);
        EXPECT_EQ(r.map, e.map) << e.key.toStdString();
        EXPECT_EQ(r.size, e.size) << e.key.toStdString();
        EXPECT_EQ(r.icon, e.icon);
    }

    // Length and the total come from the members' uncompressed sizes (1 + 4 + 185 + 2 + 3 + 0
    // seconds for 2000, 6000, 250000, 3000, 4000 and 50 bytes); Recorded from the stamp.
    EXPECT_EQ(list.CatalogueLength, "00:03:15");
    const int i = list.indexOf("final", pak1);
    ASSERT_GE(i, 0);
    EXPECT_EQ(list.at(i).column(ColLength), "00:03:05");
    EXPECT_EQ(list.at(i).column(ColRecorded), WriterStampText);
    EXPECT_EQ(list.at(i).column(ColGametype), "Free for All");
}

TEST_F(PakDemos, QuickReadFindsMembersIgnoringLetterCase)
{
    const QString pak0 = tree.base + "/pak0.pk3";
    const QString final0Info = QuickInfoFromBytes(QByteArrayView(final0).first(QuickReadBytes));
    ASSERT_FALSE(final0Info.isEmpty());
    struct Case { QString pak; const char* member; QString info; };
    const Case cases[] = {
        {pak0, "demos\\final.dm3", final0Info},
        {pak0, "DEMOS\\Final.DM3", final0Info},
        {pak0, "demos\\x.dm3", QuickInfoFromBytes(QByteArrayView(upper).first(QuickReadBytes))},
        {pak0, "demos/final.dm3", QString()},  // names use '\'
        {pak0, "demos\\missing.dm3", QString()},
        {pak0, "demos\\broken.dm3", QString()},
        {tree.base + "/junk.pk3", "demos\\final.dm3", QString()},
        {tree.base + "/none.pk3", "demos\\final.dm3", QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QuickInfoFromDemoPak(c.pak, c.member), c.info) << c.member;
}

TEST_F(PakDemos, FullReadMatchesTheReadOfTheSameBytesOnDisk)
{
    const QString onDisk = tree.tmp.path() + "/copy.dm3";
    GameTree::write(onDisk, final1);
    DemoHeader.clear();
    GetFromDemo(onDisk);
    const DemoHeaderRecord fromFile = DemoHeader;

    DemoHeader.clear();
    GetFromDemoPak(tree.base + "/pak1.pk3", "demos\\FINAL.dm3");
    EXPECT_EQ(DemoHeader.Info, fromFile.Info);
    EXPECT_EQ(DemoHeader.MapTitle, fromFile.MapTitle);
    EXPECT_EQ(DemoHeader.MapMusic, fromFile.MapMusic);
    EXPECT_EQ(DemoHeader.Players, fromFile.Players);
    EXPECT_EQ(DemoHeader.Scores, fromFile.Scores);
    EXPECT_EQ(DemoHeader.FileSize, FormatDemoSize(final1.size()));
    EXPECT_EQ(DemoHeader.FileDate, WriterStampText);
    EXPECT_FALSE(DemoHeader.Players.isEmpty());
}

TEST_F(PakDemos, FullReadOfAnEmptyMemberAndOfAnImpossibleSize)
{
    testsupport::ZipWriter zip;
    for (const auto& [name, data] : {std::pair<std::string, std::string>{"demos/empty.dm3", ""},
                                     {"demos/huge.dm3", final0.toStdString()}}) {
        testsupport::ZipMember m;
        m.name = name;
        m.data = data;
        zip.add(m);
    }
    std::string bytes = zip.bytes();
    // The central record of the second member claims 0xFFFFFFFF bytes uncompressed.
    const std::size_t second = bytes.rfind(std::string("\x50\x4b\x01\x02", 4));
    ASSERT_NE(second, std::string::npos);
    bytes.replace(second + 24, 4, std::string(4, '\xff'));
    ASSERT_TRUE(testsupport::writeFile(tree.base + "/odd.pk3", bytes));

    QStringList reported;
    const auto previous = catalogue::setReporter([&](const QString& t) { reported << t; });
    DemoHeader.clear();
    GetFromDemoPak(tree.base + "/odd.pk3", "demos\\empty.dm3");
    EXPECT_EQ(DemoHeader.Info, "\\");
    EXPECT_EQ(DemoHeader.FileSize, "0 KB");
    EXPECT_TRUE(reported.isEmpty());

    BusyCount = 2;
    DemoHeader.clear();
    GetFromDemoPak(tree.base + "/odd.pk3", "demos\\huge.dm3");
    catalogue::setReporter(previous);
    EXPECT_EQ(reported, QStringList({"DEBUG:  Memory Allocation Error in proc GetFromDemoPak"}));
    EXPECT_EQ(BusyCount, 0);
    EXPECT_TRUE(DemoHeader.Info.isEmpty());

    // The build still lists both, the odd one with what its directory record says.
    Catalogue list;
    ASSERT_TRUE(BuildCatalogue(list, tree.demos, tree.base));
    EXPECT_GE(list.indexOf("empty", tree.base + "/odd.pk3"), 0);
    EXPECT_GE(list.indexOf("huge", tree.base + "/odd.pk3"), 0);
}

TEST_F(PakDemos, FullReadOfAMissingMemberLeavesTheHeaderAsCleared)
{
    // demos\sub\x.dm3 is listed with the caption x, but its full read asks for demos\x.dm3:
    // in a pak holding only the nested member nothing is found.
    tree.writePak("nested.pk3", {{"demos/sub/x.dm3", nested}});
    Catalogue list;
    BuildCatalogue(list, tree.demos, tree.base);
    const int row = list.indexOf("x", tree.base + "/nested.pk3");
    ASSERT_GE(row, 0);
    EXPECT_EQ(list.at(row).column(ColMap), "q3ctf1");

    QStringList reported;
    const auto previous = catalogue::setReporter([&](const QString& t) { reported << t; });
    for (const char* pak : {"/nested.pk3", "/junk.pk3", "/absent.pk3"}) {
        DemoHeader.clear();
        GetFromDemoPak(tree.base + pak, "demos\\" + list.at(row).Caption + ".dm3");
        EXPECT_TRUE(DemoHeader.Info.isEmpty() && DemoHeader.FileDate.isEmpty() && DemoHeader.FileSize.isEmpty()
                    && DemoHeader.Players.isEmpty()) << pak;
    }
    catalogue::setReporter(previous);
    EXPECT_TRUE(reported.isEmpty());
}

TEST_F(PakDemos, SameNameTwiceInOnePakReadsTheFirstMember)
{
    // A look-up by name finds the first of two members whose names differ in letter case.
    tree.writePak("twice.pk3", {{"demos/a.dm3", GameTree::demo("first", 2000)},
                                {"demos/A.dm3", GameTree::demo("second", 9000)}});
    Catalogue list;
    BuildCatalogue(list, tree.demos, tree.base);
    const QString pak = tree.base + "/twice.pk3";
    const int lower = list.indexOf("a", pak), upperRow = list.indexOf("A", pak);
    ASSERT_GE(lower, 0);
    ASSERT_GE(upperRow, 0);
    EXPECT_EQ(list.at(lower).column(ColMap), "first");
    EXPECT_EQ(list.at(upperRow).column(ColMap), "first");
    EXPECT_EQ(list.at(upperRow).column(ColSize), "8 KB");
}

TEST(PakDemosFixtures, RealPaksWithoutDemosAddNothing)
{
    REELCASTER_NEED_FIXTURES("pk3");
    GameTree tree;
    for (const char* name : {"de4th_run1.pk3", "de4th_run2.pk3"})
        ASSERT_TRUE(QFile::copy(testsupport::fixtureFolder("pk3") + name, tree.base + "/" + name));
    Catalogue list;
    ASSERT_TRUE(BuildCatalogue(list, tree.demos, tree.base));
    EXPECT_EQ(list.size(), 0);
    EXPECT_EQ(list.CatalogueLength, "00:00:00");

    // Beside them, a pak with a demo is read as usual.
    tree.writePak("zz.pk3", {{"demos/one.dm3", GameTree::demo("q3dm7")}});
    BuildCatalogue(list, tree.demos, tree.base);
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(KeyOfRow(list.at(0), tree.demos), "zz.pk3_one");
}

TEST_F(PakDemos, CloseRequestIsRefusedWhileThePakPassPumpsMessages)
{
    // The main window refuses a close request while BusyCount is not 0; the pump stands in
    // for the window messages the extraction dispatches.
    const auto closeAllowed = [] { return BusyCount == 0; };
    int pumps = 0, refused = 0, nestedBuilds = 0;
    Catalogue list;
    platform::setMessagePump([&] {
        ++pumps;
        if (!closeAllowed())
            ++refused;
        Catalogue other;
        if (BuildCatalogue(other, tree.demos, tree.base))
            ++nestedBuilds;
    });
    BusyCount = 0;
    ASSERT_TRUE(BuildCatalogue(list, tree.demos, tree.base));
    platform::setMessagePump(nullptr);

    EXPECT_GE(pumps, 5); // at least one per pak demo read
    EXPECT_EQ(refused, pumps);
    EXPECT_EQ(nestedBuilds, 0);
    EXPECT_TRUE(closeAllowed());
    EXPECT_EQ(list.size(), 5);
}

} // namespace
