// The real recordings: full and quick reads give the values the files hold.
#include "catalogue/CatalogueBuilder.h"
#include "catalogue/Utils.h"
#include "support/Fixtures.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// Reads real recorded demos from the fixtures folder and compares the results with values listed
// for each file. Every RealDemo entry goes through two tests: the full read, which fills the
// global DemoHeader, and the quick read, which returns an info string. Lookups such as
// GetDemoInfoValue take no record and work on that global, so it is cleared around each test that
// fills it. The last test reads other protocols from bytes into strings and records of its own.
QByteArray readBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString fixture(const char* name)
{
    return testsupport::fixtureFolder("demos") + QLatin1String(name);
}

struct RealDemo {
    const char* file;
    const char* map;       // "mapname" as recorded
    const char* version;   // what a "version" lookup gives
    const char* gameType;
    const char* gameName;
    const char* host;
    const char* title;
    const char* music;
    QStringList players;   // the names, in file order
    int scoreTables;
    const char* lastScores; // the start of the last score table
    const char* systemKey;  // a value from the system information
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// RealDemo. Without it a failure would show the parameter as raw bytes.
void PrintTo(const RealDemo& d, std::ostream* os) { *os << d.file; }

class RealDemos : public ::testing::TestWithParam<RealDemo> {
protected:
    void SetUp() override
    {
        REELCASTER_NEED_FIXTURES("demos");
        DemoHeader.clear();
    }
    void TearDown() override { DemoHeader.clear(); }
};

TEST_P(RealDemos, FullRead)
{
    const RealDemo& d = GetParam();
    QStringList reports;
    // The reporter holds a reference to the local list, so the previous one has to be put back
    // before this function ends. Nothing between the two calls may return early.
    const auto previous = catalogue::setReporter([&](const QString& t) { reports << t; });
    GetFromDemo(fixture(d.file));
    catalogue::setReporter(previous);
    EXPECT_TRUE(reports.isEmpty());

    EXPECT_EQ(GetDemoInfoValue("mapname"), d.map);
    EXPECT_EQ(GetDemoInfoValue("version"), d.version);
    EXPECT_EQ(GetDemoInfoValue("g_gametype"), d.gameType);
    EXPECT_EQ(GetDemoInfoValue("gamename"), d.gameName);
    EXPECT_EQ(GetDemoInfoValue("sv_hostname"), d.host);
    // This key comes from the system information, which the full read joins to Info; the quick
    // read below gives "-1" for it.
    EXPECT_EQ(GetDemoInfoValue("sv_serverid"), d.systemKey);
    EXPECT_TRUE(DemoHeader.Info.startsWith('\\'));
    EXPECT_TRUE(DemoHeader.Info.endsWith('\\'));
    EXPECT_EQ(DemoHeader.MapTitle, d.title);
    EXPECT_EQ(DemoHeader.MapMusic, d.music);

    QStringList names;
    // A player entry starts with the name, followed by \key\value pairs, so the text before the
    // first backslash is the name: "eric\t\0" gives "eric".
    for (const QString& p : DemoHeader.Players)
        names << p.section('\\', 0, 0);
    EXPECT_EQ(names, d.players);
    // The added backslash closes the last value of the entry; "-1" would mean that the player has
    // no model.
    for (const QString& p : DemoHeader.Players)
        EXPECT_NE(GetPlayerValue(p + "\\", "\\model"), "-1") << p.toStdString();
    EXPECT_EQ(DemoHeader.Scores.size(), d.scoreTables);
    // Has to stop the test here, since last() must not be called on an empty list.
    ASSERT_FALSE(DemoHeader.Scores.isEmpty());
    EXPECT_TRUE(DemoHeader.Scores.last().startsWith(d.lastScores)) << DemoHeader.Scores.last().toStdString();

    const qint64 size = QFileInfo(fixture(d.file)).size();
    EXPECT_EQ(DemoHeader.FileSize, FormatDemoSize(size));
}

TEST_P(RealDemos, QuickReadGivesTheCatalogueValues)
{
    const RealDemo& d = GetParam();
    const QString path = fixture(d.file);
    const QString info = QuickInfoFromDemo(QFileInfo(path).size(), path);
    EXPECT_EQ(GetInfoValue("mapname", info), d.map);
    EXPECT_EQ(GetInfoValue("version", info), d.version);
    EXPECT_EQ(GetInfoValue("g_gametype", info), d.gameType);
    EXPECT_EQ(GetInfoValue("sv_serverid", info), "-1"); // the quick read has no system information
    // Caption, folder and date are fillers; only the map column is looked at.
    const DemoEntry row = MakeDemoRow("x", "/d", QFileInfo(path).size(), QDateTime(), info, IconDiskDemo);
    // The row holds the map name in small letters, while the lookup keeps the recorded form: Q3DM6
    // becomes q3dm6.
    EXPECT_EQ(row.column(ColMap), QString::fromLatin1(d.map).toLower());
}

// The tests are named by index (demo0, demo1 and so on), because GoogleTest allows no dots in test
// names and the file names have them.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, RealDemos,
    ::testing::Values(
        RealDemo{"demo001.dm3", "q3dm7", "Q3 1.09 win-x86 Nov 12 1999", "0", "baseq3", "willits", "Temple of Retribution",
                 "music\\sonic5.wav",
                 {"Willits", "^4Stryder", "TODDH", "Mr Elusive", "Thanatar", "eric", "foob", "Ares"}, 4,
                 "8 0 0 0 16 20 8 0 0 2 11 ", "21032677"},
        RealDemo{"demo002.dm3", "q3dm1", "Q3 1.09 win-x86 Nov 12 1999", "0", "baseq3", "willits", "Arena Gate",
                 "music\\sonic5.wav", {"eric", "Mr Elusive", "Willits", "Ares"}, 4, "4 0 0 1 29 10 8 0 0", "22439927"},
        // "version\" first occurs inside "gameversion\" in this server information.
        RealDemo{"udt_dm3_duel.dm3", "Q3DM6", "OSP Tourney DM/CA/CTF v(0.99)", "1", "osp", "1V1: T128",
                 "The Campgrounds (TMP)", "music/fla22k_02.wav",
                 {"AA1: Porjector3", "Blue", "QTV", "fatal^41^7ty", "AA1: Projector4"}, 15,
                 "5 0 0 3 7 14 15 0 0", "218711048"},
        // 201 tables before the end-of-match marker, then only the next one.
        RealDemo{"udt_dm3_tdm.dm3", "q3dm7", "Q3 1.15c win-x86 Jan 13 2000", "3", "baseq3", "East Teamplay.Net Teams 2",
                 "Temple of Retribution (TMP)", "music\\sonic5.wav",
                 {"^.^3nb^^0gustoff", "^14^7r00t", "^14^7Power3D", "^14^7Cloak", "^1nb^7-^1bus^7tanut",
                  "^1nb^7-^1sir^7ex", "^14^7ReVeNaNt", "^1nb^&^7-^1det^7hstalker", "QTV-TEAMPLAY-NET",
                  "^4QIL^3-^7trixie"},
                 202, "10 117 109 6 38 21 20 0 0", "630498015"}),
    [](const ::testing::TestParamInfo<RealDemo>& i) { return "demo" + std::to_string(i.index); });

