// Node files, key look-ups and replacements, and the catalogue row operations.
#include "GameTree.h"

#include "catalogue/Catalogue.h"
#include "catalogue/CatalogueBuilder.h"
#include "folders/NodeUtil.h"
#include "platform/DirectoryListing.h"

#include <gtest/gtest.h>

namespace {

using testsupport::GameTree;
using testsupport::nodeBytes;

// Each case runs both ways: raw bytes are read into lines, then those lines are written to a
// second file and compared byte for byte. CR LF, a lone LF and a lone CR each end a line, and an
// end at the close of the file adds no empty line. So "a\r\rb\r\n\r\n" gives "a", "", "b", "": the
// second CR and the last CR LF each close an empty line.
TEST(NodeFiles, LinesReadWithAnyLineEndAndWrittenWithCrLf)
{
    GameTree tree;
    struct Case { QByteArray bytes; QStringList lines; };
    const Case cases[] = {
        {"", {}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\nb", {"a", "b"}},
        {"a\r\rb\r\n\r\n", {"a", "", "b", ""}},
        {"ctf\\x\r\n" + QString::fromUtf8("d\u00e9mo").toUtf8() + "\r\n", {"ctf\\x", QString::fromUtf8("d\u00e9mo")}},
    };
    for (const Case& c : cases) {
        tree.writeNode("t.node", c.bytes);
        EXPECT_EQ(ReadNodeFile(tree.nodes + "/t.node"), c.lines) << c.bytes.toStdString();
        WriteNodeFile(tree.nodes + "/w.node", c.lines);
        EXPECT_EQ(tree.readNode("w.node"), nodeBytes(c.lines));
    }
    // An absent file reads as an empty list, while one that exists but cannot be opened throws, as
    // the next test shows.
    EXPECT_TRUE(ReadNodeFile(tree.nodes + "/missing.node").isEmpty());

    // A key can never add a line.
    WriteNodeFile(tree.nodes + "/w.node", {"a\r\nb", "c"});
    // CR and LF each become one space, hence the two spaces in "a  b"; the file still has one line
    // per key.
    EXPECT_EQ(ReadNodeFile(tree.nodes + "/w.node"), QStringList({"a  b", "c"}));
}

TEST(NodeFiles, UnreadableAndUnwritableFilesThrowAndKeepTheOldContent)
{
    GameTree tree;
    // A directory under the node file's name makes every open fail, whatever rights the user
    // running the tests has.
    QDir().mkpath(tree.nodes + "/dir.node");
    EXPECT_THROW(ReadNodeFile(tree.nodes + "/dir.node"), NodeFileError);
    EXPECT_THROW(WriteNodeFile(tree.nodes + "/dir.node", {"a"}), NodeFileError);
    EXPECT_THROW(WriteNodeFile(tree.nodes + "/no/such/dir/a.node", {"a"}), NodeFileError);
    // The empty path is what NodeFilePath returns for an unsafe folder name, so writing to such a
    // folder throws.
    EXPECT_THROW(WriteNodeFile(QString(), {"a"}), NodeFileError);
    EXPECT_TRUE(QFileInfo(tree.nodes + "/dir.node").isDir());
}

TEST(NodeFiles, FolderNamesNeverLeaveTheNodeDirectory)
{
    struct Case { const char* folder; bool safe; };
    // Dots are refused only when they are the whole name, as in "." and ".."; inside a longer name
    // they pass. Either slash and control characters, U+0085 included, make a name unsafe.
    const Case cases[] = {
        {"ROOT", true}, {"My Demos", true}, {"..x", true}, {"a.b", true}, {"Top 10...", true}, {"x..y", true},
        {"Best of...", true}, {"\xc2\x85", false}, {"\x7f", false},
        {"", false}, {".", false}, {"..", false}, {"../x", false}, {"a/b", false}, {"a\\b", false},
        {"/etc/passwd", false}, {"a\nb", false}, {"tab\t", false},
    };
    for (const Case& c : cases) {
        const QString path = NodeFilePath("/n", c.folder);
        EXPECT_EQ(IsSafeFolderName(c.folder), c.safe) << c.folder;
        EXPECT_EQ(path, c.safe ? QString("/n/") + c.folder + ".node" : QString()) << c.folder;
    }
    // NUL needs its own check, since it would end the char pointer strings of the table early.
    EXPECT_TRUE(NodeFilePath("/n", QString("a") + QChar(0) + "b").isEmpty());
}

// The node files in the order the file system lists them.
QStringList listed(const QString& nodeDir)
{
    QStringList names;
    // Names are neither sorted nor filtered, so callers must pick out the node files themselves.
    platform::listDirectory(nodeDir, [&](const platform::DirEntry& e) { names << e.name; });
    return names;
}

TEST(NodeKeys, FindNodeOfKeyTakesTheFirstListedFileIgnoringCase)
{
    GameTree tree;
    // The shared key stands in nine files, in two spellings, so only the listing order decides
    // which folder is the answer.
    for (int i = 0; i < 8; ++i)
        tree.writeNode(QString("F%1.node").arg(i), nodeBytes({"other", "Shared\\Demo"}));
    tree.writeNode("ROOT.node", nodeBytes({"root only", "shared\\demo"}));
    tree.writeNode("notes.txt", "unique\r\n");
    // A node file that cannot be read must not make the look-up throw.
    QDir().mkpath(tree.nodes + "/broken.node");

    QString firstListed;
    for (const QString& name : listed(tree.nodes))
        if (name.endsWith(".node") && name != "broken.node" && firstListed.isEmpty())
            firstListed = name.chopped(5);
    EXPECT_EQ(FindNodeOfKey("SHARED\\demo", tree.nodes), firstListed);
    EXPECT_EQ(FindNodeOfKey("ROOT ONLY", tree.nodes), "ROOT");
    EXPECT_EQ(FindNodeOfKey("unique", tree.nodes), "");
    // A key matches a whole line, so the leading part of "Shared\Demo" finds nothing.
    EXPECT_EQ(FindNodeOfKey("shared", tree.nodes), "");
    EXPECT_EQ(FindNodeOfKey("x", tree.nodes + "/absent"), "");
}

TEST(NodeKeys, ReplaceKeyChangesTheFirstMatchingLineOfOneFile)
{
    struct Case {
        const char* name;
        QString oldKey;
        QString folder;
        QStringList a, b; // expected A.node, B.node
    };
    // "Old" and "old" are equal when case is ignored, which shows that only the first match
    // changes: "OLD" turns x, Old, old into x, new, old.
    const QStringList a0 = {"x", "Old", "old"}, b0 = {"y", "other"};
    const Case cases[] = {
        {"found by look-up", "OLD", "", {"x", "new", "old"}, b0},
        {"named folder", "other", "B", a0, {"y", "new"}},
        {"named folder without the key", "old", "B", a0, b0},
        {"key in no file", "none", "", a0, b0},
        {"folder without a node file", "old", "C", a0, b0},
        {"unsafe folder", "old", "../A", a0, b0},
    };
    for (const Case& c : cases) {
        GameTree tree;
        tree.writeNode("A.node", nodeBytes(a0));
        tree.writeNode("B.node", nodeBytes(b0));
        // An empty folder name has the file looked up by key. A named folder is the only one
        // searched: "old" with B leaves A.node alone although the key is there.
        ReplaceKeyInNode(c.oldKey, "new", c.folder, tree.nodes);
        EXPECT_EQ(ReadNodeFile(tree.nodes + "/A.node"), c.a) << c.name;
        EXPECT_EQ(ReadNodeFile(tree.nodes + "/B.node"), c.b) << c.name;
        EXPECT_FALSE(QFileInfo::exists(tree.nodes + "/C.node")) << c.name;
    }
}

DemoEntry row(const QString& caption, const QString& location, const QString& length = "00:00:00")
{
    DemoEntry e;
    e.Caption = caption;
    e.Columns[ColLocation] = location;
    e.Columns[ColLength] = length;
    // The icon follows from the location: a path ending in .pk3 makes a pak demo, any other a disk
    // demo.
    e.ImageIndex = location.endsWith(".pk3") ? IconPakDemo : IconDiskDemo;
    return e;
}

// Below the demos directory the prefix is the relative path with backslashes, so "final" in
// ctf/2000 has the key "ctf\2000\final". For a pak it is the file name and an underscore, giving
// "pak0.pk3_final".
TEST(NodeKeys, SubdirOfRowPlusCaptionIsTheKey)
{
    const QString demos = "/q3/baseq3/demos";
    struct Case { QString location; const char* subdir; };
    const Case cases[] = {
        {demos, ""},
        {demos + "/ctf", "ctf\\"},
        {demos + "/ctf/2000", "ctf\\2000\\"},
        {"/q3/baseq3/pak0.pk3", "pak0.pk3_"},
    };
    for (const Case& c : cases) {
        const DemoEntry r = row("final", c.location);
        EXPECT_EQ(SubdirOfRow(r, demos), c.subdir);
        EXPECT_EQ(SubdirOfRow(r, demos) + "final", KeyOfRow(r, demos));
    }
}

TEST(CatalogueRows, DeleteLowersTheTotalAndRenameMovesTheRow)
{
    // Hours may take more than two digits, borrowing crosses minutes and seconds (00:20:00 less
    // 00:10:01 is 00:09:59), and the total stops at zero. If either value cannot be parsed, the
    // total stays but the row still goes.
    struct Case { const char* total; const char* length; const char* after; };
    const Case cases[] = {
        {"123:45:06", "00:10:00", "123:35:06"},
        {"00:20:00", "00:10:01", "00:09:59"},
        {"1000:00:00", "01:00:00", "999:00:00"},
        {"00:00:10", "00:00:20", "00:00:00"},
        {"", "00:10:00", ""},           // an unreadable total stays as it is
        {"00:20:00", "xx:10:00", "00:20:00"},
    };
    for (const Case& c : cases) {
        Catalogue list;
        list.insert(row("alpha", "/d", "00:01:00"));
        list.insert(row("final", "/d", c.length));
        list.insert(row("final", "/d/ctf", "00:05:00"));
        list.CatalogueLength = c.total;
        // The row passed in carries the default length 00:00:00, so the time taken off must come
        // from the row stored in the list. Caption and location together pick that row, which is
        // why "final" in /d/ctf stays.
        DeleteCatalogueRow(list, row("final", "/d"));
        EXPECT_EQ(list.CatalogueLength, c.after) << c.total << " - " << c.length;
        ASSERT_EQ(list.size(), 2);
        EXPECT_EQ(list.indexOf("final", "/d"), -1);
        EXPECT_GE(list.indexOf("final", "/d/ctf"), 0);
    }

    Catalogue list;
    list.insert(row("alpha", "/d", "00:01:00"));
    list.insert(row("beta", "/d"));
    list.CatalogueLength = "00:01:00";
    DeleteCatalogueRow(list, row("alpha", "/elsewhere"));
    // Unlike keys in node files, captions are matched with their case.
    DeleteCatalogueRow(list, row("ALPHA", "/d"));
    EXPECT_EQ(list.size(), 2);
    EXPECT_EQ(list.CatalogueLength, "00:01:00");

    RenameCatalogueRow(list, row("alpha", "/d"), "zulu");
    // No row has this location, so nothing is renamed; otherwise "aaa" would stand first. The
    // rename before it puts "zulu" behind "beta", keeping the list in caption order.
    RenameCatalogueRow(list, row("beta", "/other"), "aaa");
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list.at(0).Caption, "beta");
    EXPECT_EQ(list.at(1).Caption, "zulu");
}

} // namespace
