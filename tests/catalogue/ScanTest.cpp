// The two header scans on bytes in memory, and the disk reads around them.
#include "catalogue/Utils.h"
#include "platform/BusyCount.h"
#include "support/DemoWriter.h"
#include "support/SpecialFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Builds small demo byte layouts by hand and checks what two header readers get from them: the
// full scan, which fills a whole header, and the quick scan, which returns only the server
// information. This helper and the next make NUL-terminated strings and numbered records, which
// the case tables join into inputs for the two parameterised suites. The disk tests write such
// bytes to a temporary folder and read them back through the file functions. Those share the
// global DemoHeader, BusyCount and the reporter, so the fixture clears the header and swaps the
// reporter before a test and puts the old reporter back afterwards.
QByteArray z(const QByteArray& s) { return s + '\0'; }
// A configuration-string record: 0x03, number low byte first, value, NUL.
QByteArray rec(int index, const QByteArray& value)
{
    // rec(0x220, "n\\A") gives the bytes 03 20 02, then n\A, then 00. For an index below 256 the
    // high byte is itself a NUL, so the value starts right after a NUL like a string of its own; a
    // player index such as 0x220 has no NUL before its value.
    return QByteArray(1, '\x03') + char(index & 0xff) + char(index >> 8) + z(value);
}

// The two server strings differ in game and map, and the two system strings in their id, so the
// expected text shows which of two competing records was taken.
const QByteArray Server = "\\gamename\\baseq3\\mapname\\q3dm17\\version\\Q3 1.17";
const QByteArray Server2 = "\\gamename\\osp\\mapname\\q3dm6";
const QByteArray Sys1 = "\\sv_serverid\\1";
const QByteArray Sys2 = "\\sv_serverid\\2\\sv_pure\\0";
// Has to match as a whole string, newline included: one case adds a single space after it, and the
// scan then carries on as if no match had ended.
const QByteArray Marker = "cs 14 \"1\"\n";

// The expected fields hold the text as the scan stores it, with the leading key removed:
// "n\\Visor\\t\\0" becomes "Visor\\t\\0" and "scores 1 2 3 4" becomes "1 2 3 4". The info always
// has a closing backslash, so a demo without server or system information expects a lone one.
struct ScanCase {
    const char* name;
    QByteArray data;
    QString info;
    QString title;
    QString music;
    QStringList players;
    QStringList scores;
};

// GoogleTest finds this by argument type and prints the name for a failing case. The suite names
// its tests only by index, since these descriptions contain spaces and punctuation that a test
// name may not have.
void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.name; }

class FullScan : public ::testing::TestWithParam<ScanCase> {};

// Starts from a new header for each case, so a field expected to be empty shows that the scan put
// nothing there.
TEST_P(FullScan, FillsTheHeader)
{
    const ScanCase& c = GetParam();
    DemoHeaderRecord h;
    ScanDemoBytes(c.data, h);
    EXPECT_EQ(h.Info, c.info);
    EXPECT_EQ(h.MapTitle, c.title);
    EXPECT_EQ(h.MapMusic, c.music);
    EXPECT_EQ(h.Players, c.players);
    EXPECT_EQ(h.Scores, c.scores);
}

// Has to stay below Server: objects in one source file are initialised in the order they are
// defined.
const QString S = QString::fromLatin1(Server);

