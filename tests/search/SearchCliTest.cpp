// reelcaster-cli search and duplicates, run as real processes over an index of real demos:
// a demo, its renamed disk copy in a folder below and a copy inside a pak.
#include "support/CliRun.h"
#include "support/Fixtures.h"
#include "support/ZipWriter.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

using testsupport::CliRun;
using testsupport::runCli;

class SearchCli : public ::testing::Test {
protected:
    void SetUp() override
    {
        REELCASTER_NEED_FIXTURES("demos");
        demos = tmp.filePath("demos");
        base = tmp.filePath("base");
        nodes = tmp.filePath("nodes");
        indexFile = tmp.filePath("index.sqlite");
        ASSERT_TRUE(QDir().mkpath(demos + "/copies"));
        ASSERT_TRUE(QDir().mkpath(base));
        ASSERT_TRUE(QDir().mkpath(nodes));
        QFile fixture(testsupport::fixtureFolder("demos") + "udt_dm_68_osp_chat.dm_68");
        ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
        const QByteArray bytes = fixture.readAll();
        write(demos + "/osp_chat.dm_68", bytes);
        write(demos + "/copies/renamed.dm_68", bytes);
        ASSERT_TRUE(QFile::copy(testsupport::fixtureFolder("demos") + "udt_dm_68_team_chat.dm_68",
                                demos + "/team_chat.dm_68"));
        ASSERT_TRUE(testsupport::writeDeflatedPak(base + "/zz-demos.pk3",
                                                  {{"demos/in_pak.dm_68", bytes.toStdString()}}));
        // Stamps old enough to be trusted: a file younger than the file system's step is read
        // again by the next verification (the catalogue below), which forgets its full read.
        QThread::msleep(150);
        const CliRun r = runCli({"index", "--demos", demos, "--base", base, "--index", indexFile});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    }
    static void write(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    CliRun search(const QStringList& args) { return runCli(QStringList{"search", "--index", indexFile} + args); }

    QTemporaryDir tmp;
    QString demos, base, nodes, indexFile;
};

TEST_F(SearchCli, SearchListsTheCatalogueColumnsAndTheMatchOfEachMatch)
{
    const CliRun r = search({"--chat", "\"saying stuff\"", "--speaker", "myt"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QList<QStringList> rows = testsupport::tsvRows(r.out);
    ASSERT_EQ(rows.size(), 4) << r.out.toStdString();
    // The catalogue's header, then Match.
    const CliRun catalogue = runCli({"catalogue", "--demos", demos, "--base", base, "--index", indexFile});
    ASSERT_EQ(catalogue.exitCode, 0);
    EXPECT_EQ(rows[0], testsupport::tsvRows(catalogue.out).at(0) + QStringList{"Match"});
    // Each copy once, with the catalogue's own row (its key relative to the demos folder)
    // and the line.
    std::map<QString, QStringList> catalogueRows;
    for (const QStringList& row : testsupport::tsvRows(catalogue.out))
        catalogueRows[row.value(19)] = row;
    std::set<QString> keys;
    for (qsizetype i = 1; i < rows.size(); ++i) {
        const QStringList& row = rows[i];
        ASSERT_EQ(row.size(), 22);
        EXPECT_EQ(row.mid(0, 21), catalogueRows[row[19]]) << row[19].toStdString();
        EXPECT_EQ(row[21], "00:05 myT: I'm saying stuff");
        keys.insert(row[19]);
    }
    EXPECT_EQ(keys, (std::set<QString>{"osp_chat.dm_68", "copies\\renamed.dm_68", "zz-demos.pk3_in_pak.dm_68"}));

    // JSON: the same matches, each with its kind and game time.
    const CliRun j = search({"--chat", "bye", "--map", "cpm", "--format", "json"});
    ASSERT_EQ(j.exitCode, 0) << j.err.toStdString();
    const QJsonArray matches = QJsonDocument::fromJson(j.outBytes).object().value("matches").toArray();
    ASSERT_EQ(matches.size(), 6); // the map and the line of each copy
    EXPECT_EQ(matches[1].toObject().value("Match").toString(), "00:14 myT: bye!");
    EXPECT_EQ(matches[1].toObject().value("Kind").toString(), "chat");
    EXPECT_EQ(matches[1].toObject().value("GameMs").toInt(), 14916);
    EXPECT_EQ(matches[0].toObject().value("Kind").toString(), "map");
}

TEST_F(SearchCli, ExitCodesAndMessages)
{
    struct Case {
        QStringList args;
        int exitCode;
        const char* err; // part of stderr
    };
    const Case cases[] = {
        {{"--player", "nobody-of-that-name"}, 1, ""},
        {{"--chat", "\"*\""}, 2, "not a valid search: the chat text holds no word to look for"},
        {{"--chat", "'; DROP TABLE chat; --"}, 1, ""},
        {{"--player", QString(10000, 'x')}, 2, "not a valid search: a name is at most 256 characters"},
        {{}, 2, "search needs something to search for"},
        {{"--since", "last spring"}, 2, "--since takes a date"},
        {{"--min-length", "ten"}, 2, "--min-length takes a length"},
        {{"--protocol", "x"}, 2, "--protocol takes a protocol number"},
        {{"--format", "xml", "--chat", "gg"}, 2, "--format takes tsv or json"},
        {{"--chat"}, 2, "option --chat needs a value"},
        {{"--since", "2000-01-01", "--until", "2000-12-31"}, 1, ""},
    };
    for (const Case& c : cases) {
        const CliRun r = search(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args.join(' ').left(80).toStdString() << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.err))) << r.err.toStdString();
    }
    // The date range holding the demos' files finds them all, by their dates alone.
    const CliRun all = search({"--since", "2000-01-01", "--max-length", "1:00:00"});
    EXPECT_EQ(all.exitCode, 0);
    EXPECT_EQ(testsupport::tsvRows(all.out).size(), 1 + 4);
    // An index that is not there is never made by a search.
    const CliRun missing = runCli({"search", "--index", tmp.filePath("none.sqlite"), "--chat", "gg"});
    EXPECT_EQ(missing.exitCode, 3);
    EXPECT_FALSE(QFile::exists(tmp.filePath("none.sqlite")));
}

TEST_F(SearchCli, DuplicatesListsEachGroupWithKeysAndFolderFilings)
{
    // The node files: the renamed copy filed in a folder, the rest in ROOT.
    write(nodes + "/ROOT.node", "osp_chat.dm_68\r\nteam_chat.dm_68\r\nzz-demos.pk3_in_pak.dm_68\r\n");
    write(nodes + "/Best of.node", "COPIES\\renamed.dm_68\r\n");
    const CliRun r = runCli({"duplicates", "--index", indexFile, "--nodes", nodes});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QList<QStringList> rows = testsupport::tsvRows(r.out);
    ASSERT_EQ(rows.size(), 4) << r.out.toStdString();
    EXPECT_EQ(rows[0], (QStringList{"Group", "Hash", "Demoname", "Location", "DemoKey", "Folders"}));
    std::map<QString, QStringList> byKey;
    for (qsizetype i = 1; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i][0], "1");
        EXPECT_EQ(rows[i][1], rows[1][1]);
        EXPECT_EQ(rows[i][1].size(), 16);
        byKey[rows[i][4]] = rows[i].mid(5);
    }
    EXPECT_EQ(byKey["osp_chat.dm_68"], QStringList{"ROOT"});
    EXPECT_EQ(byKey["copies\\renamed.dm_68"], QStringList{"Best of"}); // letter case of keys ignored
    EXPECT_EQ(byKey["zz-demos.pk3_in_pak.dm_68"], QStringList{"ROOT"});

    const CliRun j = runCli({"duplicates", "--index", indexFile, "--nodes", nodes, "--format", "json"});
    ASSERT_EQ(j.exitCode, 0);
    const QJsonArray groups = QJsonDocument::fromJson(j.outBytes).object().value("groups").toArray();
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(groups[0].toObject().value("Demos").toArray().size(), 3);

    // Without the copies: no group, exit 1.
    QFile::remove(demos + "/copies/renamed.dm_68");
    QFile::remove(base + "/zz-demos.pk3");
    ASSERT_EQ(runCli({"index", "--demos", demos, "--base", base, "--index", indexFile}).exitCode, 0);
    const CliRun none = runCli({"duplicates", "--index", indexFile, "--nodes", nodes});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_EQ(testsupport::tsvRows(none.out).size(), 1);
    EXPECT_EQ(runCli({"duplicates", "--index", indexFile, "--nodes", tmp.filePath("no-nodes")}).exitCode, 3);
}

} // namespace
