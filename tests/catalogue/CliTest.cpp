// reelcaster-cli catalogue and header, run as a real process.
#include "catalogue/DemoColumns.h"
#include "support/CliRun.h"
#include "support/DemoWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using testsupport::CliRun;
const auto cli = testsupport::runCli;

class CliTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        demos = tmp.path() + "/demos";
        QDir().mkpath(demos + "/ctf");
        write("final.dm3", demowriter::typicalDemo("q3dm17", 0, {"^1Red", "Blue Guy"}, 6000, "Tab\tHost"));
        write("ctf/final.dm3", demowriter::typicalDemo("q3ctf1", 4, {"A"}, 25000));
        write("empty.dm3", QByteArray());
        write("x.DM3", demowriter::typicalDemo("q3dm1", 0, {"A"}, 2000));
    }
    void write(const QString& name, const QByteArray& bytes)
    {
        QFile f(demos + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QTemporaryDir tmp;
    QString demos;
};

TEST_F(CliTree, CatalogueListsRowsInOrderWithKeysAndTotal)
{
    const CliRun r = cli({"catalogue", "--demos", demos, "--base", tmp.path()});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 5);

    QStringList header = {CaptionColumnTitle};
    for (const char* t : DemoColumnTitles)
        header << t;
    header << "Icon" << "DemoKey";
    EXPECT_EQ(lines[0], header.join('\t'));

    const QStringList empty = lines[1].split('\t');
    ASSERT_EQ(empty.size(), 20);
    EXPECT_EQ(empty[0], "empty");
    EXPECT_EQ(empty[1 + ColMap], "-1");
    EXPECT_EQ(empty[1 + ColLength], "00:00:00");
    EXPECT_EQ(empty[19], "empty");

    // Two rows named final; the text of a value holding a TAB is printed as it is recorded,
    // so the row of the demo with that host name has one field more.
    EXPECT_TRUE(lines[2].startsWith("final\t") && lines[3].startsWith("final\t"));
    QStringList keys = {lines[2].section('\t', -1), lines[3].section('\t', -1)};
    keys.sort();
    EXPECT_EQ(keys, QStringList({"ctf\\final", "final"}));
    const QString ctfLine = lines[2].endsWith("ctf\\final") ? lines[2] : lines[3];
    const QStringList ctf = ctfLine.split('\t');
    ASSERT_EQ(ctf.size(), 20);
    EXPECT_EQ(ctf[1 + ColMap], "q3ctf1");
    EXPECT_EQ(ctf[1 + ColLength], "00:00:18");
    EXPECT_EQ(ctf[1 + ColLocation], demos + "/ctf");
    EXPECT_EQ(ctf[1 + ColGametype], "Capture the Flag");
    EXPECT_EQ(ctf[1 + ColSize], "24 KB");
    EXPECT_EQ(ctf[18], "0");

    EXPECT_EQ(lines[4], "Total\t00:00:22"); // 0 + 4 + 18
}

TEST_F(CliTree, HeaderPrintsTheFullRead)
{
    demowriter::DemoWriter w;
    w.gameState().server(demowriter::serverInfo("q3dm6", 1)).system("\\sv_pure\\1").music("music/m.wav").title("The Campgrounds");
    w.player(0, "^1Red").player(1, "Blue Guy").noise(100).scores("2 0 0 0 5 0 0 0 0 1 3 0 0 0 0").endOfMatch()
        .scores("2 0 0 0 6 0 0 0 0 1 3 0 0 0 0").endOfDemo();
    write("h.dm3", w.bytes());
    const CliRun r = cli({"header", demos + "/h.dm3"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 9);
    EXPECT_TRUE(lines[0].startsWith("Info\t\\g_needpass\\0\\gamename\\baseq3\\"));
    EXPECT_TRUE(lines[0].endsWith("\\g_gametype\\1\\sv_pure\\1\\"));
    EXPECT_TRUE(lines[1].startsWith("FileDate\t") && lines[1].size() > 10);
    EXPECT_EQ(lines[2], "FileSize\t0 KB");
    EXPECT_EQ(lines[3], "MapTitle\tThe Campgrounds");
    EXPECT_EQ(lines[4], "MapMusic\tmusic/m.wav");
    EXPECT_TRUE(lines[5].startsWith("Player\t^1Red\\t\\0\\model\\sarge"));
    EXPECT_TRUE(lines[6].startsWith("Player\tBlue Guy\\t\\0"));
    EXPECT_EQ(lines[7], "Score\t2 0 0 0 5 0 0 0 0 1 3 0 0 0 0");
    EXPECT_EQ(lines[8], "Score\t2 0 0 0 6 0 0 0 0 1 3 0 0 0 0");
}

TEST_F(CliTree, WrongArgumentsAndMissingFilesFailWithOneLine)
{
    const QList<QStringList> bad = {
        {"catalogue"},
        {"catalogue", "--demos"},
        {"catalogue", "--demos", tmp.path() + "/missing"},
        {"catalogue", "--demos", demos + "/final.dm3"},
        {"catalogue", "--demos", demos, "--base", tmp.path() + "/missing"},
        {"catalogue", "--demos", demos, "--colour", "red"},
        {"catalogue", "--demos", demos, "extra"},
        {"header"},
        {"header", demos + "/missing.dm3"},
        {"header", demos},
        {"header", demos + "/final.dm3", demos + "/empty.dm3"},
    };
    for (const QStringList& args : bad) {
        const CliRun r = cli(args);
        EXPECT_GT(r.exitCode, 0) << args.join(' ').toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << args.join(' ').toStdString();
        EXPECT_EQ(r.err.count('\n'), 1) << args.join(' ').toStdString() << ": " << r.err.toStdString();
    }
}

TEST_F(CliTree, HeaderOfAnEmptyDemoPrintsEmptyFields)
{
    const CliRun r = cli({"header", demos + "/empty.dm3"});
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "Info\t\nFileDate\t\nFileSize\t\nMapTitle\t\nMapMusic\t\n");
}

} // namespace

namespace {

TEST(SampleInstallation, IsAGameFolderWhoseDemosAreCatalogued)
{
    QTemporaryDir tmp;
    const QString root = tmp.path() + "/game";
    QProcess p;
    p.start(QStringLiteral(REELCASTER_BINARY_DIR "/tools/sample-installation/reelcaster-sample-install"), {root});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();

    const QFileInfo program(root + "/quake3.x86_64");
    EXPECT_TRUE(program.isFile() && program.isExecutable());
    EXPECT_TRUE(QFileInfo(root + "/baseq3/zz-sample-demos.pk3").isFile());

    const CliRun r = cli({"catalogue", "--demos", root + "/baseq3/demos", "--base", root + "/baseq3"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 42); // header, at least 40 demos, total
    QSet<QString> maps, gameTypes;
    for (qsizetype i = 1; i + 1 < lines.size(); ++i) {
        const QStringList f = lines[i].split('\t');
        ASSERT_EQ(f.size(), 20) << lines[i].toStdString();
        maps << f[1 + ColMap];
        gameTypes << f[1 + ColGametype];
    }
    EXPECT_GE(maps.size(), 20);
    EXPECT_EQ(gameTypes.size(), 6); // the five game types and N/A of the empty demo
    EXPECT_TRUE(lines.last().startsWith("Total\t"));

    // Running it again over an existing folder works too.
    p.start(QStringLiteral(REELCASTER_BINARY_DIR "/tools/sample-installation/reelcaster-sample-install"), {root});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0);
}

} // namespace
