// reelcaster-cli events: the events of a demo file or a pak member, as TSV or JSON, and its
// exit codes for what it cannot read or decode.
#include "support/CliRun.h"
#include "support/Fixtures.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using testsupport::runCli;

// The name is joined to the folder as it is, so the folder's string has to end in a separator. The
// tests that call this start with REELCASTER_NEED_FIXTURES.
QString demoFixture(const char* name)
{
    return testsupport::fixtureFolder("demos") + QLatin1String(name);
}

TEST(EventsCli, ListsTheEventsOfADemo)
{
    REELCASTER_NEED_FIXTURES("demos");
    const auto tsv = runCli({QStringLiteral("events"), demoFixture("udt_dm_68_team_chat.dm_68")});
    ASSERT_EQ(tsv.exitCode, 0) << tsv.err.toStdString();
    const QList<QStringList> rows = testsupport::tsvRows(tsv.out);
    // Eight rows are the header and seven events; the JSON below has no header and so holds seven.
    // The assertion stops the test before the rows are indexed.
    ASSERT_EQ(rows.size(), 8);
    EXPECT_EQ(rows[0], (QStringList{"Time", "Kind", "Who", "What"}));
    EXPECT_EQ(rows[1], (QStringList{"0:01.650", "team chat", "sausage", "^5a"}));
    // This score and the obituary after it share one time, so their order within that time is
    // checked too.
    EXPECT_EQ(rows[3], (QStringList{"0:07.821", "score", "red team", "-1"}));
    EXPECT_EQ(rows[4], (QStringList{"0:07.821", "obituary", "Grunt", "died (lava)"}));

    const auto json = runCli({QStringLiteral("events"), demoFixture("udt_dm_68_team_chat.dm_68"), QStringLiteral("--format"),
                              QStringLiteral("json")});
    ASSERT_EQ(json.exitCode, 0);
    // Text that is no valid JSON gives an empty object here, and then the size check on the events
    // fails instead of the parse.
    const QJsonObject doc = QJsonDocument::fromJson(json.outBytes).object();
    const QJsonArray events = doc.value(QStringLiteral("events")).toArray();
    ASSERT_EQ(events.size(), 7);
    // The same moment as 0:01.650 in the TSV, here as a plain number of milliseconds.
    EXPECT_EQ(events[0].toObject().value(QStringLiteral("TimeMs")).toInt(), 1650);
    EXPECT_EQ(events[0].toObject().value(QStringLiteral("Kind")).toString(), QStringLiteral("team chat"));
    EXPECT_EQ(doc.value(QStringLiteral("Errors")).toInt(), 0);
}