TEST(RealDemoScores, PlayerScoresFromTheLastTable)
{
    REELCASTER_NEED_FIXTURES("demos");
    DemoHeader.clear();
    GetFromDemo(fixture("demo001.dm3"));
    // Last table: 8 0 0 | 0 16 ... | 2 11 ... | 3 11 ... | 1 7 ... | 7 6 ... | 4 6 ... | 5 4 ... | 6 3 ...
    const int expected[] = {16, 7, 11, 11, 6, 4, 3, 6};
    // The expected values are ordered by client number, but the table is ordered by score. Client
    // 1 has the fourth group (1 7) and must give 7, so the score has to be found by the client
    // number at the start of a group.
    for (int client = 0; client < 8; ++client)
        EXPECT_EQ(GetPlayerScore(client), expected[client]) << client;
    // The table lists clients 0 to 7; for one that is not there the result is -9999.
    EXPECT_EQ(GetPlayerScore(9), -9999);
    DemoHeader.clear();
}

TEST(RealDemoScores, OtherProtocolsGiveWhatTheirBytesHold)
{
    REELCASTER_NEED_FIXTURES("demos");
    // Protocol 48 still carries plain text; the compressed .dm_68 files carry none for the
    // .dm3 scans. (The reads by name decode the later formats: LaterFormatsTest.cpp.)
    const QString dm48 = fixture("udt_dm_48_duel.dm_48");
    const QByteArray bytes48 = readBytes(dm48);
    // first() requires at least QuickReadBytes bytes, so a demo used here must not be shorter than
    // that.
    const QString info48 = QuickInfoFromBytes(QByteArrayView(bytes48).first(QuickReadBytes));
    EXPECT_EQ(GetInfoValue("mapname", info48), "ztn3tourney1");
    EXPECT_EQ(GetInfoValue("protocol", info48), "48");
    for (const char* name : {"udt_dm_68_osp_chat.dm_68", "udt_dm_68_team_chat.dm_68"}) {
        const QByteArray bytes = readBytes(fixture(name));
        ASSERT_FALSE(bytes.isEmpty());
        EXPECT_EQ(QuickInfoFromBytes(QByteArrayView(bytes).first(QuickReadBytes)), QString()) << name;
        // A new record for each file, so a map name found in one could not pass for a result of
        // the next.
        DemoHeaderRecord header;
        ScanDemoBytes(bytes, header);
        EXPECT_EQ(GetInfoValue("mapname", header.Info), "-1");
    }
}

} // namespace
