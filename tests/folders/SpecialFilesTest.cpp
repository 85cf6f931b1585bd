// FIFOs and devices named like demos, paks and node files, in a real game folder: the
// catalogue build, the sync and reelcaster-cli treat them as files that cannot be read and
// never wait on one or read one without end.
#include "GameTree.h"

#include "catalogue/Catalogue.h"
#include "catalogue/CatalogueBuilder.h"
#include "catalogue/Utils.h"
#include "folders/FolderTreeFile.h"
#include "folders/NodeUtil.h"
#include "support/CliRun.h"
#include "support/SpecialFiles.h"

#include <QProcess>
#include <gtest/gtest.h>

namespace {

using testsupport::GameTree;

// Makes a FIFO (kind "fifo") or a link to /dev/zero (kind "zero") at path.
bool makeSpecial(const QString& kind, const QString& path)
{
    return kind == QLatin1String("fifo") ? testsupport::makeFifo(path)
                                         : QFile::link(QStringLiteral("/dev/zero"), path);
}

using CliResult = testsupport::LimitedCliRun;

// reelcaster-cli with 1.5 GB of address space.
CliResult runCli(const QStringList& args)
{
    return testsupport::runCliUnder(testsupport::cliMemoryLimit(), args);
}

class SpecialFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        tree.writeDemo("real.dm3");
        tree.writePak("pak0.pk3", {{"demos/inpak.dm3", GameTree::demo("q3dm17")}});
        for (const char* kind : {"fifo", "zero"}) {
            const QString k = QLatin1String(kind);
            ASSERT_TRUE(makeSpecial(k, tree.demos + "/" + k + ".dm3"));
            ASSERT_TRUE(makeSpecial(k, tree.base + "/" + k + ".pk3"));
        }
        fifos = {tree.demos + "/fifo.dm3", tree.base + "/fifo.pk3"};
    }
    GameTree tree;
    QStringList fifos;
};

// A special demo gets the row of a demo that cannot be read (size 0, the values of an empty
// server information); a special pak adds nothing.
TEST_F(SpecialFiles, CatalogueRowsAndKeysTreatThemAsUnreadable)
{
    testsupport::FifoGuard guard(fifos);
    Catalogue list;
    ASSERT_TRUE(BuildCatalogue(list, tree.demos, tree.base));
    QStringList keys;
    for (int i = 0; i < list.size(); ++i)
        keys << KeyOfRow(list.at(i), tree.demos);
    EXPECT_EQ(keys, QStringList({"fifo", "pak0.pk3_inpak", "real", "zero"}));
    for (const char* caption : {"fifo", "zero"}) {
        const int at = list.indexOf(QLatin1String(caption), tree.demos);
        ASSERT_GE(at, 0) << caption;
        const DemoEntry& row = list.at(at);
        EXPECT_EQ(row.column(ColSize), "0 KB") << caption;
        EXPECT_EQ(row.column(ColLength), "00:00:00") << caption;
        EXPECT_EQ(row.column(ColMap), "-1") << caption;
        EXPECT_EQ(row.column(ColGametype), "N/A") << caption;
    }
    EXPECT_EQ(CollectPakKeys(tree.base), QStringList({"pak0.pk3_inpak"}));
    EXPECT_EQ(QuickInfoFromDemo(100, tree.demos + "/fifo.dm3"), QString());
    EXPECT_FALSE(guard.released()) << "a reader waited on a FIFO";
}