// The length limits come in pairs on either side of the boundary. "\\gamename\\x" has 11 bytes and
// is taken, "\\gamename\\" has 10 and is not. For players the three record bytes count too: 3 + 7
// for "n\\abcde" is 10 and too short, 3 + 8 for "n\\abcdef" is enough. "scores 1 2" has 10 bytes
// and is dropped, yet after the marker even the 8 bytes of "scores 7" count. Records cut by the
// end of the data are given with an explicit size, because a NUL would otherwise end the literal.
INSTANTIATE_TEST_SUITE_P(
    Cases, FullScan,
    ::testing::Values(
        ScanCase{"empty", QByteArray(), "\\", {}, {}, {}, {}},
        ScanCase{"only NULs", QByteArray(40, '\0'), "\\", {}, {}, {}, {}},
        ScanCase{"server record", rec(0, Server), S + "\\", {}, {}, {}, {}},
        ScanCase{"first server string wins", rec(0, Server) + rec(0, Server2), S + "\\", {}, {}, {}, {}},
        ScanCase{"system info appended, last wins",
                 rec(0, Server) + rec(1, Sys1) + rec(1, Sys2), S + QString::fromLatin1(Sys2) + "\\", {}, {}, {}, {}},
        ScanCase{"system info before server info", rec(1, Sys1) + rec(0, Server),
                 S + QString::fromLatin1(Sys1) + "\\", {}, {}, {}, {}},
        ScanCase{"system record must start with a backslash", rec(1, "sv_serverid\\1"), "\\", {}, {}, {}, {}},
        ScanCase{"11-byte server string is taken", rec(0, "\\gamename\\x"), "\\gamename\\x\\", {}, {}, {}, {}},
        ScanCase{"10-byte server string is not", rec(0, "\\gamename\\"), "\\", {}, {}, {}, {}},
        ScanCase{"first music and first title win",
                 rec(2, "music/a.wav") + rec(3, "Title A") + rec(2, "music/b.wav") + rec(3, "Title B"), "\\",
                 "Title A", "music/a.wav", {}, {}},
        ScanCase{"empty music value still counts as the first",
                 rec(2, "") + rec(2, "music/b.wav"), "\\", {}, "", {}, {}},
        ScanCase{"players in file order, duplicates kept",
                 rec(0x220, "n\\Visor\\t\\0") + rec(0x221, "n\\^1Red Guy\\t\\1") + rec(0x220, "n\\Visor\\t\\0"), "\\",
                 {}, {}, {"Visor\\t\\0", "^1Red Guy\\t\\1", "Visor\\t\\0"}, {}},
        ScanCase{"player record of 10 bytes is not taken, 11 is",
                 rec(0x220, "n\\abcde") + rec(0x221, "n\\abcdef"), "\\", {}, {}, {"abcdef"}, {}},
        ScanCase{"player record needs 0x02 as second number byte",
                 rec(0x320, "n\\Someone\\t\\0"), "\\", {}, {}, {}, {}},
        ScanCase{"score tables over 10 bytes, in order",
                 z("scores 1 2 3 4") + z("scores 1 2") + z("scores 9 8 7 6"), "\\", {}, {}, {}, {"1 2 3 4", "9 8 7 6"}},
        ScanCase{"after the marker only the next table, whatever its length",
                 z("scores 1 0 0 0 5") + z(Marker) + rec(0x220, "n\\Late Player\\t\\0") + z("scores 7") +
                     z("scores 2 0 0 0 9") + rec(3, "Late title"),
                 "\\", {}, {}, {}, {"1 0 0 0 5", "7"}},
        ScanCase{"marker without a later table ends the scan",
                 rec(0, Server) + z("scores 1 0 0 0 5") + z(Marker) + rec(2, "music/late.wav") + rec(1, Sys1),
                 S + "\\", {}, {}, {}, {"1 0 0 0 5"}},
        ScanCase{"marker must match exactly", z("cs 14 \"1\"\n ") + z("scores 1 0 0 0 5") + rec(3, "Title"),
                 "\\", "Title", {}, {}, {"1 0 0 0 5"}},
        ScanCase{"strings starting with c are skipped", z("c\\gamename\\baseq3\\x") + rec(0, Server2),
                 QString::fromLatin1(Server2) + "\\", {}, {}, {}, {}},
        ScanCase{"first-byte filter: other starts are not looked at",
                 z("x\\gamename\\baseq3\\mapname\\q3dm1") + z("\\gamename\\y"), "\\gamename\\y\\", {}, {}, {}, {}},
        ScanCase{"a start byte followed by NUL is skipped", z("s") + z("scores 1 2 3 4"), "\\", {}, {}, {}, {"1 2 3 4"}},
        ScanCase{"a string runs to the end of the data", rec(0, Server).chopped(1), S + "\\", {}, {}, {}, {}},
        ScanCase{"a title record at the very end", QByteArray("\x03\x03\x00", 3), "\\", "", {}, {}, {}},
        ScanCase{"a title value cut by the end", QByteArray("\x03\x03\x00Temple", 9), "\\", "Temple", {}, {}, {}},
        ScanCase{"a system record at the very end", QByteArray("\x03\x01\x00", 3), "\\", {}, {}, {}, {}},
        ScanCase{"Latin-1 bytes map one to one", rec(3, "Caf\xe9"), "\\", QString::fromUtf8("Caf\u00e9"), {}, {}, {}}),
    [](const ::testing::TestParamInfo<ScanCase>& i) { return "case" + std::to_string(i.index); });

