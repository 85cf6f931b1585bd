// Node files and the later demo formats: a .dm_68 beside a .dm3 of the same name is a demo
// of its own, with its own key; the keys of the .dm3 demos, and the node files holding
// them, stay as they were.
#include "GameTree.h"

#include "catalogue/Catalogue.h"
#include "catalogue/CatalogueBuilder.h"
#include "folders/NodeUtil.h"

#include <gtest/gtest.h>

namespace {

using testsupport::GameTree;
using testsupport::nodeBytes;

TEST(LaterFormatKeys, JoinRootAndLeaveTheDm3KeysAlone)
{
    GameTree tree;
    tree.writeDemo("final.dm3");
    tree.writeDemo("ctf/x.dm3");
    tree.writePak("pak0.pk3", {{"demos/final.dm3", GameTree::demo("q3dm0")}});
    Catalogue catalogue;
    BuildCatalogue(catalogue, tree.demos, tree.base);
    SeedRootNode(catalogue, tree.demos, tree.nodes);
    ASSERT_EQ(SyncNodes(tree.demos, tree.base, tree.nodes), 3);
    tree.writeNode("Best.node", nodeBytes({"final", "ctf\\x"}));
    const QByteArray root = tree.readNode("ROOT.node");
    const QByteArray best = tree.readNode("Best.node");

    // The same names in the later formats, on disk and in the pak; one name that is neither.
    tree.writeDemo("final.dm_68", QByteArray(4000, 'x'));
    tree.writeDemo("ctf/x.DM_71", QByteArray(4000, 'x'));
    tree.writeDemo("ctf/y.dm_68.dm3");
    tree.writePak("pak0.pk3", {{"demos/final.dm3", GameTree::demo("q3dm0")}, {"demos/final.dm_70", "x"}});
    EXPECT_EQ(SyncNodes(tree.demos, tree.base, tree.nodes), 3 + 3 + 2);
    EXPECT_EQ(tree.readNode("Best.node"), best);
    // ROOT.node keeps its lines and gains the new keys (disk walk order, then the paks').
    const QByteArray grown = tree.readNode("ROOT.node");
    ASSERT_TRUE(grown.startsWith(root));
    QStringList added = QString::fromUtf8(grown.mid(root.size())).split("\r\n", Qt::SkipEmptyParts);
    EXPECT_EQ(added.takeLast(), "pak0.pk3_final.dm_70");
    added.sort();
    EXPECT_EQ(added, QStringList({"ctf\\x.DM_71", "final.dm_68"}));

    // The sync's keys are the rows' keys.
    BuildCatalogue(catalogue, tree.demos, tree.base);
    QStringList keys, found;
    for (int i = 0; i < catalogue.size(); ++i)
        keys << KeyOfRow(catalogue.at(i), tree.demos);
    CollectDiskKeys(tree.demos, tree.demos, found);
    found += CollectPakKeys(tree.base);
    keys.sort();
    found.sort();
    EXPECT_EQ(found, keys);
    EXPECT_EQ(keys, QStringList({"ctf\\x", "ctf\\x.DM_71", "final", "final.dm_68", "pak0.pk3_final",
                                 "pak0.pk3_final.dm_70"}));
}

} // namespace