// A node file that is a FIFO or a link to /dev/zero is a node file that cannot be read:
// the sync stops with a NodeFileError before anything is written (no hang, no running out
// of memory), and the key look-up passes over it.
TEST_F(SpecialFiles, NodeFilesThatAreNotRegularFilesStopTheSync)
{
    for (const char* kind : {"fifo", "zero"}) {
        for (const char* name : {"x.node", "ROOT.node"}) {
            GameTree t;
            t.writeDemo("new.dm3");
            if (QString(name) != "ROOT.node")
                t.writeNode("ROOT.node", "gone\r\n");
            t.writeNode("Best.node", "new\r\ngone\r\n");
            const QString special = t.nodes + "/" + name;
            ASSERT_TRUE(makeSpecial(QLatin1String(kind), special));
            testsupport::FifoGuard guard({special});
            const bool rootIsSpecial = QString(name) == "ROOT.node";
            const QByteArray root = rootIsSpecial ? QByteArray() : t.readNode("ROOT.node");
            const QByteArray best = t.readNode("Best.node");

            EXPECT_THROW(ReadNodeFile(special), NodeFileError) << kind << " " << name;
            EXPECT_THROW(SyncNodes(t.demos, t.base, t.nodes), NodeFileError) << kind << " " << name;
            EXPECT_EQ(FindNodeOfKey("new", t.nodes), "Best") << kind << " " << name;
            if (!rootIsSpecial)
                EXPECT_EQ(t.readNode("ROOT.node"), root) << kind;
            EXPECT_EQ(t.readNode("Best.node"), best) << kind << " " << name;
            EXPECT_FALSE(guard.released()) << kind << " " << name;
        }
    }
}

// A tree file "vd" that is a FIFO or a link to /dev/zero reads as a tree file that cannot
// be read (no folders, a message), and no copy of it is attempted.
TEST_F(SpecialFiles, TreeFileThatIsNotARegularFileCannotBeRead)
{
    for (const char* kind : {"fifo", "zero"}) {
        GameTree t;
        const QString vd = t.nodes + "/vd";
        ASSERT_TRUE(makeSpecial(QLatin1String(kind), vd));
        testsupport::FifoGuard guard({vd});
        const FolderTreeRead read = ReadFolderTreeFile(vd);
        EXPECT_TRUE(read.lines.isEmpty()) << kind;
        EXPECT_FALSE(read.error.isEmpty()) << kind;
        EXPECT_THROW(BackUpFolderTreeFile(vd), FolderTreeError) << kind;
        EXPECT_FALSE(guard.released()) << kind;
    }
}

// The same through reelcaster-cli: catalogue lists the rows, sync reports the node file
// and exits non-zero, pak list refuses the special paks; every run ends.
TEST_F(SpecialFiles, CliCommandsEnd)
{
    testsupport::FifoGuard guard(fifos);
    const CliResult catalogue = runCli({"catalogue", "--demos", tree.demos, "--base", tree.base});
    ASSERT_TRUE(catalogue.finished);
    EXPECT_EQ(catalogue.exitCode, 0) << catalogue.err.toStdString();
    for (const char* caption : {"fifo\t", "zero\t", "inpak\t", "real\t"})
        EXPECT_TRUE(QString::fromUtf8(catalogue.out).contains(QLatin1Char('\n') + QLatin1String(caption))) << caption;

    for (const char* kind : {"fifo", "zero"}) {
        GameTree t;
        t.writeDemo("new.dm3");
        const QString root = t.nodes + "/ROOT.node";
        ASSERT_TRUE(makeSpecial(QLatin1String(kind), root));
        testsupport::FifoGuard nodeGuard({root});
        const CliResult sync = runCli({"sync", "--demos", t.demos, "--nodes", t.nodes});
        ASSERT_TRUE(sync.finished) << kind;
        EXPECT_EQ(sync.exitCode, 3) << kind << sync.err.toStdString(); // a node file it cannot read
        EXPECT_TRUE(sync.err.contains("ROOT.node")) << kind << sync.err.toStdString();
        EXPECT_FALSE(nodeGuard.released()) << kind;
    }
    for (const char* pak : {"fifo.pk3", "zero.pk3"}) {
        const CliResult list = runCli({"pak", "list", tree.base + "/" + pak});
        ASSERT_TRUE(list.finished) << pak;
        EXPECT_NE(list.exitCode, 0) << pak;
    }
    EXPECT_FALSE(guard.released()) << "a reader waited on a FIFO";
}

} // namespace
