// reelcaster-cli sync and the pak rows of reelcaster-cli catalogue, run as real processes.
#include "GameTree.h"

#include "folders/NodeUtil.h"

#include <QProcess>
#include <gtest/gtest.h>
#include "support/CliRun.h"

namespace {

using testsupport::GameTree;
using testsupport::ZipMember;
using testsupport::ZipWriter;
using testsupport::nodeBytes;

using testsupport::CliRun;
const auto cli = testsupport::runCli;

class CliSync : public ::testing::Test {
protected:
    void SetUp() override
    {
        tree.writeDemo("final.dm3");
        tree.writeDemo("ctf/final.dm3");
        tree.writePak("pak0.pk3", {{"demos/final.dm3", GameTree::demo("q3dm17")}});
    }
    CliRun sync(const QString& nodes)
    {
        return cli({"sync", "--demos", tree.demos, "--base", tree.base, "--nodes", nodes});
    }
    GameTree tree;
};

TEST_F(CliSync, SeedsRootThenSyncsAndPrintsTheTotal)
{
    CliRun r = sync(tree.nodes);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "3\n");
    QStringList root = QString::fromUtf8(tree.readNode("ROOT.node")).split("\r\n");
    root.sort();
    EXPECT_EQ(root, QStringList({"", "ctf\\final", "final", "pak0.pk3_final"})); // CR LF after each

    tree.writeNode("Mine.node", nodeBytes({"final", "gone"}));
    tree.writeDemo("more.dm3");
    r = sync(tree.nodes);
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "5\n");
    EXPECT_EQ(tree.readNode("Mine.node"), nodeBytes({"final"}));
}

TEST_F(CliSync, FailuresPrintOneLineAndExitNonZero)
{
    QDir().mkpath(tree.nodes + "/bad.node");
    const QStringList cases[] = {
        {"sync", "--demos", tree.demos, "--base", tree.base, "--nodes", tree.nodes},
        {"sync", "--demos", tree.demos, "--base", tree.base, "--nodes", tree.tmp.path() + "/none"},
        {"sync", "--demos", tree.tmp.path() + "/none", "--nodes", tree.nodes},
        {"sync", "--demos", tree.demos},
        {"sync", "--demos", tree.demos, "--nodes", tree.nodes, "extra"},
        {"sync", "--installation", "openarena", "--base", tree.base, "--nodes", tree.nodes},
        {"sync", "--installation", "folder", "--nodes", tree.nodes},
        {"sync", "--nodes", tree.nodes},
    };
    for (const QStringList& args : cases) {
        const CliRun r = cli(args);
        EXPECT_NE(r.exitCode, 0) << args.join(' ').toStdString();
        EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
    // Start-up seeds ROOT.node before the sync stops at the unreadable file.
    EXPECT_EQ(ReadNodeFile(tree.nodes + "/ROOT.node").size(), 3);
    EXPECT_TRUE(QFileInfo(tree.nodes + "/bad.node").isDir());
}

TEST_F(CliSync, CatalogueListsPakDemosWithTheirIconAndKey)
{
    const CliRun r = cli({"catalogue", "--demos", tree.demos, "--base", tree.base});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QStringList pakRows;
    for (const QString& line : r.out.split('\n', Qt::SkipEmptyParts)) {
        const QStringList f = line.split('\t');
        if (f.size() == 21 && f[18] == "1")
            pakRows << f[0] + "|" + f[3] + "|" + f[1] + "|" + f[19];
    }
    EXPECT_EQ(pakRows, QStringList({"final|" + tree.base + "/pak0.pk3|q3dm17|pak0.pk3_final"}));
}

TEST_F(CliSync, CatalogueWithoutItsDemosFolderListsThePakDemos)
{
    // As the program builds: no disk rows, the paks as usual. A path that is a file names
    // no demos folder either.
    tree.writeDemo("file.dm3");
    for (const QString& demos : {tree.tmp.path() + "/missing", tree.demos + "/file.dm3"}) {
        const CliRun r = cli({"catalogue", "--demos", demos, "--base", tree.base});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        const QList<QStringList> rows = testsupport::tsvRows(r.out);
        ASSERT_EQ(rows.size(), 3) << r.out.toStdString();
        EXPECT_EQ(rows[1].value(0), "final");
        EXPECT_EQ(rows[1].value(18), "1");
        EXPECT_EQ(rows[1].value(19), "pak0.pk3_final");
        EXPECT_EQ(rows[2].value(0), "Total");
        EXPECT_EQ(r.err.count('\n'), 1) << "one line saying the demos folder is missing";
    }
}

// The installed OpenArena ($HOME is the test's own): the demos in the paks of its base
// folder and of the engine's home, and the demos the engine recorded there, as the
// catalogue command and the program list them.
TEST_F(CliSync, InstalledGameSyncsItsPakFoldersAndHomeDemos)
{
    if (!QFileInfo("/usr/games/openarena").isExecutable())
        GTEST_SKIP() << "OpenArena is not installed (apt-get install openarena)";
    QTemporaryDir home;
    const QString own = home.filePath(".openarena/baseoa");
    ASSERT_TRUE(QDir().mkpath(own + "/demos"));
    GameTree::write(own + "/demos/mine.dm3", GameTree::demo("oa_dm4"));
    ZipWriter zip;
    ZipMember member;
    member.name = "demos/cup/final.dm3";
    member.data = GameTree::demo("oa_dm1").toStdString();
    zip.add(member);
    ASSERT_TRUE(zip.write(own + "/zz-own.pk3"));

    const QByteArray savedHome = qgetenv("HOME");
    qputenv("HOME", home.path().toUtf8());
    const CliRun r = cli({"sync", "--installation", "openarena", "--nodes", tree.nodes});
    qputenv("HOME", savedHome);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "12\n"); // OpenArena's ten pak demos, its own and the recorded one
    const QStringList root = QString::fromUtf8(tree.readNode("ROOT.node")).split("\r\n", Qt::SkipEmptyParts);
    EXPECT_EQ(root.size(), 12);
    for (const char* key : {"mine", "zz-own.pk3_final", "pak6-patch088.pk3_demo088-test1.dm_71"})
        EXPECT_TRUE(root.contains(key)) << key;
}

