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
    ASSERT_EQ(rows.size(), 8);
    EXPECT_EQ(rows[0], (QStringList{"Time", "Kind", "Who", "What"}));
    EXPECT_EQ(rows[1], (QStringList{"0:01.650", "team chat", "sausage", "^5a"}));
    EXPECT_EQ(rows[3], (QStringList{"0:07.821", "score", "red team", "-1"}));
    EXPECT_EQ(rows[4], (QStringList{"0:07.821", "obituary", "Grunt", "died (lava)"}));

    const auto json = runCli({QStringLiteral("events"), demoFixture("udt_dm_68_team_chat.dm_68"), QStringLiteral("--format"),
                              QStringLiteral("json")});
    ASSERT_EQ(json.exitCode, 0);
    const QJsonObject doc = QJsonDocument::fromJson(json.outBytes).object();
    const QJsonArray events = doc.value(QStringLiteral("events")).toArray();
    ASSERT_EQ(events.size(), 7);
    EXPECT_EQ(events[0].toObject().value(QStringLiteral("TimeMs")).toInt(), 1650);
    EXPECT_EQ(events[0].toObject().value(QStringLiteral("Kind")).toString(), QStringLiteral("team chat"));
    EXPECT_EQ(doc.value(QStringLiteral("Errors")).toInt(), 0);
}

TEST(EventsCli, ReadsAPakMember)
{
    const QString pak = QStringLiteral("/usr/share/games/openarena/baseoa/pak6-patch088.pk3");
    if (!QFileInfo::exists(pak))
        GTEST_SKIP() << "OpenArena is not installed (apt-get install openarena)";
    const auto r = runCli({QStringLiteral("events"), pak, QStringLiteral("demos/demo088-test1.dm_71")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QList<QStringList> rows = testsupport::tsvRows(r.out);
    ASSERT_GT(rows.size(), 77);
    EXPECT_EQ(rows[1], (QStringList{"0:00.150", "obituary", "Jenna", "died (lava)"}));
    EXPECT_EQ(r.out.count(QStringLiteral("\tobituary\t")), 77);
}

TEST(EventsCli, ExitCodes)
{
    REELCASTER_NEED_FIXTURES("demos");
    QTemporaryDir dir;
    const QString cut = dir.filePath(QStringLiteral("cut.dm_68"));
    {
        QFile in(demoFixture("udt_dm_68_osp_chat.dm_68"));
        QFile out(cut);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly));
        out.write(in.read(9000));
    }
    const QString empty = dir.filePath(QStringLiteral("empty.dm_68"));
    QFile(empty).open(QIODevice::WriteOnly);
    const struct {
        QStringList args;
        int code;
        const char* message; // a part of the message on stderr
    } cases[] = {
        {{"events", dir.filePath("missing.dm_68")}, 3, "cannot read"},
        {{"events", dir.path()}, 2, "not a demo's name"},
        {{"events", demoFixture("udt_dm3_duel.dm3")}, 0, "frags and power-ups are not read"},
        {{"events", demoFixture("udt_dm_48_duel.dm_48")}, 0, "frags and power-ups are not read"},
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
