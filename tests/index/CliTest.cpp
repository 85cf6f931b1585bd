// reelcaster-cli index, and the catalogue over the index (--index, --no-index, --exact),
// run as real processes.
#include "support/CliRun.h"
#include "support/DemoWriter.h"
#include "support/LaterDemoWriter.h"
#include "support/OlderIndex.h"
#include "support/ZipWriter.h"

#include "index/CollectionIndex.h"
#include "index/Sqlite.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <cstdio>

namespace {

using testsupport::CliRun;
using testsupport::runCli;

class IndexCli : public ::testing::Test {
protected:
    void SetUp() override
    {
        demos = tmp.filePath("demos");
        base = tmp.filePath("base");
        indexFile = tmp.filePath("index.sqlite");
        ASSERT_TRUE(QDir().mkpath(demos + "/sub"));
        ASSERT_TRUE(QDir().mkpath(base));
        write("one.dm3", demowriter::typicalDemo("q3dm1", 0, {"A"}, 3000));
        write("sub/two.dm_68", later("q3dm6", 61));
        ASSERT_TRUE(testsupport::writeDeflatedPak(base + "/pak1.pk3", {{"demos/three.dm_68", later("q3dm7", 21).toStdString()}}));
        QThread::msleep(150); // stamps old enough to be trusted
    }
    static QByteArray later(const QByteArray& map, int snapshots)
    {
        laterdemo::Match m;
        m.map = map;
        m.host = "Host";
        m.version = "ioq3";
        m.players = {{"Anarki", "anarki", 0}};
        m.snapshots = snapshots;
        return laterdemo::matchDemo(m);
    }
    void write(const QString& rel, const QByteArray& bytes)
    {
        QFile f(demos + "/" + rel);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QStringList folders() const { return {"--demos", demos, "--base", base}; }

    // Rows by caption: every field but the last (Duration), and the Duration apart.
    struct Table {
        std::map<QString, QStringList> rows;
        std::map<QString, QString> durations;
    };
    static Table table(const CliRun& r)
    {
        Table t;
        const QList<QStringList> rows = testsupport::tsvRows(r.out);
        for (qsizetype i = 1; i + 1 < rows.size(); ++i) {
            EXPECT_EQ(rows[i].size(), 21);
            t.rows[rows[i][0]] = rows[i].mid(0, 20);
            t.durations[rows[i][0]] = rows[i].value(20);
        }
        return t;
    }

    QTemporaryDir tmp;
    QString demos, base, indexFile;
};

TEST_F(IndexCli, IndexReadsWhatChangedAndSaysSo)
{
    CliRun r = runCli(QStringList{"index"} + folders() + QStringList{"--index", indexFile});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The test's .dm3 is written by a byte writer: its messages stop after the game state.
    EXPECT_TRUE(r.out.startsWith("3 demos: 0 unchanged, 3 read, 0 removed; read whole: 2 complete, 1 partial, "
                                 "0 unreadable, 0 changed meanwhile; "))
        << r.out.toStdString();
    EXPECT_EQ(r.out.count('\n'), 1);
    EXPECT_TRUE(r.err.contains("Indexing ")) << r.err.toStdString();

    r = runCli(QStringList{"index"} + folders() + QStringList{"--index", indexFile});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith("3 demos: 3 unchanged, 0 read, 0 removed; read whole: 0 complete, ")) << r.out.toStdString();

