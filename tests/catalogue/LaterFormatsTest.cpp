// The later demo formats (.dm_48, .dm_66 ... .dm_71) in the catalogue: which names are
// demos, captions and keys beside .dm3 demos of the same name, the rows of real recordings
// on disk and in paks, and the full reads.
#include "catalogue/Catalogue.h"
#include "catalogue/CatalogueBuilder.h"
#include "catalogue/DemoFormats.h"
#include "catalogue/PakDemos.h"
#include "catalogue/Utils.h"
#include "support/CliRun.h"
#include "support/DemoWriter.h"
#include "support/Fixtures.h"
#include "support/ZipWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>

#include <sys/stat.h>

namespace {

using testsupport::ZipWriter;

// Nothing is put between folder and name, so the path holds only while the folder text ends in a
// separator.
QString fixture(const QString& name)
{
    return testsupport::fixtureFolder("demos") + name;
}

// A file that cannot be opened gives an empty array, the same as an empty file. A caller that
// needs the bytes has to check for that itself.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The path needs a '/': without one, left(-1) returns the whole text and mkpath makes a folder
// where the file should go. ASSERT_TRUE needs a function returning void, and its failure leaves
// only this helper, so the calling test runs on. The file is flushed and closed when f goes out of
// scope.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(path.left(path.lastIndexOf('/')));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

// The method is the zip format's own number: 0 stores the data as it is, 8 deflates it. Tests pass
// 8 to send a demo through decompression as well.
testsupport::ZipMember member(const std::string& name, const std::string& data, int method = 0)
{
    testsupport::ZipMember m;
    m.name = name;
    m.data = data;
    m.method = method;
    return m;
}

// Two rows with the same key collapse into one, the later replacing the earlier, so a lost entry
// shows up as a missing key. The map also sorts by character code, which the expected key lists
// rely on: upper case comes before lower case, whatever order the catalogue has.
std::map<QString, DemoEntry> rowsByKey(const Catalogue& list, const QString& demosDir)
{
    std::map<QString, DemoEntry> rows;
    for (int i = 0; i < list.size(); ++i)
        rows[KeyOfRow(list.at(i), demosDir)] = list.at(i);
    return rows;
}

TEST(DemoFormatNames, WhichNamesAreDemosAndTheirCaptions)
{
    struct Case {
        const char* name;
        const char* caption; // nullptr: not a demo
        // 0 stands for a .dm3. It is not compared for names that are no demos.
        int protocol;
    } cases[] = {
        {"final.dm3", "final", 0},
        {"final.dm_68", "final.dm_68", 68},
        {"final.DM_68", "final.DM_68", 68},
        {"a.b.dm_48", "a.b.dm_48", 48},
        {"x.dm_66", "x.dm_66", 66},
        {"x.dm_67", "x.dm_67", 67},
        {"x.dm_70", "x.dm_70", 70},
        {"x.dm_71", "x.dm_71", 71},
        {"x.dm_69", nullptr, 0},      // no such protocol
        {"x.dm_", nullptr, 0},
        {"x.dm_068", "x.dm_068", 68}, // up to three digits, read as a number
        {"x.DM3", nullptr, 0},        // .dm3 keeps its letter case
        {"x.dm_68.txt", nullptr, 0},
        {"x.dm_68.dm3", nullptr, 0},  // its caption would name the file x.dm_68
        {"x.dm_6.dm3", "x.dm_6", 0},
        {".dm_68", ".dm_68", 68},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        // The scanner's check and the format module's check must agree on every name, or a file
        // could be listed by one and refused by the other.
        EXPECT_EQ(demoformat::IsDemoName(name), c.caption != nullptr);
        EXPECT_EQ(IsDemoFileName(name), c.caption != nullptr);
        if (!c.caption)
            continue;
        EXPECT_EQ(DemoFileCaption(name), QLatin1String(c.caption));
        // The protocol is read from the caption, not the file name. That works because a later
        // format keeps its suffix there, while "final" has none and gives 0.
        EXPECT_EQ(demoformat::ProtocolOfName(DemoFileCaption(name)), c.protocol);
        // The file name of the caption is the file itself: delete and rename reach it.
        EXPECT_EQ(demoformat::DemoFileName(DemoFileCaption(name)), name);
    }
}

// A typed name that already ends in the demo's own suffix, in any letter case, is kept. Any other
// gets the old suffix added in the letter case it had, so "best" for Final.DM_71 becomes
// best.DM_71. A .dm3 caption carries no suffix, so a typed best.dm_68 would stand for the file
// best.dm_68 and is refused.
TEST(DemoFormatNames, RenamingKeepsTheFormat)
{
    struct Case {
        const char* caption;
        const char* typed;
        const char* result; // "" refused
    } cases[] = {
        {"final", "best", "best"},
        {"final", "best.dm3", "best.dm3"},          // as ever: the file becomes best.dm3.dm3
        {"final", "best.dm_68", ""},                // would name another file
        {"final.dm_68", "best", "best.dm_68"},
        {"final.dm_68", "best.dm_68", "best.dm_68"},
        {"final.dm_68", "best.DM_68", "best.DM_68"},
        {"final.dm_68", "best.dm_67", "best.dm_67.dm_68"},
        {"final.dm_68", "best.dm3", "best.dm3.dm_68"},
        {"Final.DM_71", "best", "best.DM_71"},
        {"final.dm_68", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(demoformat::RenamedCaption(QString::fromLatin1(c.caption), QString::fromLatin1(c.typed)),
                  QLatin1String(c.result))
            << c.caption << " -> " << c.typed;
}

TEST(DemoFormatNames, LengthEstimatesUseTheFormatsRate)
{
    // A .dm3 keeps its estimate; a later format divides by its rate, half-way to even.
    EXPECT_EQ(demoformat::EstimateSecondsOf(1048576, 0), 776);
    // A caption without a later suffix takes the .dm3 estimate: 1048576 * 74 / 100000 is 775.9,
    // which rounds to 776.
    EXPECT_EQ(DemoRowSeconds(QStringLiteral("final"), 1048576), 776);
    for (int protocol : {48, 66, 67, 68, 70, 71}) {
        SCOPED_TRACE(protocol);
        const std::int64_t rate = demoformat::LaterDemoBytesPerSecond(protocol);
        // A rate of zero would make every size below zero as well, so the checks after this would
        // say nothing about the division.
        ASSERT_GT(rate, 0);
        EXPECT_EQ(demoformat::EstimateSecondsOf(0, protocol), 0);
        EXPECT_EQ(demoformat::EstimateSecondsOf(rate * 100, protocol), 100);
        // This size and the next lie just either side of half a second, for odd and even rates
        // alike. With a rate of 7 they would be 702 and 705 bytes, or 100.3 and 100.7 seconds. The
        // exact half is not tried here.
        EXPECT_EQ(demoformat::EstimateSecondsOf(rate * 100 + rate / 2 - 1, protocol), 100);
        EXPECT_EQ(demoformat::EstimateSecondsOf(rate * 100 + (rate + 1) / 2 + 1, protocol), 101);
        // The row is given only a caption and a size, so the protocol has to come out of the
        // caption's suffix.
        EXPECT_EQ(DemoRowSeconds(QStringLiteral("x.dm_%1").arg(protocol), rate * 60), 60);
    }
    EXPECT_EQ(demoformat::LaterDemoBytesPerSecond(66), demoformat::LaterDemoBytesPerSecond(68));
    EXPECT_EQ(demoformat::LaterDemoBytesPerSecond(70), demoformat::LaterDemoBytesPerSecond(71));
}

// What the catalogue shows of each real recording of a later format.
struct RealRow {
    // Also the expected caption, the disk row's key and the end of the pak row's key, since later
    // formats keep their suffix in all three.
    const char* file;
    const char* map;      // Map column (lower-cased)
    const char* host;
    const char* gameType; // Gametype column
    const char* protocol; // Protocol column
    // This is an estimate and can be far from the playing time: udt_dm_68_osp_chat is listed with
    // 9 seconds, while its full read measures 17523 ms.
    const char* length;   // Length (est.) from the file size and the format's rate
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of RealRow.
// Without it a failure would print the raw bytes of the struct instead of the file name.
void PrintTo(const RealRow& r, std::ostream* os) { *os << r.file; }

class LaterFormatRows : public ::testing::TestWithParam<RealRow> {
protected:
    // The check sits in SetUp so that it runs before the body of each instantiated row reads its
    // recording.
    void SetUp() override { REELCASTER_NEED_FIXTURES("demos"); }
};

// The same bytes are laid out twice, as a loose file and as a deflated pak member, and one build
// has to list both. Every column compared must come out the same, so a difference between the disk
// reader and the pak reader fails here.
TEST_P(LaterFormatRows, OnDiskAndInAPakShowTheRecordedValues)
{
    const RealRow& r = GetParam();
    const QByteArray bytes = fileBytes(fixture(QLatin1String(r.file)));
    ASSERT_FALSE(bytes.isEmpty());
    QTemporaryDir tmp;
    const QString demos = tmp.path() + "/demos";
    writeFile(demos + "/" + r.file, bytes);
    ZipWriter zip;
    zip.add(member(std::string("demos/") + r.file, bytes.toStdString(), 8));
    ASSERT_TRUE(zip.write(tmp.path() + "/pak9.pk3"));

    Catalogue list;
    ASSERT_TRUE(BuildCatalogue(list, demos, tmp.path()));
    // The loop below indexes rows 0 and 1, so a wrong count has to end the test here.
    ASSERT_EQ(list.size(), 2);
    for (int i = 0; i < 2; ++i) {
        const DemoEntry& row = list.at(i);
        // The location is what tells the disk row from the pak row in a failure message, as the
        // other expected values are the same for both.
        SCOPED_TRACE(row.column(ColLocation).toStdString());
        EXPECT_EQ(row.Caption, QLatin1String(r.file));
        EXPECT_EQ(row.column(ColMap), QLatin1String(r.map));
        EXPECT_EQ(row.column(ColHostname), QLatin1String(r.host));
        EXPECT_EQ(row.column(ColGametype), QLatin1String(r.gameType));
        EXPECT_EQ(row.column(ColProtocol), QLatin1String(r.protocol));
        EXPECT_EQ(row.column(ColLength), QLatin1String(r.length));
        // Whole kilobytes, rounded down: 2047 bytes would show as 1 KB.
        EXPECT_EQ(row.column(ColSize), QStringLiteral("%1 KB").arg(bytes.size() / 1024));
    }
    const auto keys = rowsByKey(list, demos);
    EXPECT_EQ(keys.count(QLatin1String(r.file)), 1u);
    // A pak row's key is the pak's file name, an underscore and the member's name without its
    // folder.
    EXPECT_EQ(keys.count(QStringLiteral("pak9.pk3_") + QLatin1String(r.file)), 1u);
    // The total adds up the rows' whole seconds. For the 00:15:17 recording that is 917 * 2 = 1834
    // seconds, or 00:30:34.
    EXPECT_EQ(list.CatalogueLength, SecondsToTime(2 * TimeToSeconds(QLatin1String(r.length))));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Fixtures, LaterFormatRows, ::testing::Values(
    RealRow{"udt_dm_48_duel.dm_48", "ztn3tourney1", "CPL Europe Tourney #19", "Tournament", "48", "00:15:17"},
    RealRow{"udt_dm_68_team_chat.dm_68", "q3dm7", "noname", "Team Deathmatch", "68", "00:00:52"},
    RealRow{"udt_dm_68_osp_chat.dm_68", "cpm3a", "mooooh!", "Free for All", "68", "00:00:09"},
    RealRow{"udt_dm_68_osp_gameplay_types.dm_68", "cpm3a", "mooooh!", "Free for All", "68", "00:00:16"},
    RealRow{"udt_dm_68_cpma_core_gameplay_dev.dm_68", "cpm3a", "mooooh!", "Tournament", "68", "00:00:05"},
    RealRow{"udt_dm_68_cpma_player_name_with_colon_space.dm_68", "cpm3a", "mooooh!", "Tournament", "68", "00:00:06"}));
// clang-format on

// final.dm3 and final.dm_68 side by side: two rows, two captions, two keys; the .dm3 keeps
// the caption and key it always had.
TEST(LaterFormatCatalogue, SameNameInBothFormatsGivesTwoRowsAndTwoKeys)
{
    REELCASTER_NEED_FIXTURES("demos");
    const QByteArray later = fileBytes(fixture("udt_dm_68_osp_chat.dm_68"));
    QTemporaryDir tmp;
    const QString demos = tmp.path() + "/demos";
    writeFile(demos + "/final.dm3", demowriter::typicalDemo("q3dm17", 0, {"Visor"}, 20000));
    writeFile(demos + "/final.dm_68", later);
    writeFile(demos + "/ctf/final.DM_68", later);
    writeFile(demos + "/ctf/odd.dm_68.dm3", demowriter::typicalDemo("q3dm1", 0, {"A"}, 3000)); // left out
    writeFile(demos + "/ctf/odd.dm_69", later);                                                // left out
    // The size is passed because the text holds zero bytes, at the first of which a plain
    // conversion would stop. Eight escapes, seven letters and the closing zero make 16.
    writeFile(demos + "/broken.dm_71", QByteArray("\x01\x00\x00\x00\xff\xff\x00\x00garbage", 16));
    // Not regular files: never opened (a FIFO would wait for a writer), rows of a demo that
    // cannot be read.
    ASSERT_EQ(::mkfifo(QFile::encodeName(demos + "/fifo.dm_68").constData(), 0600), 0);
    // Reading this link would never reach an end, so the scan must judge what the link leads to
    // and not just its name.
    ASSERT_TRUE(QFile::link("/dev/zero", demos + "/zero.dm_70"));

    Catalogue list;
    const std::int64_t total = ScanDemoDirectory(demos, list);
    const auto rows = rowsByKey(list, demos);
    QStringList keys;
    for (const auto& [key, row] : rows)
        keys << key + "=" + row.Caption;
    // Keys hold the subfolder with a backslash, while captions leave it out. Both odd files are
    // absent, and the two spellings of the later suffix are kept as they are on disk.
    EXPECT_EQ(keys, QStringList({"broken.dm_71=broken.dm_71", "ctf\\final.DM_68=final.DM_68", "fifo.dm_68=fifo.dm_68",
                                 "final=final", "final.dm_68=final.dm_68", "zero.dm_70=zero.dm_70"}));
    for (const char* unread : {"fifo.dm_68", "zero.dm_70"}) {
        EXPECT_EQ(rows.at(unread).column(ColMap), "-1") << unread;
        EXPECT_EQ(rows.at(unread).column(ColSize), "0 KB") << unread;
    }
    EXPECT_EQ(rows.at("final").column(ColMap), "q3dm17");
    // With the 20000 given to typicalDemo as the size in bytes, the .dm3 estimate is 20000 * 74 /
    // 100000 = 14.8, shown as 15 seconds.
    EXPECT_EQ(rows.at("final").column(ColLength), "00:00:15");
    EXPECT_EQ(rows.at("final.dm_68").column(ColMap), rows.at("ctf\\final.DM_68").column(ColMap));
    // Two unread rows would also be equal to each other, so the comparison above needs this one to
    // mean that the map was found.
    EXPECT_NE(rows.at("final.dm_68").column(ColMap), "-1");
    // A later-format file whose game state cannot be read still gets its row, as a .dm3 does.
    EXPECT_EQ(rows.at("broken.dm_71").column(ColMap), "-1");
    EXPECT_EQ(rows.at("broken.dm_71").column(ColGametype), "N/A");
    // The scan's return value must match the lengths as shown, each rounded on its own, including
    // those of rows that could not be read.
    std::int64_t sum = 0;
    for (const auto& [key, row] : rows)
        sum += TimeToSeconds(row.column(ColLength));
    EXPECT_EQ(total, sum);
}

// A pak holding the same name in both formats, later formats in other letter cases and
// folders, and members that are not demos.
TEST(LaterFormatCatalogue, PakDemosOfBothFormats)
{
    REELCASTER_NEED_FIXTURES("demos");
    const std::string later = fileBytes(fixture("udt_dm_68_cpma_core_gameplay_dev.dm_68")).toStdString();
    const std::string dm3 = demowriter::typicalDemo("q3dm6", 1, {"Visor"}, 9000).toStdString();
    QTemporaryDir tmp;
    ZipWriter zip;
    zip.add(member("demos/x.dm_68", later, 8));
    zip.add(member("demos/x.dm3", dm3, 8));
    // The folder and the suffix are matched in any letter case, and a subfolder of demos counts
    // too. The folder does not appear in the key.
    zip.add(member("DEMOS/SUB/Y.DM_68", later, 0));
    zip.add(member("demos/z.dm_68.dm3", dm3));
    zip.add(member("demos/w.dm_69", later));
    zip.add(member("demos/readme.txt", "text"));
    // The name is that of a demo, but outside the demos folder it gets no row.
    zip.add(member("maps/x.dm_68", later));
    ASSERT_TRUE(zip.write(tmp.path() + "/p.pk3"));

    Catalogue list;
    // The demo folder does not exist. The build still succeeds, so all rows come from the pak.
    ASSERT_TRUE(BuildCatalogue(list, tmp.path() + "/none", tmp.path()));
    const auto rows = rowsByKey(list, tmp.path() + "/none");
    QStringList keys;
    for (const auto& [key, row] : rows)
        keys << key;
    // Character order puts Y before x, and p.pk3_x before the longer key that begins with it. The
    // .dm3 loses its suffix, which keeps it apart from x.dm_68.
    EXPECT_EQ(keys, QStringList({"p.pk3_Y.DM_68", "p.pk3_x", "p.pk3_x.dm_68"}));
    EXPECT_EQ(rows.at("p.pk3_x").column(ColMap), "q3dm6");
    EXPECT_EQ(rows.at("p.pk3_x.dm_68").ImageIndex, IconPakDemo);
    EXPECT_EQ(rows.at("p.pk3_x.dm_68").Caption, "x.dm_68");
    EXPECT_EQ(rows.at("p.pk3_Y.DM_68").Caption, "Y.DM_68");
    EXPECT_EQ(rows.at("p.pk3_x.dm_68").column(ColMap), "cpm3a");
    EXPECT_EQ(rows.at("p.pk3_Y.DM_68").column(ColMap), "cpm3a");
    // The quick read by name reads the same member.
    EXPECT_EQ(QuickInfoFromDemoPak(tmp.path() + "/p.pk3", "demos\\X.DM_68"),
              QString::fromLatin1(LaterQuickInfo(QByteArrayView(later.data(), qsizetype(later.size())), 68)));
    // The comparison above would also hold if both sides were empty; finding the map name rules
    // that out. Members are asked for with backslashes though the zip stores forward slashes.
    EXPECT_TRUE(QuickInfoFromDemoPak(tmp.path() + "/p.pk3", "demos\\x.dm_68").contains("\\mapname\\"));
}

// OpenArena's own pak demos (.dm_70 and .dm_71), when its data is installed: every one a
// row with the values of its game state and the length its size gives.
TEST(LaterFormatCatalogue, OpenArenaPakDemos)
{
    const QString base = QStringLiteral("/usr/share/games/openarena/baseoa");
    if (!QFileInfo(base + "/pak6-misc.pk3").isFile())
        GTEST_SKIP() << "OpenArena's data is not installed (apt-get install openarena-data)";
    Catalogue list;
    // With an empty demo folder only the paks under base are listed.
    ASSERT_TRUE(BuildCatalogue(list, QString(), base));
    QStringList rows;
    for (int i = 0; i < list.size(); ++i) {
        const DemoEntry& r = list.at(i);
        rows << QStringList{KeyOfRow(r, QString()), r.column(ColMap), r.column(ColLength), r.column(ColGametype),
                            r.column(ColProtocol)}
                    .join('|');
    }
    // Rows are compared in the catalogue's own order here, as they do not pass through rowsByKey.
    EXPECT_EQ(rows, QStringList({
                        "pak6-patch088.pk3_demo088-test1.dm_71|oa_shouse|00:03:22|Free for All|71",
                        "pak6-misc.pk3_flyby_compromise.dm_70|ctf_compromise|00:00:15|Capture the Flag|70",
                        "pak6-misc.pk3_flyby_hydronex.dm_70|hydronex|00:00:11|Capture the Flag|70",
                        "pak6-misc.pk3_flyby_oa_dm3.dm_70|oa_dm3|00:00:12|Free for All|70",
                        "pak6-misc.pk3_flyby_oaspirit.dm_70|oa_spirit3|00:00:09|Free for All|70",
                        "pak6-misc.pk3_flyby_suspended.dm_70|suspended|00:00:07|Free for All|70",
                        "pak6-misc.pk3_stress_bases3.dm_70|oa_bases3|00:00:58|Capture the Flag|70",
                        "pak6-misc.pk3_stress_q3dm6ishv2.dm_70|q3dm6ish_v2|00:00:51|Free for All|70",
                        "pak6-misc.pk3_stress_sago.dm_70|oasago2|00:01:42|Capture the Flag|70",
                        "pak6-misc.pk3_stress_schism.dm_70|schism-b2|00:02:21|Free for All|70",
                    }));
    // The ten lengths above add up to 608 seconds.
    EXPECT_EQ(list.CatalogueLength, "00:10:08");
}

// The full read of a later format on disk and in a pak: the values of its game state,
// its score tables and its exact playing time.
TEST(LaterFormatFullRead, DiskAndPakGiveTheSameHeader)
{
    REELCASTER_NEED_FIXTURES("demos");
    const QString name = "udt_dm_68_osp_gameplay_types.dm_68";
    const QByteArray bytes = fileBytes(fixture(name));
    QTemporaryDir tmp;
    ZipWriter zip;
    zip.add(member("demos/" + name.toStdString(), bytes.toStdString(), 8));
    ASSERT_TRUE(zip.write(tmp.path() + "/p.pk3"));

    QStringList reports;
    // The lambda refers to the local list, so the former reporter must be back before the test
    // ends. For that reason no ASSERT, which would return early, may stand between here and the
    // restoring call.
    const auto previous = catalogue::setReporter([&](const QString& t) { reports << t; });
    // Both reads fill the one global header. Clearing it before each and copying it after keeps
    // values of the disk read from passing as those of the pak read.
    DemoHeader.clear();
    GetFromDemo(fixture(name));
    const DemoHeaderRecord disk = DemoHeader;
    DemoHeader.clear();
    GetFromDemoPak(tmp.path() + "/p.pk3", "demos\\" + name);
    const DemoHeaderRecord pak = DemoHeader;
    DemoHeader.clear();
    catalogue::setReporter(previous);
    EXPECT_TRUE(reports.isEmpty()) << reports.join('|').toStdString();

    EXPECT_TRUE(disk.Info.startsWith('\\'));
    EXPECT_TRUE(disk.Info.endsWith('\\'));
    EXPECT_EQ(GetInfoValue("mapname", disk.Info), "cpm3a");
    // The quick read gives nothing when the host name's value is empty. A missing key is a
    // different case: GetInfoValue returns "-1" for it, which is not empty.
    EXPECT_EQ(QuickInfoFromDemo(bytes.size(), fixture(name)), GetInfoValue("sv_hostname", disk.Info).isEmpty()
                                                                   ? QString()
                                                                   : QString::fromLatin1(LaterQuickInfo(bytes, 68)));
    // The last character, the closing backslash, is cut off before comparing, so the full
    // information has to begin with the quick one and may go on after it.
    EXPECT_TRUE(disk.Info.startsWith(QString::fromLatin1(LaterQuickInfo(bytes, 68)).chopped(1)));
    // The catalogue's estimate for this same recording is only 16 seconds.
    EXPECT_EQ(disk.DurationMs, 33726); // first to last snapshot
    EXPECT_EQ(disk.FileSize, "31 KB");
    EXPECT_FALSE(disk.Players.isEmpty());
    EXPECT_EQ(pak.Info, disk.Info);
    EXPECT_EQ(pak.Players, disk.Players);
    EXPECT_EQ(pak.Scores, disk.Scores);
    EXPECT_EQ(pak.MapTitle, disk.MapTitle);
    EXPECT_EQ(pak.DurationMs, disk.DurationMs);
    EXPECT_EQ(pak.FileSize, disk.FileSize);
    // Not compared with the disk read, whose date would be that of the fixture file. member() sets
    // no date, so the pak's is the same on every run.
    EXPECT_EQ(pak.FileDate, "14 Dec 2001 12:00:00");
}

// Damaged later-format demos: a full read never fails loudly for them and never reads past
// the data; the header holds what a .dm3 with nothing recognisable gives.
TEST(LaterFormatFullRead, DamagedFilesGiveAnEmptyServerInformation)
{
    QTemporaryDir tmp;
    // Sizes are spelled out because zero bytes would otherwise end the arrays early. The first
    // entry is shorter than the eight bytes that the others begin with.
    const QList<QByteArray> damaged = {
        QByteArray(3, '\x01'),
        QByteArray("\x01\x00\x00\x00\x00\x00\x00\x00", 8),
        QByteArray("\x01\x00\x00\x00\xff\xff\xff\x7f", 8),
        QByteArray("\x01\x00\x00\x00\x10\x00\x00\x00", 8) + QByteArray(16, '\xff'),
        QByteArray("\xff\xff\xff\xff\xff\xff\xff\xff", 8),
    };
    for (qsizetype i = 0; i < damaged.size(); ++i) {
        const QString path = tmp.path() + QStringLiteral("/d%1.dm_68").arg(i);
        writeFile(path, damaged[i]);
        QStringList reports;
        const auto previous = catalogue::setReporter([&](const QString& t) { reports << t; });
        DemoHeader.clear();
        GetFromDemo(path);
        // Restored before the checks, while the list the lambda refers to is still alive.
        catalogue::setReporter(previous);
        EXPECT_TRUE(reports.isEmpty()) << i;
        // A lone backslash is the empty server information. It is not the empty text, and
        // GetInfoValue finds no key in it.
        EXPECT_EQ(DemoHeader.Info, "\\") << i;
        // -1 means that no playing time was measured, which keeps it apart from a length of zero.
        EXPECT_EQ(DemoHeader.DurationMs, -1) << i;
        // The size does not depend on the contents, so it is filled in even for a damaged demo.
        EXPECT_FALSE(DemoHeader.FileSize.isEmpty()) << i;
    }
    // The header is global and would otherwise carry the last damaged demo into whichever test
    // runs next.
    DemoHeader.clear();
}

// reelcaster-cli over the later formats: header prints the playing time the read measured
// (a .dm3 records none: no such fields), catalogue lists their rows with their keys.
TEST(LaterFormatCli, HeaderPrintsThePlayingTimeAndCatalogueListsTheRows)
{
    REELCASTER_NEED_FIXTURES("demos");
    QTemporaryDir tmp;
    const QString demos = tmp.path() + "/demos";
    writeFile(demos + "/final.dm_68", fileBytes(fixture("udt_dm_68_osp_chat.dm_68")));
    writeFile(demos + "/final.dm3", demowriter::typicalDemo("q3dm17", 0, {"Visor"}, 20000));

    const testsupport::CliRun tsv = testsupport::runCli({"header", demos + "/final.dm_68"});
    ASSERT_EQ(tsv.exitCode, 0) << tsv.err.toStdString();
    QStringList names;
    std::map<QString, QString> values;
    for (const QStringList& row : testsupport::tsvRows(tsv.out)) {
        // Both fields are read next, so a row of another width must stop the test first.
        ASSERT_EQ(row.size(), 2);
        names << row[0];
        // emplace keeps the first value of a name that occurs again, while the names list records
        // every occurrence in order.
        values.emplace(row[0], row[1]);
    }
    // Only the first eight names are fixed; what follows the first Player depends on the
    // recording.
    EXPECT_EQ(names.mid(0, 8), QStringList({"Info", "FileDate", "FileSize", "MapTitle", "MapMusic", "Duration",
                                            "DurationMs", "Player"}));
    // The milliseconds are cut to whole seconds: 17523 gives 17, where rounding would give 18.
    EXPECT_EQ(values["Duration"], "00:00:17");
    EXPECT_EQ(values["DurationMs"], "17523");
    EXPECT_EQ(values["FileSize"], "18 KB");
    EXPECT_EQ(GetInfoValue("mapname", values["Info"]), "cpm3a");

    const testsupport::CliRun json = testsupport::runCli({"header", demos + "/final.dm_68", "--format", "json"});
    ASSERT_EQ(json.exitCode, 0) << json.err.toStdString();
    const QJsonObject doc = QJsonDocument::fromJson(json.outBytes).object();
    EXPECT_EQ(doc.value("Duration").toString(), "00:00:17");
    // toInteger returns 0 for a JSON string, so this also checks that the field is written as a
    // number.
    EXPECT_EQ(doc.value("DurationMs").toInteger(), 17523);
    EXPECT_EQ(doc.value("Info").toString(), values["Info"]);

    const testsupport::CliRun dm3 = testsupport::runCli({"header", demos + "/final.dm3", "--format", "json"});
    ASSERT_EQ(dm3.exitCode, 0);
    EXPECT_FALSE(QJsonDocument::fromJson(dm3.outBytes).object().contains("Duration"));
    // Searching the text output for this word covers DurationMs too, since it begins the same way.
    EXPECT_FALSE(testsupport::runCli({"header", demos + "/final.dm3"}).out.contains("Duration"));

    const testsupport::CliRun list = testsupport::runCli({"catalogue", "--demos", demos});
    ASSERT_EQ(list.exitCode, 0) << list.err.toStdString();
    const QList<QStringList> rows = testsupport::tsvRows(list.out);
    // A heading row, the two demos and the total.
    ASSERT_EQ(rows.size(), 4);
    // The key takes field 0, so catalogue column n is found in field 1 + n.
    EXPECT_EQ((QStringList{rows[1][0], rows[1][19], rows[1][1 + ColMap], rows[1][1 + ColLength]}),
              QStringList({"final", "final", "q3dm17", "00:00:15"}));
    // The list shows the estimate from the file size, 9 seconds, and not the 17 that header
    // measures for the same file.
    EXPECT_EQ((QStringList{rows[2][0], rows[2][19], rows[2][1 + ColMap], rows[2][1 + ColLength]}),
              QStringList({"final.dm_68", "final.dm_68", "cpm3a", "00:00:09"}));
    // The total row has just two fields, and its time is the sum of the estimates, 15 + 9.
    EXPECT_EQ(rows[3], QStringList({"Total", "00:00:24"}));
}

} // namespace
