/*
 * Tests how a tree of folder names is read from text, written back, checked for names it can hold,
 * and backed up. A tree is a flat list of lines, each with a depth and a name, and the depth is
 * the number of leading tabs or blanks. Parsing reports a fault in an error text and keeps the
 * lines before it, whereas a failed write or backup throws FolderTreeError. Tests that need real
 * files work in a temporary directory of their own.
 */
#include "folders/FolderTreeFile.h"
#include "platform/NativeNames.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

struct ParseCase {
    const char* name;
    QByteArray bytes;
    // The lines expected even when there is an error: those before the faulty one stay, and
    // nothing after it is read.
    QList<FolderLine> lines;
    bool error;
};

class FolderTreeParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(FolderTreeParse, ReadsDepthsAndStopsAtFaultyLines)
{
    const ParseCase& c = GetParam();
    const FolderTreeRead read = ParseFolderTree(c.bytes);
    EXPECT_EQ(read.lines, c.lines);
    EXPECT_EQ(!read.error.isEmpty(), c.error) << read.error.toStdString();
}

// A line may be at most one level deeper than the line before it, but may go back up by any number
// of levels. In TwoLevelsDeeperStops, A has depth 0 and B has two tabs, so reading ends there and
// C is lost too. The first line is always taken as depth 0, whatever stands before it.
INSTANTIATE_TEST_SUITE_P(
    Files, FolderTreeParse,
    ::testing::Values(
        ParseCase{"MainAndSub", "ROOT\r\nCTF\r\n\tFinals\r\n", {{0, "ROOT"}, {0, "CTF"}, {1, "Finals"}}, false},
        ParseCase{"BackToAnAncestor", "ROOT\r\nA\r\n\tB\r\n\t\tC\r\nD\r\n\tE",
                  {{0, "ROOT"}, {0, "A"}, {1, "B"}, {2, "C"}, {0, "D"}, {1, "E"}}, false},
        ParseCase{"BlanksCountAsDepth", "ROOT\nA\n B\n", {{0, "ROOT"}, {0, "A"}, {1, "B"}}, false},
        ParseCase{"FirstLineIsTopLevel", "\t\tROOT\r\nA\r\n", {{0, "ROOT"}, {0, "A"}}, false},
        ParseCase{"EmptyLinesSkipped", "ROOT\r\n\r\n\t\r\nA\r\n", {{0, "ROOT"}, {0, "A"}}, false},
        ParseCase{"TwoLevelsDeeperStops", "ROOT\r\nA\r\n\t\tB\r\nC\r\n", {{0, "ROOT"}, {0, "A"}}, true},
        ParseCase{"PathInNameStops", "ROOT\r\n../../etc\r\nC\r\n", {{0, "ROOT"}}, true},
        ParseCase{"SeparatorInNameStops", "ROOT\r\na\\b\r\n", {{0, "ROOT"}}, true},
        ParseCase{"ControlCharacterStops", QByteArray("ROOT\r\na\x01z\r\n"), {{0, "ROOT"}}, true},
        ParseCase{"DotsInNamesAreFine", "ROOT\r\nTop 10...\r\nCTF\r\n\tTAB Finals\r\nx..y\r\n",
                  {{0, "ROOT"}, {0, "Top 10..."}, {0, "CTF"}, {1, "TAB Finals"}, {0, "x..y"}}, false},
        ParseCase{"DotDotStops", "ROOT\r\nA\r\n..\r\nB\r\n", {{0, "ROOT"}, {0, "A"}}, true},
        ParseCase{"Empty", "", {}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FolderTreeFile, WritesTabsAndCrLfAndReadsBack)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("vd"));
    const QList<FolderLine> lines{{0, "ROOT"}, {0, "CTF"}, {1, "Finals"}, {2, "Day 2"}, {0, "Duels"}};
    WriteFolderTreeFile(path, lines);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Each depth becomes that many tabs, so Day 2 at depth 2 gets two, and every line ends in CR
    // LF, the last one included.
    EXPECT_EQ(f.readAll(), QByteArray("ROOT\r\nCTF\r\n\tFinals\r\n\t\tDay 2\r\nDuels\r\n"));
    EXPECT_EQ(ReadFolderTreeFile(path).lines, lines);
    // A file that does not exist reads as no lines rather than throwing.
    EXPECT_TRUE(ReadFolderTreeFile(dir.filePath(QStringLiteral("missing"))).lines.isEmpty());
}

TEST(FolderTreeFile, WriteIntoAMissingDirectoryThrows)
{
    QTemporaryDir dir;
    // The directories on the way to the file are not created, so the write has nowhere to go.
    EXPECT_THROW(WriteFolderTreeFile(dir.filePath(QStringLiteral("no/such/vd")), {{0, "ROOT"}}), FolderTreeError);
}