// An empty expected text means that nothing was found; unlike the full scan, the quick one then
// adds no closing backslash.
struct QuickCase {
    const char* name;
    QByteArray data;
    QString expected;
};

void PrintTo(const QuickCase& c, std::ostream* os) { *os << c.name; }

class QuickScan : public ::testing::TestWithParam<QuickCase> {};

TEST_P(QuickScan, FindsTheServerInformation)
{
    EXPECT_EQ(QuickInfoFromBytes(GetParam().data), GetParam().expected) << GetParam().name;
}

// Pins where the quick scan differs from the full one. It wants at least 21 bytes, so the 11-byte
// string the full scan accepts is not found here. It also takes the key anywhere in a string and
// returns that string from its start, leading x or c included.
INSTANTIATE_TEST_SUITE_P(
    Cases, QuickScan,
    ::testing::Values(
        QuickCase{"empty", QByteArray(), QString()},
        QuickCase{"record", rec(0, Server), S + "\\"},
        QuickCase{"first wins", rec(0, Server2) + rec(0, Server), QString::fromLatin1(Server2) + "\\"},
        QuickCase{"21 bytes found", z("\\gamename\\baseq3\\abcd"), "\\gamename\\baseq3\\abcd\\"},
        QuickCase{"20 bytes not found", z("\\gamename\\baseq3\\abc"), QString()},
        QuickCase{"11 bytes not found", rec(0, "\\gamename\\x"), QString()},
        QuickCase{"no first-byte filter", z("x\\gamename\\baseq3\\mapname\\q3dm1"), "x\\gamename\\baseq3\\mapname\\q3dm1\\"},
        QuickCase{"no c rule", z("c\\gamename\\baseq3\\mapname\\q3dm1"), "c\\gamename\\baseq3\\mapname\\q3dm1\\"},
        QuickCase{"runs to the end", QByteArray("\\gamename\\baseq3\\mapname\\q3"), "\\gamename\\baseq3\\mapname\\q3\\"},
        QuickCase{"key is case-sensitive", z("\\GAMENAME\\baseq3\\mapname\\q3dm1"), QString()}),
    [](const ::testing::TestParamInfo<QuickCase>& i) { return "case" + std::to_string(i.index); });

class DiskReads : public ::testing::Test {
protected:
    // The file is closed when f goes out of scope, so the bytes are on disk before a test opens
    // the returned path. The open is checked with EXPECT because ASSERT needs a function that
    // returns void.
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    void SetUp() override
    {
        // Messages are collected in the fixture, so a test can compare the exact list. The
        // reporter captures this, so it must be replaced again before the fixture is destroyed,
        // which TearDown does.
        reports.clear();
        previous = catalogue::setReporter([this](const QString& t) { reports << t; });
        // The full read adds to the global header and keeps fields it finds no record for, so
        // without this a test would see values from the one before.
        DemoHeader.clear();
    }
    void TearDown() override { catalogue::setReporter(previous); }

    // Removes itself and the files in it when the fixture is destroyed; each test gets its own.
    QTemporaryDir dir;
    QStringList reports;
    catalogue::Reporter previous;
};

TEST_F(DiskReads, QuickReadSeesOnlyTheFirst1000Bytes)
{
    // A server string starting at byte 970 is cut at byte 1000; keys beyond the cut read "-1".
    QByteArray head(969, 'x');
    // Ends the run of x, so that the server string starts a string of its own at offset 970.
    // Without it the x bytes would belong to the result, as the quick scan returns a string from
    // its start.
    head += '\0';
    const QByteArray server = "\\gamename\\baseq3\\mapname\\q3dm17\\version\\Q3";
    const QString path = write("cut.dm3", head + z(server));
    const QString info = QuickInfoFromDemo(QFileInfo(path).size(), path);
    // 1000 - 970 leaves 30 bytes. The first 25 reach to the backslash after mapname and the last
    // five are "q3dm1", so the map name comes back shortened and the version key is gone.
    EXPECT_EQ(info, QString::fromLatin1(server.left(30)) + "\\");
    EXPECT_EQ(GetInfoValue("mapname", info), "q3dm1");
    EXPECT_EQ(GetInfoValue("version", info), "-1");

    // Starting at byte 1000: not seen.
    const QString late = write("late.dm3", QByteArray(1000, '\0') + z(server));
    EXPECT_EQ(QuickInfoFromDemo(QFileInfo(late).size(), late), QString());

    // Cut to 20 bytes by the limit: too short to count.
    const QString short20 = write("short.dm3", QByteArray(979, 'x') + '\0' + z(server));
    EXPECT_EQ(QuickInfoFromDemo(QFileInfo(short20).size(), short20), QString());
}