TEST(EventsCli, ReadsAPakMember)
{
    const QString pak = QStringLiteral("/usr/share/games/openarena/baseoa/pak6-patch088.pk3");
    if (!QFileInfo::exists(pak))
        GTEST_SKIP() << "OpenArena is not installed (apt-get install openarena)";
    // With two paths the first is the pak and the second the member inside it. The pak comes from
    // an installed package and not from the fixtures, hence the skip above where it is absent.
    const auto r = runCli({QStringLiteral("events"), pak, QStringLiteral("demos/demo088-test1.dm_71")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QList<QStringList> rows = testsupport::tsvRows(r.out);
    // The header and the 77 obituaries counted below make at least 78 rows; chats and other kinds
    // come on top.
    ASSERT_GT(rows.size(), 77);
    EXPECT_EQ(rows[1], (QStringList{"0:00.150", "obituary", "Jenna", "died (lava)"}));
    // The tabs on both sides tie the match to a whole column, so a chat that merely has the word
    // in its text is not counted.
    EXPECT_EQ(r.out.count(QStringLiteral("\tobituary\t")), 77);
}

// The plain formats list their frags like the later ones, with no warning: a .dm3 duel's
// first frag after the match start, and a .dm_48 one's count.
TEST(EventsCli, ListsTheFragsOfThePlainFormats)
{
    REELCASTER_NEED_FIXTURES("demos");
    const struct {
        const char* name;
        QStringList row; // one of its rows
        qsizetype obituaries;
    } cases[] = {
        {"udt_dm3_duel.dm3", {"1:53.450", "obituary", "fatal^41^7ty", "Blue (lightning)"}, 15},
        {"udt_dm_48_duel.dm_48", {"1:05.700", "obituary", "^0cK^3-^7fatal^01^7ty", "^2c58^3|^2PELE ^3[^2PK^3]^7 (railgun)"}, 18},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = runCli({QStringLiteral("events"), demoFixture(c.name)});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        // Exit code 0 does not rule out a warning: a demo that ends inside a message also gives 0,
        // with a message on stderr. So stderr is checked by itself.
        EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
        EXPECT_TRUE(testsupport::tsvRows(r.out).contains(c.row)) << r.out.toStdString();
        EXPECT_EQ(r.out.count(QStringLiteral("\tobituary\t")), c.obituaries);
    }
}

// The codes told apart here: 0 for a demo read at least in part, 2 for arguments that make no
// sense, 3 for a file that cannot be read, 4 for a file without a game state.
TEST(EventsCli, ExitCodes)
{
    REELCASTER_NEED_FIXTURES("demos");
    QTemporaryDir dir;
    const QString cut = dir.filePath(QStringLiteral("cut.dm_68"));
    {
        // The inner scope closes both files, so the bytes are on disk before the program is run on
        // them.
        QFile in(demoFixture("udt_dm_68_osp_chat.dm_68"));
        QFile out(cut);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly));
        out.write(in.read(9000));
    }
    const QString empty = dir.filePath(QStringLiteral("empty.dm_68"));
    // Opening for writing creates the file, and the temporary object closes it again at the end of
    // the statement, which leaves it zero bytes long.
    QFile(empty).open(QIODevice::WriteOnly);
    // The directory fails on its name (2) while missing.dm_68 has a demo's name and fails on
    // reading (3).
    const struct {
        QStringList args;
        int code;
        const char* message; // a part of the message on stderr
    } cases[] = {
        {{"events", dir.filePath("missing.dm_68")}, 3, "cannot read"},
        {{"events", dir.path()}, 2, "not a demo's name"},
        {{"events", empty}, 4, "no game state"},
        {{"events", cut}, 0, "the file ends inside a message"},
        {{"events", demoFixture("udt_dm_68_osp_chat.dm_68"), "--format", "xml"}, 2, "--format"},
        {{"events", "/nonexistent.pk3", "demos/x.dm_68"}, 3, "cannot read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const auto r = runCli(c.args);
        EXPECT_EQ(r.exitCode, c.code);
        EXPECT_TRUE(r.err.contains(QLatin1String(c.message))) << r.err.toStdString();
    }
}

} // namespace

namespace {

// reelcaster-cli cut: a clip of a pak demo is written to disk and reads back as a demo of
// the same protocol with the range's snapshots.
TEST(CutCli, CutsAPakDemoToAFile)
{
    const QString pak = QStringLiteral("/usr/share/games/openarena/baseoa/pak6-patch088.pk3");
    if (!QFileInfo::exists(pak))
        GTEST_SKIP() << "OpenArena is not installed (apt-get install openarena)";
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("clip.dm_71"));
    // A time may be minutes and seconds or plain seconds: 70 s and 90 s here. Both ends belong to
    // the clip, so 20000 ms in steps of 50 ms would give 401 snapshots; each of the two 100 ms
    // steps takes one away, which leaves 399.
    const auto r = runCli({QStringLiteral("cut"), pak, QStringLiteral("demos/demo088-test1.dm_71"), QStringLiteral("--from"),
                           QStringLiteral("1:10"), QStringLiteral("--to"), QStringLiteral("90"), QStringLiteral("--out"), out});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Game time 70 s to 90 s of a demo whose first snapshot is at server time 137300, 50 ms
    // apart but for two steps of 100 ms in this stretch.
    EXPECT_TRUE(r.out.contains(QLatin1String("399 snapshots, server time 207300 to 227300"))) << r.out.toStdString();
    // Event times count from the clip's own first snapshot, so the chat at 0:02.600 is at 1:12.600
    // in the source.
    const auto events = runCli({QStringLiteral("events"), out});
    ASSERT_EQ(events.exitCode, 0) << events.err.toStdString();
    EXPECT_TRUE(events.out.contains(QLatin1String("0:02.600\tchat\tSkelebot\t^2testplayer needs to stop calling my mommy.")))
        << events.out.toStdString();
}