    ASSERT_TRUE(QFile::remove(demos + "/one.dm3"));
    r = runCli(QStringList{"index"} + folders() + QStringList{"--index", indexFile});
    EXPECT_TRUE(r.out.startsWith("2 demos: 2 unchanged, 0 read, 1 removed;")) << r.out.toStdString();
}

TEST_F(IndexCli, CatalogueOverTheIndexIsTheFullBuildWithExactTimes)
{
    const CliRun plain = runCli(QStringList{"catalogue"} + folders() + QStringList{"--no-index"});
    ASSERT_EQ(plain.exitCode, 0) << plain.err.toStdString();
    const Table full = table(plain);
    ASSERT_EQ(full.rows.size(), 3u);
    for (const auto& [caption, duration] : full.durations)
        EXPECT_EQ(duration, "") << caption.toStdString();

    // Before the full reads the index knows no time; --exact reads what is missing.
    CliRun r = runCli(QStringList{"catalogue"} + folders() + QStringList{"--index", indexFile});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(table(r).rows, full.rows);
    EXPECT_EQ(table(r).durations["two.dm_68"], "");
    r = runCli(QStringList{"catalogue"} + folders() + QStringList{"--index", indexFile, "--exact"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    Table t = table(r);
    EXPECT_EQ(t.rows, full.rows);
    // A .dm3 made by the test's byte writer holds no snapshots: no time to tell.
    EXPECT_EQ(t.durations, (std::map<QString, QString>{{"one", ""}, {"two.dm_68", "3.000"}, {"three.dm_68", "1.000"}}));
    // Kept: the next catalogue has them without --exact.
    r = runCli(QStringList{"catalogue"} + folders() + QStringList{"--index", indexFile});
    EXPECT_EQ(table(r).durations, t.durations);

    // Without an index, --exact reads every demo for this run.
    r = runCli(QStringList{"catalogue"} + folders() + QStringList{"--no-index", "--exact", "--format", "json"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("\"Duration\": 3.000")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("\"Duration\": null")) << r.out.toStdString();
}

TEST_F(IndexCli, CatalogueOverTheIndexFollowsChangesBetweenRuns)
{
    write("a.dm3", demowriter::typicalDemo("q3dm2", 0, {"A"}, 3000));
    write("b.dm3", demowriter::typicalDemo("q3dm3", 0, {"B"}, 3000));
    write("c.dm3", demowriter::typicalDemo("q3dm4", 0, {"C"}, 3000));
    QThread::msleep(150);
    CliRun r = runCli(QStringList{"index"} + folders() + QStringList{"--index", indexFile});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // In place at the same size, renamed over, touched, deleted.
    write("one.dm3", demowriter::typicalDemo("q3dm9", 0, {"A"}, 3000));
    write("a.tmp", demowriter::typicalDemo("q3dm8", 1, {"Z"}, 4000));
    ASSERT_EQ(::rename(QFile::encodeName(demos + "/a.tmp").constData(), QFile::encodeName(demos + "/a.dm3").constData()),
              0);
    QFile b(demos + "/b.dm3");
    ASSERT_TRUE(b.open(QIODevice::ReadWrite));
    ASSERT_TRUE(b.setFileTime(QDateTime::fromSecsSinceEpoch(1262304000), QFileDevice::FileModificationTime));
    b.close();
    ASSERT_TRUE(QFile::remove(demos + "/c.dm3"));
    const CliRun plain = runCli(QStringList{"catalogue"} + folders() + QStringList{"--no-index"});
    r = runCli(QStringList{"catalogue"} + folders() + QStringList{"--index", indexFile});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(table(r).rows, table(plain).rows);
    EXPECT_TRUE(plain.out.contains("q3dm9") && plain.out.contains("q3dm8") && plain.out.contains("Jan 2010"))
        << plain.out.toStdString();
    // The two outputs differ in Duration only (what the index has read whole).
    QStringList a = r.out.split('\n'), c = plain.out.split('\n');
    ASSERT_EQ(a.size(), c.size());
    for (qsizetype i = 0; i < a.size(); ++i)
        EXPECT_EQ(a[i].section('\t', 0, 19), c[i].section('\t', 0, 19));
}

TEST_F(IndexCli, AnIndexPathThatIsNoFile)
{
    ASSERT_TRUE(QDir().mkdir(indexFile));
    // The index command has nowhere to keep its work: refused.
    CliRun r = runCli(QStringList{"index"} + folders() + QStringList{"--index", indexFile});
    EXPECT_EQ(r.exitCode, 5);
    EXPECT_TRUE(r.err.contains("is not a file")) << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty());
    // The catalogue is still printed, over a temporary index.
    r = runCli(QStringList{"catalogue"} + folders() + QStringList{"--index", indexFile});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.err.contains("temporary")) << r.err.toStdString();
    EXPECT_EQ(table(r).rows.size(), 3u);
    EXPECT_TRUE(QFileInfo(indexFile).isDir());

    r = runCli(QStringList{"catalogue"} + folders() + QStringList{"--index", indexFile, "--no-index"});
    EXPECT_EQ(r.exitCode, 2);
}

// An index an earlier version left is updated before the command's work, each step said on
// stderr, and keeps what it knew.
TEST_F(IndexCli, AnIndexOfAnEarlierVersionIsUpdatedAndSaysSo)
{
    CliRun r = runCli(QStringList{"index"} + folders() + QStringList{"--index", indexFile});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains("Updating")) << r.err.toStdString(); // a new index is made, not updated
    {
        sqlite::Database db = sqlite::Database::open(indexFile);
        db.exec(testsupport::olderIndexSql(6).c_str());
    }
    r = runCli(QStringList{"index"} + folders() + QStringList{"--index", indexFile});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QString steps = QString::number(demoindex::CollectionIndex::SchemaVersion - 6);
    EXPECT_TRUE(r.err.contains("Updating the collection index: step 1 of " + steps + " (events), 0 s...\n"))
        << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("Updating the collection index: step 2 of " + steps + " (kept catalogue)"))
        << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith("3 demos: 3 unchanged, 0 read, 0 removed;")) << r.out.toStdString();
    sqlite::Database db = sqlite::Database::open(indexFile);
    EXPECT_EQ(db.queryInt("PRAGMA user_version"), demoindex::CollectionIndex::SchemaVersion);
}

