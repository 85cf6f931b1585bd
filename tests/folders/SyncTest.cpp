// The start-up seeding of ROOT.node and the catalogue sync over real demo trees and paks.
#include "GameTree.h"

#include "catalogue/Catalogue.h"
#include "catalogue/CatalogueBuilder.h"
#include "folders/NodeUtil.h"
#include "platform/DirectoryListing.h"

#include <gtest/gtest.h>

namespace {

using testsupport::GameTree;
using testsupport::nodeBytes;

class Sync : public ::testing::Test {
protected:
    // What start-up runs: build, seed ROOT.node when it is missing, sync.
    int startUp()
    {
        BuildCatalogue(catalogue, tree.demos, tree.base);
        if (!QFileInfo::exists(tree.nodes + "/ROOT.node"))
            SeedRootNode(catalogue, tree.demos, tree.nodes);
        return SyncNodes(tree.demos, tree.base, tree.nodes);
    }
    int sync() { return SyncNodes(tree.demos, tree.base, tree.nodes); }
    QStringList lines(const QString& name) { return ReadNodeFile(tree.nodes + "/" + name); }

    GameTree tree;
    Catalogue catalogue;
};

TEST_F(Sync, FirstStartSeedsRootWithEveryDemoInCatalogueOrder)
{
    tree.writeDemo("zeta.dm3");
    tree.writeDemo("ctf/alpha.dm3");
    tree.writeDemo("ctf/2000/final.dm3");
    tree.writeDemo("CAPS.DM3"); // no demo: the extension is compared with its letter case
    tree.writePak("pak0.pk3", {{"demos/intro.dm3", GameTree::demo("q3dm0")}, {"maps/x.bsp", "x"}});

    EXPECT_EQ(startUp(), 4);
    EXPECT_EQ(NodeEntryTotal, 4);
    QStringList keys;
    for (int i = 0; i < catalogue.size(); ++i)
        keys << KeyOfRow(catalogue.at(i), tree.demos);
    EXPECT_EQ(keys, QStringList({"ctf\\alpha", "ctf\\2000\\final", "pak0.pk3_intro", "zeta"}));
    EXPECT_EQ(tree.readNode("ROOT.node"), nodeBytes(keys));
    EXPECT_EQ(tree.nodeFiles().size(), 1u);

    // The keys the sync forms from the file system are the rows' keys.
    QStringList found;
    CollectDiskKeys(tree.demos, tree.demos, found);
    found += CollectPakKeys(tree.base);
    found.sort();
    keys.sort();
    EXPECT_EQ(found, keys);
}

TEST_F(Sync, CopiedDeletedAndCaseRenamedDemosOverTwoSyncs)
{
    tree.writeDemo("a.dm3");
    tree.writeDemo("Demo1.dm3");
    tree.writeDemo("ctf/b.dm3");
    ASSERT_EQ(startUp(), 3);
    tree.writeNode("Best.node", nodeBytes({"ctf\\b", "a"}));
    ASSERT_EQ(sync(), 5); // a demo stays in every file that lists it

    // Outside the program: a copy into a new sub-directory, a deletion, a change of case.
    tree.writeDemo("new/deep/a.dm3");
    QFile::remove(tree.demos + "/ctf/b.dm3");
    QFile::rename(tree.demos + "/Demo1.dm3", tree.demos + "/demo1.dm3");

    EXPECT_EQ(sync(), 3);
    EXPECT_EQ(lines("ROOT.node"), QStringList({"a", "new\\deep\\a"}));
    EXPECT_EQ(lines("Best.node"), QStringList({"a"}));

    // The old spelling was still listed at the first sync; the second adds the new one.
    EXPECT_EQ(sync(), 4);
    EXPECT_EQ(lines("ROOT.node"), QStringList({"a", "new\\deep\\a", "demo1"}));
    EXPECT_EQ(sync(), 4);
}

TEST_F(Sync, NodeFilesKeepTheirDemosOutOfRootAndLoseBlankLines)
{
    tree.writeDemo("a.dm3");
    tree.writeDemo("b.dm3");
    tree.writeDemo("c.dm3");
    tree.writeNode("ROOT.node", "c\r\n\r\n\r\nc\r\n");
    tree.writeNode("NoFolder.node", "A\nb\n\n"); // letter case ignored when deciding "listed"
    tree.writeNode("Empty.node", "");

    EXPECT_EQ(sync(), 3);
    EXPECT_EQ(tree.readNode("ROOT.node"), nodeBytes({"c", "c"}));
    EXPECT_EQ(tree.readNode("NoFolder.node"), nodeBytes({"b"}));
    EXPECT_EQ(tree.readNode("Empty.node"), QByteArray());
    EXPECT_EQ(tree.nodeFiles().size(), 3u); // no node file is created

    EXPECT_EQ(sync(), 4);
    EXPECT_EQ(lines("ROOT.node"), QStringList({"c", "c", "a"}));
}

TEST_F(Sync, RootStaysTheFirstElementWhateverTheListingOrder)
{
    tree.writeDemo("orphan.dm3");
    tree.writeDemo("mine.dm3");
    tree.writeNode("ROOT.node", nodeBytes({"mine"}));
    for (int i = 0; i < 12; ++i)
        tree.writeNode(QString("A%1.node").arg(i), QByteArray());
    QStringList order;
    platform::listDirectory(tree.nodes, [&](const platform::DirEntry& e) { order << e.name; });
    ASSERT_NE(order.first(), "ROOT.node"); // some folder's file is listed before ROOT.node

    EXPECT_EQ(sync(), 2);
    EXPECT_EQ(lines("ROOT.node"), QStringList({"mine", "orphan"}));
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(tree.readNode(QString("A%1.node").arg(i)), QByteArray());
}

TEST_F(Sync, AnUnreadableNodeFileStopsTheSyncWithNoFileChanged)
{
    for (const char* unreadable : {"x.node", "ROOT.node"}) {
        GameTree t;
        GameTree::write(t.demos + "/new.dm3", GameTree::demo("q3dm1"));
        if (QString(unreadable) != "ROOT.node")
            t.writeNode("ROOT.node", "gone\r\n");
        t.writeNode("Best.node", "gone\n");
        QDir().mkpath(t.nodes + "/" + unreadable);
        const auto before = t.nodeFiles();

        EXPECT_THROW(SyncNodes(t.demos, t.base, t.nodes), NodeFileError) << unreadable;
        EXPECT_EQ(t.nodeFiles(), before) << unreadable;
        EXPECT_TRUE(QFileInfo(t.nodes + "/" + unreadable).isDir());
    }
}

TEST_F(Sync, PaksGiveOneKeyPerNameAndAreReadInTheirOwnRight)
{
    tree.writePak("pak0.pk3", {{"demos/a.dm3", GameTree::demo("one")}, {"demos/x/a.dm3", GameTree::demo("two")}});
    tree.writePak("pak1.pk3", {{"demos/a.dm3", GameTree::demo("three")}});
    tree.writePak("maps.pk3", {{"maps/a.bsp", "x"}});
    GameTree::write(tree.base + "/broken.pk3", "no zip");
    QDir().mkpath(tree.base + "/dir.pk3");

    EXPECT_EQ(startUp(), 3); // the seed lists pak0.pk3_a twice; both lines name a demo
    EXPECT_EQ(catalogue.size(), 3);
    QStringList root = lines("ROOT.node");
    root.sort();
    EXPECT_EQ(root, QStringList({"pak0.pk3_a", "pak0.pk3_a", "pak1.pk3_a"}));

    // Without the seed, the sync appends the shared key once.
    QFile::remove(tree.nodes + "/ROOT.node");
    EXPECT_EQ(sync(), 2);
    EXPECT_EQ(lines("ROOT.node"), QStringList({"pak0.pk3_a", "pak1.pk3_a"}));
}

TEST_F(Sync, SeedingNeverReplacesAnExistingRoot)
{
    tree.writeDemo("a.dm3");
    tree.writeNode("ROOT.node", "kept\r\n");
    BuildCatalogue(catalogue, tree.demos, tree.base);
    SeedRootNode(catalogue, tree.demos, tree.nodes);
    EXPECT_EQ(tree.readNode("ROOT.node"), "kept\r\n");
}

} // namespace

TEST_F(Sync, ADemosFolderOutOfReachKeepsEveryFilingUntilItIsBack)
{
    tree.writeDemo("ctf/final.dm3");
    tree.writeDemo("duel.dm3");
    tree.writePak("pak0.pk3", {{"demos/intro.dm3", GameTree::demo("q3dm0")}});
    tree.writeNode("ROOT.node", nodeBytes({"duel", "pak0.pk3_intro"}));
    tree.writeNode("Best.node", nodeBytes({"ctf\\final"}));
    ASSERT_EQ(startUp(), 3);

    // The disk is unplugged: nothing says its demos are gone, so no line goes.
    const QString away = tree.demos + ".away";
    ASSERT_TRUE(QDir().rename(tree.demos, away));
    EXPECT_EQ(sync(), 3);
    EXPECT_EQ(lines("Best.node"), QStringList({"ctf\\final"}));
    EXPECT_EQ(lines("ROOT.node"), QStringList({"duel", "pak0.pk3_intro"}));

    // Back again: the filings are where the user left them.
    ASSERT_TRUE(QDir().rename(away, tree.demos));
    EXPECT_EQ(sync(), 3);
    EXPECT_EQ(lines("Best.node"), QStringList({"ctf\\final"}));
}