// Before the engine's first start its home has no demos folder: sync says so on stderr and
// syncs the demos in the installed game's paks, the same ones catalogue lists ($HOME is the
// test's own, empty).
TEST_F(CliSync, InstalledGameOnAFreshHomeSyncsItsPakDemos)
{
    if (!QFileInfo("/usr/games/openarena").isExecutable())
        GTEST_SKIP() << "OpenArena is not installed (apt-get install openarena)";
    QTemporaryDir home;
    const QByteArray savedHome = qgetenv("HOME");
    qputenv("HOME", home.path().toUtf8());
    const CliRun catalogue = cli({"catalogue", "--installation", "openarena"});
    const CliRun r = cli({"sync", "--installation", "openarena", "--nodes", tree.nodes});
    qputenv("HOME", savedHome);
    ASSERT_EQ(catalogue.exitCode, 0) << catalogue.err.toStdString();
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QString missing = home.path() + "/.openarena/baseoa/demos";
    EXPECT_EQ(r.err, "reelcaster-cli: cannot read the demos directory " + missing + "; syncing the demos in paks only\n");
    EXPECT_FALSE(QFileInfo::exists(missing)) << "sync makes no folder";
    QStringList listed;
    for (const QStringList& row : testsupport::tsvRows(catalogue.out))
        if (row.size() == 21 && row[0] != "Demoname")
            listed << row[19];
    QStringList root = QString::fromUtf8(tree.readNode("ROOT.node")).split("\r\n", Qt::SkipEmptyParts);
    listed.sort();
    root.sort();
    EXPECT_EQ(root, listed);
    EXPECT_EQ(r.out, QString::number(listed.size()) + "\n");
    EXPECT_EQ(listed.size(), 10); // OpenArena's ten pak demos
}

} // namespace