TEST(FolderTreeFile, HoldsEveryNameThatStaysInTheNodeDirectory)
{
    // A leading blank or tab is refused because the reader would count it as depth: " lead" would
    // come back as "lead" one level down.
    for (const char* bad : {"", "a/b", "a\\b", "..", ".", " lead", "tab\tin", "\x7f"})
        EXPECT_FALSE(FolderTreeCanHold(QString::fromUtf8(bad))) << bad;
    // Built from a QChar because a C string ends at its first zero, so fromUtf8 in the loop above
    // would see an empty name.
    EXPECT_FALSE(FolderTreeCanHold(QString(QChar(0)) + QStringLiteral("x")));
    EXPECT_FALSE(FolderTreeCanHold(QStringLiteral("next") + QChar(0x85) + QStringLiteral("line"))); // a C1 control
    // Dots are refused only when they are the whole name, "." or "..". A blank at the end is
    // allowed, as the reader does not trim it.
    for (const char* good : {"CTF", "New Folder 3", "Finals.2001", "Ünïcödé", "Top 10...", "Best of...", "x..y",
                             "..x", "trail "})
        EXPECT_TRUE(FolderTreeCanHold(QString::fromUtf8(good))) << good;
    // Every name it holds survives a write and a read at any depth.
    const QList<FolderLine> lines{{0, "ROOT"}, {0, "Top 10..."}, {1, "x..y"}, {2, "trail "}, {0, "..x"}};
    EXPECT_EQ(ParseFolderTree(FormatFolderTree(lines)).lines, lines);
}

// A tree file written by an old Windows program holds Latin-1 names: they are read without
// loss and written back byte for byte, so each still names its node file.
TEST(FolderTreeFile, NamesThatAreNotUtf8SurviveAReadAndAWrite)
{
    const QByteArray bytes("ROOT\r\nD\xe9mos\r\n\tCaf\xe9 \xabbest\xbb\r\n\xe6\x97\xa5\xe6\x9c\xac\r\n");
    const FolderTreeRead read = ParseFolderTree(bytes);
    EXPECT_TRUE(read.error.isEmpty()) << read.error.toStdString();
    // Stops the test here if lines are missing, as the checks below index up to 3.
    ASSERT_EQ(read.lines.size(), 4);
    EXPECT_EQ(read.lines[1].text, platform::decodeName("D\xe9mos"));
    EXPECT_EQ(read.lines[3].text, QString::fromUtf8("\xe6\x97\xa5\xe6\x9c\xac")); // valid UTF-8 as it is
    EXPECT_EQ(FormatFolderTree(read.lines), bytes);
}

// A tree file that was not read whole keeps its content beside it; earlier copies stay.
TEST(FolderTreeFile, BackUpKeepsTheFileUnderAFreeName)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("vd"));
    // The assertion leaves only this lambda, not the test, and needs it to return nothing. The
    // file closes when f goes out of scope, so the bytes are on disk before the backup starts.
    auto write = [](const QString& p, const QByteArray& bytes) {
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    auto read = [](const QString& p) {
        QFile f(p);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    };
    write(path, "ROOT\r\nfirst\r\n");
    EXPECT_EQ(BackUpFolderTreeFile(path), path + ".bak");
    // Writing creates the file or replaces its content, so this step works whether the backup
    // copied the file or moved it away. The name .bak is now taken, so the second backup goes to
    // .bak.1.
    write(path, "ROOT\r\nsecond\r\n");
    EXPECT_EQ(BackUpFolderTreeFile(path), path + ".bak.1");
    EXPECT_EQ(read(path + ".bak"), QByteArray("ROOT\r\nfirst\r\n"));
    EXPECT_EQ(read(path + ".bak.1"), QByteArray("ROOT\r\nsecond\r\n"));
    EXPECT_THROW(BackUpFolderTreeFile(dir.filePath(QStringLiteral("missing"))), FolderTreeError);
}

// A file that is there but cannot be read gives an error, never a block or an exception.
TEST(FolderTreeFile, UnreadableFilesGiveAnError)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("vd"));
    // Opening a pipe for reading normally waits until somebody opens it for writing, which never
    // happens here. Mode 0600 lets the owner read it, so the error must come from the kind of file
    // and not from its permissions.
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    FolderTreeRead read = ReadFolderTreeFile(fifo);
    EXPECT_TRUE(read.lines.isEmpty());
    EXPECT_TRUE(read.error.contains(fifo)) << read.error.toStdString();
    read = ReadFolderTreeFile(dir.path()); // a directory
    EXPECT_TRUE(read.lines.isEmpty());
    EXPECT_FALSE(read.error.isEmpty());
}

} // namespace