TEST_F(IndexCli, ADamagedIndexIsMovedAsideAndBuiltAgain)
{
    QFile f(indexFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(6000, 'z'));
    f.close();
    const CliRun r = runCli(QStringList{"index"} + folders() + QStringList{"--index", indexFile});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("index.sqlite.broken-1")) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith("3 demos: 0 unchanged, 3 read")) << r.out.toStdString();
    EXPECT_EQ(QFileInfo(indexFile + ".broken-1").size(), 6000);
}

} // namespace

namespace {

// Installed (a "bin" folder holding both programs and no settings), the command line keeps
// the program's index in $XDG_DATA_HOME/reelcaster, where the program looks for it; a
// program folder holding Reelcaster.ini keeps it beside the program, as it always did.
TEST_F(IndexCli, TheProgramsOwnIndexLivesWhereTheProgramKeepsItsFiles)
{
    const struct {
        bool settingsBeside;
        const char* expected; // relative to the test folder
    } cases[] = {
        {false, "data/reelcaster/index.sqlite"},
        {true, "usr/bin/description/index.sqlite"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        QTemporaryDir root;
        const QString bin = root.filePath("usr/bin");
        ASSERT_TRUE(QDir().mkpath(bin));
        ASSERT_TRUE(QFile::copy(QStringLiteral(REELCASTER_BINARY_DIR "/src/cli/reelcaster-cli"), bin + "/reelcaster-cli"));
        QFile program(bin + "/reelcaster"); // the program the command line looks for beside itself
        ASSERT_TRUE(program.open(QIODevice::WriteOnly));
        program.close();
        if (c.settingsBeside) {
            QFile ini(bin + "/Reelcaster.ini");
            ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        }
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", root.filePath("home"));
        env.insert("XDG_DATA_HOME", root.filePath("data"));
        env.insert("XDG_CONFIG_HOME", root.filePath("config"));
        p.setProcessEnvironment(env);
        p.start(bin + "/reelcaster-cli", QStringList{"index"} + folders());
        ASSERT_TRUE(p.waitForFinished(60000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        EXPECT_TRUE(QFile::exists(root.filePath(c.expected)));
        const QStringList beside = QDir(bin).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        EXPECT_EQ(beside.size(), c.settingsBeside ? 4 : 2) << beside.join(' ').toStdString();
    }
}

} // namespace