TEST_F(DiskReads, QuickReadFailuresGiveEmptyText)
{
    // The file itself is readable, so the empty result for size 0 comes from the size passed in
    // and not from the content.
    const QString path = write("good.dm3", rec(0, Server));
    EXPECT_EQ(QuickInfoFromDemo(0, path), QString()); // a listed size of 0: nothing is read
    EXPECT_EQ(QuickInfoFromDemo(100, dir.filePath("missing.dm3")), QString());
    EXPECT_EQ(QuickInfoFromDemo(100, dir.path()), QString());
    // The quick read fails silently, whereas the full read reports the same kinds of path.
    EXPECT_TRUE(reports.isEmpty());
}

// A FIFO or a device named like a demo is a demo that cannot be read, by the quick and
// the full read alike: never waited on, never read without end.
TEST_F(DiskReads, SpecialFilesAreDemosThatCannotBeRead)
{
    // Opening a FIFO for reading normally blocks until a writer appears, and /dev/zero never
    // reaches an end, so a plain open and read-to-end would hang on one and never finish on the
    // other.
    const QString fifo = dir.filePath("pipe.dm3");
    ASSERT_TRUE(testsupport::makeFifo(fifo));
    const QString zero = dir.filePath("zero.dm3");
    ASSERT_TRUE(QFile::link("/dev/zero", zero));
    testsupport::FifoGuard guard({fifo});
    for (const QString& path : {fifo, zero}) {
        reports.clear();
        EXPECT_EQ(QuickInfoFromDemo(100, path), QString()) << path.toStdString();
        // Starts above one so that the check below can tell a reset to 0 from a single decrement,
        // which would leave 2.
        BusyCount = 3;
        GetFromDemo(path);
        EXPECT_EQ(reports, QStringList{"DEBUG: Demo Parsing Error in proc GetFromDemo"}) << path.toStdString();
        EXPECT_EQ(BusyCount, 0);
    }
    EXPECT_FALSE(guard.released()) << "a read waited on the FIFO";
}

TEST_F(DiskReads, FullReadOfAWrittenDemo)
{
    demowriter::DemoWriter w;
    w.gameState().server(Server).system(Sys1).music("music/x.wav").title("Some Arena").player(0, "^1Red", 1).player(1, "Blue Guy", 2);
    // One table comes before the end of the match and one after it, so both are kept. Client 0 has
    // 12 in the first and 15 in the second; the 15 expected below shows that the score lookup uses
    // the last table.
    w.noise(300).scores("2 0 0 0 12 30 5 0 0 1 7 40 5 0 0").endOfMatch().noise(50).scores("2 0 0 0 15 30 5 0 0 1 7 40 5 0 0").endOfDemo();
    const QString path = write("w.dm3", w.bytes());
    GetFromDemo(path);
    EXPECT_TRUE(reports.isEmpty());
    EXPECT_EQ(DemoHeader.Info, S + QString::fromLatin1(Sys1) + "\\");
    EXPECT_EQ(DemoHeader.MapTitle, "Some Arena");
    EXPECT_EQ(DemoHeader.MapMusic, "music/x.wav");
    ASSERT_EQ(DemoHeader.Players.size(), 2);
    // Stored player strings have no closing backslash, so one is added before the value is looked
    // up.
    EXPECT_EQ(GetPlayerValue(DemoHeader.Players[1] + "\\", "\\t"), "2");
    EXPECT_TRUE(DemoHeader.Players[0].startsWith("^1Red\\"));
    EXPECT_EQ(DemoHeader.Scores.size(), 2);
    EXPECT_EQ(GetPlayerScore(0), 15);
    EXPECT_EQ(GetPlayerScore(1), 7);
    EXPECT_EQ(DemoHeader.FileSize, "0 KB");
    EXPECT_FALSE(DemoHeader.FileDate.isEmpty());
    EXPECT_EQ(GetDemoInfoValue("sv_serverid"), "1");
}

