#include "folders/FolderTreeFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct ParseCase {
    const char* name;
    QByteArray bytes;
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
    EXPECT_EQ(f.readAll(), QByteArray("ROOT\r\nCTF\r\n\tFinals\r\n\t\tDay 2\r\nDuels\r\n"));
    EXPECT_EQ(ReadFolderTreeFile(path).lines, lines);
    EXPECT_TRUE(ReadFolderTreeFile(dir.filePath(QStringLiteral("missing"))).lines.isEmpty());
}

TEST(FolderTreeFile, WriteIntoAMissingDirectoryThrows)
{
    QTemporaryDir dir;
    EXPECT_THROW(WriteFolderTreeFile(dir.filePath(QStringLiteral("no/such/vd")), {{0, "ROOT"}}), FolderTreeError);
}

TEST(FolderTreeFile, FolderNamesNeverLeaveTheNodeDirectory)
{
    for (const char* bad : {"", "a/b", "a\\b", "..", ".", "x..y", " lead", "trail ", "tab\tin"})
        EXPECT_FALSE(FolderNameAllowed(QString::fromUtf8(bad))) << bad;
    EXPECT_FALSE(FolderNameAllowed(QString(QChar(0)) + QStringLiteral("x")));
    EXPECT_FALSE(FolderNameAllowed(QString(300, QLatin1Char('x'))));
    for (const char* good : {"CTF", "New Folder 3", "Finals.2001", "Ünïcödé"})
        EXPECT_TRUE(FolderNameAllowed(QString::fromUtf8(good))) << good;
}

} // namespace
