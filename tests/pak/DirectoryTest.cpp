/*
 * Checks the walk through a pak's central directory and the wildcard matching used for names. Paks
 * are built with ZipWriter in a temporary folder, walked with a PakCursor, and compared with known
 * values or with what Info-ZIP's unzip lists. A walk starts with GetFirstInPak or FindFirstInPak
 * and goes on with the matching Next call while the code is 0; 1 means no further member, and
 * negative codes mean that there is nothing to walk. A walk left before its end has to be closed
 * with ClosePakCursor.
 */
#include "pak/Wildcard.h"
#include "pak/ZipRead.h"
#include "support/ZipWriter.h"

#include <QProcess>
#include <cstring>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using testsupport::ZipMember;
using testsupport::ZipWriter;

namespace {

struct WildcardCase {
    const char* text;
    const char* pattern;
    bool matches;
};

TEST(MatchWildcard, FollowsTheStarAndQuestionMarkRules)
{
    // The pattern has to cover the whole text, '?' takes exactly one character, and '*' takes any
    // number, including none and including '\'. For "abcbcd" and "a*bcd" an empty star gets as far
    // as "bc" and fails on 'd'; only when the star takes "bc" does the rest match.
    const WildcardCase cases[] = {
        {"demos\\a.dm3", "demos\\*.dm3", true},
        {"demos\\sub\\b.dm3", "demos\\*.dm3", true},
        {"demos\\c.dm3x", "demos\\*.dm3", false},
        {"", "*", true},
        {"", "?", false},
        {"", "", true},
        {"a", "", false},
        {"abc", "a?c", true},
        {"abc", "a?", false},
        {"abcbcd", "a*bcd", true},   // the star must absorb more after a first false start
        {"aaab", "*a*b", true},
        {"mississippi", "m*iss*ppi", true},
        {"mississippi", "m*iss*ppx", false},
        {"x.dm3.dm3", "*.dm3", true},
        {"abc", "***", true},
        {"ABC", "abc", false},       // case-sensitive
    };
    for (const WildcardCase& c : cases)
        EXPECT_EQ(pak::matchWildcard(QString::fromLatin1(c.text), QString::fromLatin1(c.pattern)), c.matches)
            << c.text << " ~ " << c.pattern;
}

class PakDirectory : public ::testing::Test {
protected:
    QString pakPath(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    // Uses EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value;
    // after a failed write the caller still gets the path.
    QString writePak(const char* name, ZipWriter& w)
    {
        const QString path = pakPath(name);
        EXPECT_TRUE(w.write(path));
        return path;
    }

    // Names of all members, as the walk reports them, and the code that ended it.
    static std::vector<std::string> walk(const QString& path, int* endCode = nullptr)
    {
        std::vector<std::string> names;
        PakCursor c;
        int code = GetFirstInPak(path, c);
        while (code == 0) {
            names.push_back(c.Name);
            code = GetNextInPak(c);
        }
        if (endCode)
            *endCode = code;
        // Looked at before ClosePakCursor, so it shows that the walk itself lets go of its window
        // when it ends, whether with 1 or with a negative code.
        EXPECT_EQ(c.Window, nullptr);
        ClosePakCursor(c);
        return names;
    }

    // Info-ZIP's view of the member names, with our separator and length limit.
    static std::vector<std::string> infoZipNames(const QString& path)
    {
        QProcess p;
        p.start(QStringLiteral("unzip"), {QStringLiteral("-Z1"), path});
        EXPECT_TRUE(p.waitForFinished(60000));
        std::vector<std::string> names;
        for (QByteArray line : p.readAllStandardOutput().split('\n')) {
            if (line.isEmpty())
                continue;
            line.replace('/', '\\');
            // The cursor cuts names at PakMaxNameLength, so unzip's full names are cut alike
            // before the comparison.
            names.push_back(line.left(PakMaxNameLength).toStdString());
        }
        return names;
    }

    // gtest makes a new fixture object for each test, so tests do not see each other's paks.
    QTemporaryDir dir;
};

TEST_F(PakDirectory, ListsWhatInfoZipLists)
{
    struct Case {
        const char* file;
        int members;
        // Counts only the filler letters; the folder, the index and the extension come on top, so
        // a 12 gives "dir0/", twelve letters, "0.dm3", 22 characters in all.
        int nameLength;
        std::size_t archiveComment;
        bool memberComments;
    };
    // The 4000 members of many.pk3 take 46 bytes of fixed record and at least 50 bytes of name
    // each, more than 384000 bytes of directory.
    const Case cases[] = {
        {"small.pk3", 3, 12, 0, false},
        {"many.pk3", 4000, 40, 0, false},        // directory span well over 128000 bytes
        {"comment.pk3", 5, 20, 9000, false},     // end record behind a long archive comment
        {"longnames.pk3", 600, 300, 10, true},   // names over 259 characters, member comments
    };
    for (const Case& k : cases) {
        ZipWriter w;
        for (int i = 0; i < k.members; ++i) {
            ZipMember m;
            m.name = "dir" + std::to_string(i % 7) + "/";
            m.name += std::string(std::size_t(k.nameLength), char('a' + i % 26)) + std::to_string(i) + ".dm3";
            // Sizes run from 0 to 4 bytes, so empty members are listed too.
            m.data = std::string(std::size_t(i % 5), 'x');
            // Comments of 100 to 399 bytes follow the name in each record; the walk has to step
            // over them by their stated length to find the next record.
            if (k.memberComments)
                m.comment = std::string(std::size_t(100 + i % 300), 'c');
            w.add(m);
        }
        w.setComment(std::string(k.archiveComment, 'K'));
        const QString path = writePak(k.file, w);
        int end = 0;
        const auto names = walk(path, &end);
        EXPECT_EQ(end, 1) << k.file;
        EXPECT_EQ(names, infoZipNames(path)) << k.file;
        EXPECT_EQ(int(names.size()), k.members) << k.file;
    }
}

// Directory spans just below and at the window size: held whole, and read through the
// refilled window, with the same members in the same order.
TEST_F(PakDirectory, WindowBoundaryListsTheSameMembers)
{
    for (std::uint32_t span : {PakDirectoryWindow - 1, PakDirectoryWindow, PakDirectoryWindow + 1}) {
        ZipWriter w;
        std::uint32_t dirSize = 0;
        // Adds records until they fill the span exactly, less the 4 bytes that the count sets
        // aside. With no extra field or comment, a record is 46 bytes plus its name.
        for (int i = 0; dirSize + 4 < span; ++i) {
            const std::uint32_t left = span - 4 - dirSize;
            std::size_t nameLength = 82;
            // Sizes the last two records so that no remainder is left. With 251 bytes to go, the
            // next record takes 251 - 128 = 123 (a name of 77), which leaves 128 for a last one of
            // 46 + 82.
            if (left < 2 * (46 + 82))
                nameLength = left <= 46 + 82 ? left - 46 : left - (46 + 82) - 46;
            std::string name = std::to_string(i) + "_";
            name += std::string(nameLength - name.size(), 'n');
            w.add(ZipMember{.name = name, .data = ""});
            dirSize += std::uint32_t(46 + nameLength);
        }
        const QString path = writePak("boundary.pk3", w);
        PakCursor c;
        ASSERT_EQ(GetFirstInPak(path, c), 0);
        // The change comes exactly at the window size: one byte less leaves File null, the size
        // itself and one byte more keep it set.
        EXPECT_EQ(c.File != nullptr, span >= PakDirectoryWindow) << span; // the pak stays open
        ClosePakCursor(c);
        EXPECT_EQ(walk(path), infoZipNames(path)) << span;
        EXPECT_EQ(walk(path).size(), w.members().size()) << span;
    }
}

TEST_F(PakDirectory, FillsTheCursorFromTheDirectoryRecord)
{
    ZipWriter w;
    // Host system 0 is MS-DOS, so the attributes 0x21 are taken over; the second member names host
    // 3, and its attributes must read as 0.
    w.add(ZipMember{.name = "a.txt", .data = "hello", .dosTime = 0x12345678, .hostSystem = 0, .attributes = 0x21});
    w.add(ZipMember{.name = "maps/b.bsp", .data = std::string(5000, 'b'), .method = 8, .hostSystem = 3, .flags = 0x2});
    const QString path = writePak("fields.pk3", w);
    PakCursor c;
    ASSERT_EQ(GetFirstInPak(path, c), 0);
    EXPECT_STREQ(c.Name, "a.txt");
    EXPECT_EQ(c.Size, 5u);
    EXPECT_EQ(c.CompressedSize, 5u);
    EXPECT_EQ(c.Time, 0x12345678u);
    EXPECT_EQ(c.Crc, testsupport::zipCrc("hello"));
    EXPECT_EQ(c.Attributes, 0x21);
    EXPECT_EQ(c.Method, 0);
    EXPECT_EQ(c.HeaderOffset, 0);
    ASSERT_EQ(GetNextInPak(c), 0);
    EXPECT_STREQ(c.Name, "maps\\b.bsp");
    EXPECT_EQ(c.Size, 5000u);
    EXPECT_LT(c.CompressedSize, 5000u);
    EXPECT_EQ(c.Attributes, 0); // not an MS-DOS host
    EXPECT_EQ(c.Method, 8);
    EXPECT_EQ(c.Flags, 0x2);
    EXPECT_EQ(std::uint32_t(c.HeaderOffset), w.headerOffsets()[1]);
    // The end is reported once as 1; a further call finds no walk in progress and gives -2.
    EXPECT_EQ(GetNextInPak(c), 1);
    EXPECT_EQ(GetNextInPak(c), -2);
    EXPECT_STREQ(c.Name, "maps\\b.bsp"); // fields stay readable after the walk
    // Closing has to be accepted after a walk that ended by itself, and again on a cursor already
    // closed.
    ClosePakCursor(c);
    ClosePakCursor(c);
}

TEST_F(PakDirectory, GivesTheDefinedCodesForBrokenPaks)
{
    ZipWriter good;
    for (int i = 0; i < 50; ++i)
        good.add(ZipMember{.name = "m" + std::to_string(i), .data = "data"});
    const std::string bytes = good.bytes();
    // Searched from the back, as the end record follows the directory. Its bytes 16 to 19 hold the
    // offset at which the directory starts.
    const std::size_t endPos = bytes.rfind("PK\x05\x06");
    std::uint32_t dirStart = 0;
    std::memcpy(&dirStart, bytes.data() + endPos + 16, 4);

    ZipWriter empty;
    std::string corruptSignature = bytes;
    // The 11th record's signature broken: the first ten are listed.
    std::size_t tenth = dirStart;
    // Starts on the first record and moves on ten times, so despite its name the variable ends at
    // the 11th record.
    for (int i = 0; i < 10; ++i)
        tenth = bytes.find("PK\x01\x02", tenth + 1);
    corruptSignature[tenth + 2] = 'X';
    std::string pastEnd = bytes;
    // The end record is 22 bytes long here, so endPos + 100 lies 78 bytes behind the end of the
    // file.
    const std::uint32_t beyond = std::uint32_t(endPos + 100);
    std::memcpy(pastEnd.data() + endPos + 16, &beyond, 4);
    std::string truncatedRecord = bytes;
    // Byte 33 is the high byte of the comment length. 0xFF makes that at least 65280, far more
    // than the roughly 2400 bytes of this directory.
    truncatedRecord[tenth + 33] = char(0xFF); // comment running past the directory

    struct Case {
        const char* name;
        std::string data;
        int firstCode;
        std::size_t listed;
    };
    // No usable end record gives -1, a valid one without members -2, and a directory start outside
    // the file 1. Damage further in shows only when the walk gets there: the first call still
    // gives 0, and the ten members before it are listed.
    const Case cases[] = {
        {"empty.pk3", std::string(), -1, 0},
        {"short.pk3", std::string("PK\x05\x06 short", 10), -1, 0},
        {"notzip.pk3", std::string(10000, 'z'), -1, 0},
        {"nomembers.pk3", empty.bytes(), -2, 0},
        {"corrupt.pk3", corruptSignature, 0, 10},
        {"pastend.pk3", pastEnd, 1, 0},
        {"badlength.pk3", truncatedRecord, 0, 10},
        {"cut.pk3", bytes.substr(0, bytes.size() - 5), -1, 0}, // end record cut
    };
    for (const Case& k : cases) {
        const QString path = pakPath(k.name);
        ASSERT_TRUE(testsupport::writeFile(path, k.data));
        PakCursor c;
        EXPECT_EQ(GetFirstInPak(path, c), k.firstCode) << k.name;
        ClosePakCursor(c);
        int end = 0;
        EXPECT_EQ(walk(path, &end).size(), k.listed) << k.name;
    }
    PakCursor c;
    EXPECT_EQ(GetFirstInPak(pakPath("missing.pk3"), c), -1);
}

TEST_F(PakDirectory, FindsByNameAndByPatternInDirectoryOrder)
{
    ZipWriter w;
    for (const char* n : {"demos/a.dm3", "maps/x.bsp", "demos/b.dm3", "DEMOS/C.DM3", "demos/sub/d.dm3",
                          "demos/e.dm3x", "levelshots/q3dm1.jpg"})
        w.add(ZipMember{.name = n, .data = n});
    const QString path = writePak("find.pk3", w);

    std::vector<std::string> found;
    PakCursor c;
    for (int r = FindFirstInPak(path, QStringLiteral("demos\\*.dm3"), c); r == 0;
         r = FindNextInPak(QStringLiteral("demos\\*.dm3"), c))
        found.push_back(c.Name);
    ClosePakCursor(c);
    // DEMOS\C.DM3 is found although matchWildcard distinguishes case, so a search in a pak must
    // ignore case. e.dm3x stays out because the pattern has to reach the end of the name.
    EXPECT_EQ(found, (std::vector<std::string>{"demos\\a.dm3", "demos\\b.dm3", "DEMOS\\C.DM3", "demos\\sub\\d.dm3"}));

    EXPECT_EQ(FindInPak(path, QStringLiteral("LEVELSHOTS\\Q3DM1.JPG"), c), 0);
    EXPECT_STREQ(c.Name, "levelshots\\q3dm1.jpg");
    EXPECT_EQ(std::uint32_t(c.HeaderOffset), w.headerOffsets()[6]);
    ClosePakCursor(c);
    EXPECT_EQ(FindInPak(path, QStringLiteral("levelshots\\q3dm2.jpg"), c), 1);
    // A search without a hit has already let go of its window, so nothing is left to close.
    EXPECT_EQ(c.Window, nullptr);
    EXPECT_EQ(FindFirstInPak(path, QStringLiteral("*.wav"), c), 1);
    // The failed search above ended the walk, so even a pattern that fits every name gives -2.
    EXPECT_EQ(FindNextInPak(QStringLiteral("*"), c), -2);
}

TEST_F(PakDirectory, SeveralCursorsWalkOnePakAtOnce)
{
    ZipWriter w;
    for (int i = 0; i < 3000; ++i) // window mode: the pak stays open in each cursor
        w.add(ZipMember{.name = "demos/demo" + std::to_string(i) + std::string(40, '_') + ".dm3", .data = "d"});
    const QString path = writePak("shared.pk3", w);
    PakCursor outer;
    int seen = 0;
    for (int r = FindFirstInPak(path, QStringLiteral("demos\\*.dm3"), outer); r == 0;
         r = FindNextInPak(QStringLiteral("demos\\*.dm3"), outer)) {
        PakCursor inner;
        // Six times, at members 0, 500 and so on to 2500, a second cursor searches the same pak
        // while the outer walk is under way.
        if (seen % 500 == 0) {
            ASSERT_EQ(FindInPak(path, QString::fromLatin1(outer.Name), inner), 0);
            EXPECT_EQ(inner.HeaderOffset, outer.HeaderOffset);
        }
        // Also reached by cursors that were never used, which closing has to accept.
        ClosePakCursor(inner);
        ++seen;
    }
    // If an inner search moved the outer cursor's place in the file, members would be missed or
    // repeated and this count would be off.
    EXPECT_EQ(seen, 3000);
}

} // namespace