// The earlier values stand in for a previous demo. A file of zero bytes changes none of the fields
// checked here, and the second read adds its player after the existing one, so a caller that wants
// only one demo's data must clear DemoHeader first.
TEST_F(DiskReads, FullReadAppendsAndLeavesAZeroByteDemoAlone)
{
    DemoHeader.MapTitle = "kept";
    DemoHeader.Players << "earlier";
    GetFromDemo(write("zero.dm3", QByteArray()));
    EXPECT_EQ(DemoHeader.MapTitle, "kept");
    EXPECT_EQ(DemoHeader.FileDate, QString());
    EXPECT_EQ(DemoHeader.Info, QString());

    GetFromDemo(write("p.dm3", rec(0x220, "n\\Later\\t\\0")));
    EXPECT_EQ(DemoHeader.Players, QStringList({"earlier", "Later\\t\\0"}));
    EXPECT_EQ(DemoHeader.MapTitle, "kept"); // no title record: the field stays
    EXPECT_TRUE(reports.isEmpty());
}

TEST_F(DiskReads, UnreadableDemoIsReportedAndClearsBusyCount)
{
    // A path that does not exist and a directory must end in the same report.
    for (const QString& path : {dir.filePath("missing.dm3"), dir.path()}) {
        reports.clear();
        BusyCount = 3;
        GetFromDemo(path);
        EXPECT_EQ(reports, QStringList{"DEBUG: Demo Parsing Error in proc GetFromDemo"}) << path.toStdString();
        EXPECT_EQ(BusyCount, 0);
    }
}

TEST_F(DiskReads, HugeDemoThatCannotBeLoadedIsReported)
{
    // A sparse file far larger than memory: the buffer cannot be allocated.
    QFile mode("/proc/sys/vm/overcommit_memory");
    // In mode 1 Linux grants allocations without checking them against memory, so the load would
    // not fail at the point this test is about.
    if (!mode.open(QIODevice::ReadOnly) || mode.readAll().trimmed() == "1")
        GTEST_SKIP() << "memory overcommit always succeeds here";
    const QString path = dir.filePath("huge.dm3");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Extending the file writes no data, so it takes almost no disk space. The shift needs the
    // 64-bit type, as 1 << 40 does not fit an int.
    ASSERT_TRUE(f.resize(qint64(1) << 40)); // 1 TiB
    f.close();
    BusyCount = 1;
    GetFromDemo(path);
    // The text is compared exactly, including the two spaces after the colon, and differs from the
    // message for a file that cannot be opened.
    EXPECT_EQ(reports, QStringList{"DEBUG:  Memory Allocation Error in proc GetFromDemo"});
    EXPECT_EQ(BusyCount, 0);
    // The date is still empty, so the failed load did not fill in the file details.
    EXPECT_EQ(DemoHeader.FileDate, QString());
    // The quick read only looks at the start and finds nothing there.
    EXPECT_EQ(QuickInfoFromDemo(f.size(), path), QString());
}

TEST_F(DiskReads, RandomAndTruncatedBytesNeverFail)
{
    // Random bytes (with every start byte) and every prefix of a real layout give a result
    // without reading outside the data.
    std::uint32_t seed = 7;
    QByteArray random;
    for (int i = 0; i < 20000; ++i) {
        // A fixed seed gives the same bytes on each run, so a failure can be repeated. The
        // unsigned arithmetic wraps at 32 bits, and the top byte is used because the low bits of
        // such a generator repeat quickly: from 7 the first step gives 1025555898, whose top byte
        // is 61.
        seed = seed * 1664525u + 1013904223u;
        random += static_cast<char>(seed >> 24);
    }
    // Holds the record kinds the full scan looks for, then the marker and a late table, so the
    // prefixes below end inside each of them in turn.
    const QByteArray layout = rec(0, Server) + rec(1, Sys1) + rec(2, "m") + rec(3, "t") +
                              rec(0x220, "n\\Player One\\t\\0") + z("scores 1 0 0 0 5 9 9 0 0") + z(Marker) + z("scores 2");
    // Runs from no bytes to the whole layout, both included.
    for (int n = 0; n <= layout.size(); ++n) {
        DemoHeaderRecord h;
        ScanDemoBytes(QByteArrayView(layout).first(n), h);
        EXPECT_TRUE(h.Info.endsWith('\\'));
        // The result is not compared; the call only has to return for each prefix.
        QuickInfoFromBytes(QByteArrayView(layout).first(n));
    }
    DemoHeaderRecord h;
    ScanDemoBytes(random, h);
    // Sends the same bytes through the file path as well, where strange content must not count as
    // a read error.
    GetFromDemo(write("random.dm3", random));
    EXPECT_TRUE(reports.isEmpty());
    EXPECT_TRUE(DemoHeader.Info.endsWith('\\'));
}

} // namespace
