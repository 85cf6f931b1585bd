// Demos whose file, folder and pak names Windows could not hold: names that are not UTF-8,
// names with a backslash, a line break or a tab. Real files with those exact bytes, a real
// catalogue build and real node files over several syncs.
#include "catalogue/Catalogue.h"
#include "catalogue/CatalogueBuilder.h"
#include "catalogue/DemoListModel.h"
#include "catalogue/Utils.h"
#include "folders/NodeUtil.h"
#include "platform/NativeNames.h"
#include "support/DemoWriter.h"
#include "support/RawNames.h"
#include "support/ZipWriter.h"

#include <QProcess>
#include <QSet>
#include <gtest/gtest.h>

#include <cstdio>

#include <sys/stat.h>

namespace {

using platform::decodeName;
using testsupport::contentRaw;
using testsupport::existsRaw;

// File names below the demos directory, as bytes, with the map each demo records.
struct NamedDemo {
    QByteArray relative;
    QByteArray map;
};
const NamedDemo Demos[] = {
    {"caf\xe9.dm3", "q3dm1"},         // Latin-1
    {"caf\xc3\xa9.dm3", "q3dm2"},     // the same name in UTF-8
    {"d\xe9mos/deep.dm3", "q3dm3"},   // below a folder whose name is Latin-1
    {"ctf\\final.dm3", "q3dm4"},      // a backslash inside the name
    {"ctf/final.dm3", "q3dm5"},       // final.dm3 in the folder ctf
    {"two\nlines.dm3", "q3dm6"},      // a line break
    {"tab\there.dm3", "q3dm7"},
};

class ByteNames : public ::testing::Test {
protected:
    void SetUp() override
    {
        base = tmp.path() + "/baseq3";
        demos = base + "/demos";
        nodes = tmp.path() + "/vdir";
        for (const NamedDemo& d : Demos)
            ASSERT_TRUE(testsupport::writeRaw(tmp.raw("baseq3/demos/" + d.relative),
                                              demowriter::typicalDemo(d.map, 0, {"A", "B"}, 3000)));
        ASSERT_TRUE(testsupport::writeRaw(tmp.raw("vdir/.keep"), ""));
        // A pak whose own name is Latin-1, holding one demo.
        testsupport::ZipWriter zip;
        testsupport::ZipMember member;
        member.name = "demos/inpak.dm3";
        member.data = demowriter::typicalDemo("q3dm8", 0, {"A"}, 2000).toStdString();
        zip.add(member);
        ASSERT_TRUE(zip.write(base + "/plain.tmp"));
        ASSERT_EQ(std::rename(tmp.raw("baseq3/plain.tmp").constData(), tmp.raw("baseq3/caf\xe9.pk3").constData()), 0);
        ::unlink(tmp.raw("vdir/.keep").constData());
    }

    // The catalogue row of a demo named by its bytes below the demos directory.
    const DemoEntry* rowOf(const QByteArray& relative) const
    {
        const QString path = demos + '/' + decodeName(relative);
        const qsizetype slash = path.lastIndexOf('/');
        const int i = catalogue.indexOf(DemoFileCaption(path.mid(slash + 1)), path.left(slash));
        return i < 0 ? nullptr : &catalogue.at(i);
    }
    int startUp()
    {
        BuildCatalogue(catalogue, demos, base);
        SeedRootNode(catalogue, demos, nodes);
        return SyncNodes(demos, base, nodes);
    }
    QByteArray nodeBytes(const char* name) const { return contentRaw(tmp.raw(QByteArray("vdir/") + name)); }