// The plain formats are cut too: a clip of a .dm3 duel's stretch with a frag in it holds
// that frag, and of a .dm_48 one the snapshots of its range.
TEST(CutCli, CutsThePlainFormats)
{
    REELCASTER_NEED_FIXTURES("demos");
    QTemporaryDir dir;
    const QString dm3 = dir.filePath(QStringLiteral("clip.dm3"));
    const auto r = runCli({"cut", demoFixture("udt_dm3_duel.dm3"), "--from", "1:50", "--to", "2:00", "--out", dm3});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QLatin1String("199 snapshots, server time 312550 to 322550"))) << r.out.toStdString();
    const auto events = runCli({QStringLiteral("events"), dm3});
    ASSERT_EQ(events.exitCode, 0) << events.err.toStdString();
    // The frag that the source lists at 1:53.450, less the clip's start at 1:50.
    EXPECT_TRUE(testsupport::tsvRows(events.out).contains(QStringList{"0:03.450", "obituary", "fatal^41^7ty", "Blue (lightning)"}))
        << events.out.toStdString();

    const QString dm48 = dir.filePath(QStringLiteral("clip.dm_48"));
    const auto r48 = runCli({"cut", demoFixture("udt_dm_48_duel.dm_48"), "--from", "60", "--to", "70", "--out", dm48});
    ASSERT_EQ(r48.exitCode, 0) << r48.err.toStdString();
    // Ten seconds in even steps of 50 ms are 200 steps, and 201 snapshots with both ends.
    EXPECT_TRUE(r48.out.contains(QLatin1String("201 snapshots"))) << r48.out.toStdString();
}

TEST(CutCli, ExitCodes)
{
    REELCASTER_NEED_FIXTURES("demos");
    QTemporaryDir dir;
    const QString chat = demoFixture("udt_dm_68_osp_chat.dm_68");
    // A file already in the way, with four known bytes, to show whether a refused cut touches it.
    const QString taken = dir.filePath(QStringLiteral("taken.dm_68"));
    {
        QFile f(taken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("mine");
    }
    // Nothing creates this file beforehand and the cases that name it all fail, so one check after
    // the loop covers them together.
    const QString out = dir.filePath(QStringLiteral("out.dm_68"));
    // Code 5 stands for an output that cannot be written. The two cases with it have a good source
    // and range, so the output path alone decides; --force does not help against a directory. The
    // quotes around abc and -1 ask that the message repeat the refused text.
    const struct {
        QStringList args;
        int code;
        const char* message; // a part of the message on stderr
    } cases[] = {
        {{"cut", dir.filePath("missing.dm_68"), "--from", "0", "--to", "1", "--out", out}, 3, "cannot read"},
        {{"cut", dir.path(), "--from", "0", "--to", "1", "--out", out}, 2, "not a demo's name"},
        {{"cut", chat, "--from", "0", "--to", "1"}, 2, "cut needs --out"},
        {{"cut", chat, "--from", "abc", "--to", "1", "--out", out}, 2, "\"abc\""},
        {{"cut", chat, "--from", "-1", "--to", "1", "--out", out}, 2, "\"-1\""},
        {{"cut", chat, "--from", "5", "--to", "4", "--out", out}, 2, "before --from"},
        {{"cut", chat, "--from", "3600", "--to", "3700", "--out", out}, 2, "no snapshot"},
        {{"cut", chat, "--from", "0", "--to", "1", "--out", taken}, 5, "--force"},
        {{"cut", chat, "--from", "0", "--to", "1", "--out", dir.path(), "--force"}, 5, "directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const auto r = runCli(c.args);
        EXPECT_EQ(r.exitCode, c.code);
        EXPECT_TRUE(r.err.contains(QLatin1String(c.message))) << r.err.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(out)) << "no clip after a failure";
    QFile kept(taken);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("mine")) << "a file there is kept without --force";
    // Closed before the next run, since an open handle can keep a file from being replaced on some
    // platforms.
    kept.close();
    // The same arguments as the refused case, with --force added, so the flag alone makes the
    // difference.
    const auto forced = runCli({"cut", chat, "--from", "0", "--to", "1", "--out", taken, "--force"});
    EXPECT_EQ(forced.exitCode, 0) << forced.err.toStdString();
    // Far more than the four bytes that were there, so the clip has taken their place.
    EXPECT_GT(QFileInfo(taken).size(), 1000);
}

} // namespace