    testsupport::RawTempDir tmp;
    QString base, demos, nodes;
    Catalogue catalogue;
};

TEST_F(ByteNames, EveryDemoGetsARowWhoseLocationNamesItsFile)
{
    ASSERT_TRUE(BuildCatalogue(catalogue, demos, base));
    ASSERT_EQ(catalogue.size(), int(std::size(Demos)) + 1);
    for (const NamedDemo& d : Demos) {
        const DemoEntry* row = rowOf(d.relative);
        ASSERT_TRUE(row) << d.relative.toStdString();
        // The quick read opened this very file, and Location + caption gives its bytes back.
        EXPECT_EQ(row->column(ColMap), QString::fromLatin1(d.map)) << d.relative.toStdString();
        const QByteArray file = platform::encodeName(row->column(ColLocation) + '/' + row->Caption + ".dm3");
        EXPECT_EQ(file, tmp.raw("baseq3/demos/" + d.relative));
        // The full read finds it by the same path.
        DemoHeader.clear();
        GetFromDemo(row->column(ColLocation) + '/' + row->Caption + ".dm3");
        EXPECT_EQ(GetInfoValue("mapname", DemoHeader.Info), QString::fromLatin1(d.map));
    }
    const int pak = catalogue.indexOf("inpak", base + '/' + decodeName("caf\xe9.pk3"));
    ASSERT_GE(pak, 0);
    EXPECT_EQ(catalogue.at(pak).column(ColMap), "q3dm8");

    // Lists show the Latin-1 bytes as characters, never as U+FFFD, and the row keeps its name.
    DemoListModel model;
    model.setRows({*rowOf("caf\xe9.dm3"), *rowOf("d\xe9mos/deep.dm3"), catalogue.at(pak)});
    const QString e = QString::fromUtf8("\xc3\xa9");
    EXPECT_EQ(model.data(model.index(0, 0), Qt::DisplayRole).toString(), "caf" + e);
    EXPECT_EQ(model.data(model.index(1, ColLocation + 1), Qt::DisplayRole).toString(), demos + "/d" + e + "mos");
    EXPECT_EQ(model.data(model.index(2, ColLocation + 1), Qt::DisplayRole).toString(), base + "/caf" + e + ".pk3");
    EXPECT_EQ(model.row(0).Caption, decodeName("caf\xe9"));

}

TEST_F(ByteNames, KeysAreDistinctAndTheSyncFormsTheRowsKeys)
{
    EXPECT_EQ(startUp(), int(std::size(Demos)) + 1);
    QStringList rowKeys;
    for (int i = 0; i < catalogue.size(); ++i)
        rowKeys << KeyOfRow(catalogue.at(i), demos);
    QStringList found;
    CollectDiskKeys(demos, demos, found);
    found += CollectPakKeys(base);
    found.sort();
    rowKeys.sort();
    EXPECT_EQ(found, rowKeys);
    EXPECT_EQ(QSet<QString>(found.cbegin(), found.cend()).size(), found.size());
    const QString e = QString::fromUtf8("\xc3\xa9");
    EXPECT_EQ(found, QStringList({"caf/E9", "caf/E9.pk3_inpak", "caf" + e, "ctf/5Cfinal", "ctf\\final",
                                  "d/E9mos\\deep", "tab/09here", "two/0Alines"}));
    // ROOT.node holds each key on one line, as UTF-8 text.
    const QByteArray root = nodeBytes("ROOT.node");
    EXPECT_EQ(root.count("\r\n"), found.size());
    EXPECT_TRUE(QUtf8StringView(root).isValidUtf8());
}

TEST_F(ByteNames, FilingsSurviveSyncs)
{
    const int total = startUp();
    // The user files every demo but one into the folder Best.
    QStringList root = ReadNodeFile(nodes + "/ROOT.node");
    ASSERT_EQ(root.size(), total);
    const QString kept = root.takeFirst();
    WriteNodeFile(nodes + "/Best.node", root);
    WriteNodeFile(nodes + "/ROOT.node", {kept});

    for (int sync = 1; sync <= 2; ++sync) {
        EXPECT_EQ(SyncNodes(demos, base, nodes), total) << "sync " << sync;
        EXPECT_EQ(ReadNodeFile(nodes + "/ROOT.node"), QStringList({kept})) << "sync " << sync;
        EXPECT_EQ(ReadNodeFile(nodes + "/Best.node"), root) << "sync " << sync;
    }
    // A demo deleted outside the program leaves the folder at the next sync.
    ASSERT_EQ(::unlink(tmp.raw("baseq3/demos/two\nlines.dm3").constData()), 0);
    EXPECT_EQ(SyncNodes(demos, base, nodes), total - 1);
    EXPECT_FALSE(ReadNodeFile(nodes + "/Best.node").contains("two/0Alines"));
}

TEST_F(ByteNames, LinesInTheFormerKeyTextKeepTheirFolders)
{
    // Node files from before keys had their own form for such names: a tab stood as it is, a
    // Latin-1 byte as U+FFFD, a backslash inside a name as it is.
    const QString fffd(QChar(0xFFFD));
    for (const char* name : {"baseq3/demos/sub/x\xe8.dm3", "baseq3/demos/sub/x\xe9.dm3"})
        ASSERT_TRUE(testsupport::writeRaw(tmp.raw(name), demowriter::typicalDemo("q3dm9", 0, {"A"}, 2000)));
    WriteNodeFile(nodes + "/ROOT.node", {});
    WriteNodeFile(nodes + "/Best.node", {"tab\there", "caf" + fffd, "ctf\\final", "d" + fffd + "mos\\deep"});
    WriteNodeFile(nodes + "/Two.node", {"sub\\x" + fffd}); // two demos had this text

    EXPECT_EQ(SyncNodes(demos, base, nodes), int(std::size(Demos)) + 3);
    // ctf\final names the demo final.dm3 in ctf, as it always did.
    EXPECT_EQ(ReadNodeFile(nodes + "/Best.node"), QStringList({"tab/09here", "caf/E9", "ctf\\final", "d/E9mos\\deep"}));
    EXPECT_EQ(ReadNodeFile(nodes + "/Two.node"), QStringList());
    QStringList root = ReadNodeFile(nodes + "/ROOT.node");
    root.sort();
    EXPECT_EQ(root, QStringList({"caf/E9.pk3_inpak", "caf" + QString::fromUtf8("\xc3\xa9"), "ctf/5Cfinal",
                                 "sub\\x/E8", "sub\\x/E9", "two/0Alines"}));
}

TEST_F(ByteNames, ANodeFileWhoseNameIsNotUtf8IsSyncedInPlace)
{
    startUp();
    // A folder's node file copied in under a Latin-1 name, holding one demo.
    QStringList root = ReadNodeFile(nodes + "/ROOT.node");
    ASSERT_TRUE(root.removeOne("caf/E9"));
    WriteNodeFile(nodes + "/ROOT.node", root);
    ASSERT_TRUE(testsupport::writeRaw(tmp.raw("vdir/F\xe9te.node"), "caf/E9\r\ngone\r\n"));
    EXPECT_EQ(SyncNodes(demos, base, nodes), int(std::size(Demos)) + 1);
    EXPECT_FALSE(ReadNodeFile(nodes + "/ROOT.node").contains("caf/E9"));
    EXPECT_EQ(contentRaw(tmp.raw("vdir/F\xe9te.node")), "caf/E9\r\n");
    EXPECT_EQ(FindNodeOfKey("caf/E9", nodes), decodeName("F\xe9te"));
    ReplaceKeyInNode("caf/E9", "renamed", QString(), nodes);
    EXPECT_EQ(contentRaw(tmp.raw("vdir/F\xe9te.node")), "renamed\r\n");

    // One that cannot be read stops the sync; the message names it as it is shown.
    ASSERT_EQ(::mkdir(tmp.raw("vdir/B\xe4" "d.node").constData(), 0755), 0);
    try {
        SyncNodes(demos, base, nodes);
        ADD_FAILURE() << "no NodeFileError";
    } catch (const NodeFileError& e) {
        EXPECT_EQ(e.fileName(), nodes + "/" + decodeName("B\xe4" "d.node"));
        EXPECT_TRUE(QString::fromUtf8(e.what()).endsWith(QString::fromUtf8("/B\xc3\xa4" "d.node\""))) << e.what();
    }
}

TEST_F(ByteNames, TheCliTakesFolderNamesThatAreNotUtf8)
{
    // The folders' bytes go to reelcaster-cli as they are, through a shell: a Latin-1 demos
    // folder, a base folder and a node folder below it.
    ASSERT_EQ(std::rename(tmp.raw("baseq3").constData(), tmp.raw("b\xe4se").constData()), 0);
    ASSERT_EQ(::mkdir(tmp.raw("n\xf6" "des").constData(), 0755), 0);
    QProcess p;
    p.start("/bin/sh", {"-c",
                        "b=\"$1/b$(printf '\\344')se\"; n=\"$1/n$(printf '\\366')des\"; "
                        "\"$0\" sync --demos \"$b/demos\" --base \"$b\" --nodes \"$n\" && "
                        "\"$0\" catalogue --demos \"$b/demos\" --base \"$b\" --format json",
                        REELCASTER_BINARY_DIR "/src/cli/reelcaster-cli", tmp.path()});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QByteArray out = p.readAllStandardOutput();
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    EXPECT_TRUE(out.startsWith(QByteArray::number(int(std::size(Demos)) + 1) + "\n")) << out.toStdString();
    QStringList root = QString::fromUtf8(contentRaw(tmp.raw("n\xf6" "des/ROOT.node"))).split("\r\n", Qt::SkipEmptyParts);
    root.sort();
    EXPECT_EQ(root, QStringList({"caf/E9", "caf/E9.pk3_inpak", "caf" + QString::fromUtf8("\xc3\xa9"), "ctf/5Cfinal",
                                 "ctf\\final", "d/E9mos\\deep", "tab/09here", "two/0Alines"}));
    // Every demo has its row, with the map its quick read found.
    for (const NamedDemo& d : Demos)
        EXPECT_TRUE(out.contains("\"" + d.map + "\"")) << d.map.toStdString();
    EXPECT_TRUE(out.contains("\"q3dm8\""));
}

} // namespace
