/*
 * Tests how IniFile reads, edits and saves INI text. The small files in readCases go through
 * readAs twice, with LF and with CR LF line ends. The later tests change an object in memory and
 * compare toBytes with the exact bytes wanted, or call UpdateFile and look at the disk. UpdateFile
 * is also run on targets that cannot be replaced, where it has to raise IniFileWriteError. Tests
 * that need files make their own QTemporaryDir, so they share nothing but constant tables and can
 * run in any order.
 */
#include "app/IniFile.h"

#include "app/TestFiles.h"
#include "support/SpecialFiles.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cctype>
#include <functional>

using testfiles::readBytes;
using testfiles::writeBytes;

namespace {

// Reads one value from a file written with LF or with CR LF line ends.
struct ReadCase {
    // Becomes part of the test's name once other characters are turned into '_', so two rows must
    // still differ after that: gtest refuses duplicate names.
    const char* name;
    QByteArray text; // LF line ends; the test also runs it with CR LF
    const char* section;
    const char* key;
    enum { String, Integer, Bool } type;
    QString defaultValue; // integers and truth values as decimal text
    QString expected;
};

// Brings the three result types down to one text, so that a single comparison serves the whole
// table: k=$A4FFFD is read as the number 10813437 and returned as "10813437", a truth value as "1"
// or "0".
QString readAs(const IniFile& ini, const ReadCase& c)
{
    const QString section = QString::fromUtf8(c.section);
    const QString key = QString::fromUtf8(c.key);
    switch (c.type) {
    case ReadCase::Integer:
        return QString::number(ini.ReadInteger(section, key, c.defaultValue.toInt()));
    case ReadCase::Bool:
        return ini.ReadBool(section, key, c.defaultValue.toInt() != 0) ? QStringLiteral("1") : QStringLiteral("0");
    // Leaves the switch for the text read below it, so the function returns a value on every path.
    case ReadCase::String:
        break;
    }
    return ini.ReadString(section, key, c.defaultValue);
}

// Integer rows share the default 7, which none of them stores, so a 7 in the result means the
// stored text was refused. Hexadecimal may fill 32 bits and then wraps to a signed value,
// $FFFFFFFF giving -1, while decimal 2147483648 is already too large. When a section name occurs
// twice only the first one is searched, so k below the second [a] is not found. The binary row
// passes its length because QByteArray would otherwise stop at the zero byte inside the text.
const ReadCase readCases[] = {
    {"decimal", "[A]\nk=42\n", "A", "k", ReadCase::Integer, "7", "42"},
    {"negative decimal", "[A]\nk=-42\n", "A", "k", ReadCase::Integer, "7", "-42"},
    {"plus sign", "[A]\nk=+42\n", "A", "k", ReadCase::Integer, "7", "42"},
    {"dollar hexadecimal", "[A]\nk=$A4FFFD\n", "A", "k", ReadCase::Integer, "7", "10813437"},
    {"0x hexadecimal", "[A]\nk=0xa4fffd\n", "A", "k", ReadCase::Integer, "7", "10813437"},
    {"0X hexadecimal", "[A]\nk=0XFFFDE6\n", "A", "k", ReadCase::Integer, "7", "16776678"},
    {"32-bit hexadecimal", "[A]\nk=$FFFFFFFF\n", "A", "k", ReadCase::Integer, "7", "-1"},
    {"int minimum", "[A]\nk=-2147483648\n", "A", "k", ReadCase::Integer, "7", "-2147483648"},
    {"names ignore case, blanks trimmed", "[play list]\n  WIDTH  =  200  \n", "Play List", "width",
     ReadCase::Integer, "7", "200"},
    {"blanks around the section name", "[ Demo List ]\nk=1\n", "demo list", "K", ReadCase::Integer, "7", "1"},
    {"trailing garbage", "[A]\nk=12abc\n", "A", "k", ReadCase::Integer, "7", "7"},
    {"empty value", "[A]\nk=\n", "A", "k", ReadCase::Integer, "7", "7"},
    {"fraction", "[A]\nk=1.5\n", "A", "k", ReadCase::Integer, "7", "7"},
    {"inner blank", "[A]\nk=1 2\n", "A", "k", ReadCase::Integer, "7", "7"},
    {"prefix without digits", "[A]\nk=0x\n", "A", "k", ReadCase::Integer, "7", "7"},
    {"dollar without digits", "[A]\nk=$\n", "A", "k", ReadCase::Integer, "7", "7"},
    {"bad hexadecimal digit", "[A]\nk=$12G4\n", "A", "k", ReadCase::Integer, "7", "7"},
    {"decimal overflow", "[A]\nk=2147483648\n", "A", "k", ReadCase::Integer, "7", "7"},
    {"hexadecimal overflow", "[A]\nk=$100000000\n", "A", "k", ReadCase::Integer, "7", "7"},
    {"huge number", "[A]\nk=99999999999999999999999\n", "A", "k", ReadCase::Integer, "7", "7"},
    {"truth: non-zero", "[A]\nk=2\n", "A", "k", ReadCase::Bool, "0", "1"},
    {"truth: zero", "[A]\nk=0\n", "A", "k", ReadCase::Bool, "1", "0"},
    {"truth: word is the default", "[A]\nk=yes\n", "A", "k", ReadCase::Bool, "1", "1"},
    {"truth: word is the default (false)", "[A]\nk=true\n", "A", "k", ReadCase::Bool, "0", "0"},
    {"text trimmed", "[A]\nk=  /games/q 3  \n", "A", "k", ReadCase::String, "d", "/games/q 3"},
    {"text keeps '='", "[A]\nk=a=b\n", "A", "k", ReadCase::String, "d", "a=b"},
    {"text in UTF-8", "[A]\nk=D\xC3\xA9mos\n", "A", "k", ReadCase::String, "d", QStringLiteral(u"D\u00E9mos")},
    {"present but empty text", "[A]\nk=\n", "A", "k", ReadCase::String, "d", ""},
    {"missing key", "[A]\nj=1\n", "A", "k", ReadCase::String, "d", "d"},
    {"missing section", "[B]\nk=1\n", "A", "k", ReadCase::String, "d", "d"},
    {"key of another section", "[A]\nj=1\n[B]\nk=1\n", "A", "k", ReadCase::String, "d", "d"},
    {"key before any section", "k=1\n[A]\n", "A", "k", ReadCase::String, "d", "d"},
    {"commented out", "[A]\n;k=1\n#k=2\n", "A", "k", ReadCase::String, "d", "d"},
    {"first of two keys", "[A]\nk=1\nK=2\n", "A", "k", ReadCase::String, "d", "1"},
    {"first of two sections", "[A]\nj=1\n[a]\nk=2\n", "A", "k", ReadCase::String, "d", "d"},
    {"unclosed section header", "[A]\nk=1\n[B\nk=2\n", "A", "k", ReadCase::String, "d", "1"},
    {"no final line end", "[A]\nk=last", "A", "k", ReadCase::String, "d", "last"},
    {"byte order mark", "\xEF\xBB\xBF[A]\nk=1\n", "A", "k", ReadCase::String, "d", "1"},
    {"binary junk", QByteArray("[A]\nk=1\n\0\xff\xfe[\n=\n]\n", 18), "A", "k", ReadCase::String, "d", "1"},
};

class IniFileRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(IniFileRead, ReadsTheValueOrTheDefault)
{
    QTemporaryDir dir;
    const ReadCase& c = GetParam();
    // A CR left at the end of a line would spoil the number or the text, so each row has to give
    // the same result in both forms.
    for (const bool crlf : {false, true}) {
        QByteArray text = c.text;
        // Rows must not hold CR LF of their own, because this would turn it into CR CR LF.
        if (crlf)
            text.replace("\n", "\r\n");
        const QString path = dir.filePath(QStringLiteral("settings.ini"));
        writeBytes(path, text);
        EXPECT_EQ(readAs(IniFile(path), c), c.expected) << (crlf ? "CR LF" : "LF");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, IniFileRead, ::testing::ValuesIn(readCases),
                         [](const auto& info) {
                             // gtest accepts only letters, digits and '_' here, so "0x
                             // hexadecimal" becomes "0x_hexadecimal". The cast is needed because
                             // isalnum is undefined for negative char values.
                             std::string name;
                             for (const char ch : std::string(info.param.name))
                                 name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return name;
                         });

TEST(IniFile, MissingOrUnreadableFileIsEmpty)
{
    QTemporaryDir dir;
    // A FIFO and a device named like the settings file are files that cannot be read: never
    // waited on, never read without end.
    const QString fifo = dir.filePath(QStringLiteral("fifo.ini"));
    // An ASSERT, since the loop would otherwise try a missing file in place of the FIFO.
    ASSERT_TRUE(testsupport::makeFifo(fifo));
    const QString zero = dir.filePath(QStringLiteral("zero.ini"));
    // /dev/zero has no end, so code that reads until end of file would not come back from it.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zero));
    testsupport::FifoGuard guard({fifo});
    // The first three are a name that does not exist, a directory and an empty path. All five must
    // behave like an empty file: the default 5 comes back and there are no bytes to write.
    for (const QString& path : {dir.filePath(QStringLiteral("none.ini")), dir.path(), QString(), fifo, zero}) {
        const IniFile ini(path);
        EXPECT_EQ(ini.ReadInteger(QStringLiteral("A"), QStringLiteral("k"), 5), 5);
        EXPECT_TRUE(ini.toBytes().isEmpty());
    }
    EXPECT_FALSE(guard.released()) << "the settings waited on a FIFO";
}

TEST(IniFile, LongTextIsCutOnRead)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    // The letter changes exactly at the limit: 2047 times 'a', then 'b'. A cut one character late
    // would show a 'b', one character early would lose an 'a'.
    const QByteArray value = QByteArray(2047, 'a') + QByteArray(1000, 'b');
    writeBytes(path, "[Directories]\r\nq3a_dir=" + value + "\r\nnext=1\r\n");
    IniFile ini(path);
    EXPECT_EQ(ini.ReadString(QStringLiteral("Directories"), QStringLiteral("q3a_dir"), QString()),
              QString(2047, QLatin1Char('a')));
    // The rest of the long line must be skipped as part of that line, so that the key after it is
    // still found.
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Directories"), QStringLiteral("next"), 0), 1);

    // Writing another key keeps the long line as it is.
    ini.WriteInteger(QStringLiteral("Directories"), QStringLiteral("next"), 2);
    // The cut applies to the value handed out and not to the stored line, which keeps all 3047
    // characters.
    EXPECT_TRUE(ini.toBytes().contains("q3a_dir=" + value + "\r\n"));
}

TEST(IniFile, WritesInPlaceAndKeepsEverythingElse)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    // The input has LF line ends, a byte that is not valid UTF-8 and no line end after the last
    // line, and the expected output below settles what becomes of each.
    writeBytes(path,
               "; written by hand, caf\xE9 in Latin-1\n"
               "[Custom]\n"
               "  foo = bar  \n"
               "\n"
               "[Play List]\n"
               "WIDTH=10\n"
               "visible=1\n"
               "; a note after the keys\n"
               "\n"
               "[Empty]\n"
               "; only a comment\n"
               "[Other]\n"
               "x=1");
    IniFile ini(path);
    // Replaces the line where it stands and takes the caller's spelling of the key: WIDTH=10
    // becomes Width=20.
    ini.WriteInteger(QStringLiteral("Play List"), QStringLiteral("Width"), 20);
    // The section is found without regard to case and its header stays [Play List]. A new key goes
    // after the last key, visible=1, and so before the note.
    ini.WriteInteger(QStringLiteral("play list"), QStringLiteral("Color"), 5);
    // With no key to follow, the new line goes directly below the header, ahead of the comment.
    ini.WriteString(QStringLiteral("Empty"), QStringLiteral("k"), QStringLiteral("v"));
    // A section that does not exist yet is added at the end after a blank line, and x=1 first gets
    // the line end it lacked. The next call then finds this section and adds its key there.
    ini.WriteBool(QStringLiteral("Global"), QStringLiteral("no_hints"), true);
    ini.WriteBool(QStringLiteral("Global"), QStringLiteral("no_splash"), false);
    // Comparing all bytes also proves what must not change: the lone \xE9, which decoding and
    // encoding as UTF-8 would alter, and the blanks around "foo = bar".
    EXPECT_EQ(ini.toBytes(),
              QByteArray("; written by hand, caf\xE9 in Latin-1\r\n"
                         "[Custom]\r\n"
                         "  foo = bar  \r\n"
                         "\r\n"
                         "[Play List]\r\n"
                         "Width=20\r\n"
                         "visible=1\r\n"
                         "Color=5\r\n"
                         "; a note after the keys\r\n"
                         "\r\n"
                         "[Empty]\r\n"
                         "k=v\r\n"
                         "; only a comment\r\n"
                         "[Other]\r\n"
                         "x=1\r\n"
                         "\r\n"
                         "[Global]\r\n"
                         "no_hints=1\r\n"
                         "no_splash=0\r\n"));
}

TEST(IniFile, LineBreaksInAValueCannotAddLines)
{
    IniFile ini;
    // Each CR and each LF becomes one blank, so the CR LF before [Evil] leaves two and the single
    // LF after it leaves one. Written as they are, they would start a new section.
    ini.WriteString(QStringLiteral("A"), QStringLiteral("k"), QStringLiteral("x\r\n[Evil]\ny=1"));
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("Evil")));
    EXPECT_EQ(ini.ReadString(QStringLiteral("A"), QStringLiteral("k"), QString()), QStringLiteral("x  [Evil] y=1"));
}

TEST(IniFile, UpdateFileWritesCrLfAtomically)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    writeBytes(path, "[A]\nk=1\n\n[B]\nj=2\n");
    IniFile ini(path);
    // The new key has to land above the blank line that separates [A] from [B], and the accented
    // letter is stored as the two UTF-8 bytes C3 A9.
    ini.WriteString(QStringLiteral("A"), QStringLiteral("text"), QStringLiteral(u"caf\u00E9"));
    ini.UpdateFile();

    const QByteArray bytes = readBytes(path);
    EXPECT_EQ(bytes, QByteArray("[A]\r\nk=1\r\ntext=caf\xC3\xA9\r\n\r\n[B]\r\nj=2\r\n"));
    // Equal counts mean that no LF stands without a CR before it.
    EXPECT_EQ(bytes.count("\n"), bytes.count("\r\n"));
    EXPECT_EQ(IniFile(path).ReadString(QStringLiteral("a"), QStringLiteral("TEXT"), QString()),
              QStringLiteral(u"caf\u00E9"));
    // A temporary file left behind by the save would appear as a second name. Hidden is included
    // to catch names that begin with a dot.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("settings.ini")});
}

// Targets that cannot be replaced even when running as root.
struct UnwritableCase {
    const char* name;
    // Runs inside a fresh directory for each case, and may create files there before the test
    // takes its picture of the directory.
    std::function<QString(const QDir&)> prepare; // returns the settings path
    // Tells whether readBytes finds content at the path beforehand. It is false for the directory
    // case as well, where something exists but has no bytes to read.
    bool oldFileExists;
};

// Taking away write permission would not stop root, so the obstacle lies in the path itself: an
// overlong temporary name, a directory in the file's place, a file used as a directory, or a
// missing parent.
const UnwritableCase unwritableCases[] = {
    {"temporary name too long",
     [](const QDir& dir) {
         const QString path = testfiles::unreplaceableFileName(dir);
         writeBytes(path, "[Old]\nkeep=1\n");
         return path;
     },
     true},
    {"path is a directory",
     [](const QDir& dir) {
         dir.mkdir(QStringLiteral("Reelcaster.ini"));
         return dir.filePath(QStringLiteral("Reelcaster.ini"));
     },
     false},
    {"parent is a regular file",
     [](const QDir& dir) {
         writeBytes(dir.filePath(QStringLiteral("parent")), "x");
         return dir.filePath(QStringLiteral("parent/Reelcaster.ini"));
     },
     false},
    {"parent does not exist", [](const QDir& dir) { return dir.filePath(QStringLiteral("no/such/Reelcaster.ini")); },
     false},
};

TEST(IniFile, FailedUpdateNamesTheFileAndKeepsTheOldOne)
{
    for (const UnwritableCase& c : unwritableCases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir tmp;
        const QDir dir(tmp.path());
        const QString path = c.prepare(dir);
        const QByteArray before = readBytes(path);
        // Checks the preparation itself: without old content in the first case, the later
        // comparison with "before" would prove nothing.
        EXPECT_EQ(!before.isEmpty(), c.oldFileExists);
        const QStringList entriesBefore = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

        IniFile ini(path);
        // Changes keep=1 to keep=2 in memory, so a save that got through in part would show in the
        // bytes compared below.
        ini.WriteInteger(QStringLiteral("Old"), QStringLiteral("keep"), 2);
        try {
            ini.UpdateFile();
            // ADD_FAILURE lets the remaining checks and cases run, where FAIL would leave the
            // whole test.
            ADD_FAILURE() << "no error raised";
        } catch (const IniFileWriteError& e) {
            EXPECT_EQ(QString::fromStdString(e.what()), QStringLiteral("Unable to write to ") + path);
            EXPECT_EQ(e.fileName(), path);
        }
        EXPECT_EQ(readBytes(path), before);
        // No temporary file is left beside it.
        EXPECT_EQ(dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), entriesBefore);
    }
}

// A value read, written back and read again is the same value.
TEST(IniFile, ValuesSurviveAWriteAndAReread)
{
    // A write turns line breaks into blanks, so a read that handed out a raw CR would not get it
    // back. In the other two rows a plain cut at 2047 characters goes wrong: it leaves a blank at
    // the end, which the next read trims away, or half of a surrogate pair, which UTF-8 cannot
    // store.
    const struct {
        const char* name;
        QByteArray line; // after "[A]\r\n"
    } cases[] = {
        {"lone CR inside a value", "k=x\ry\r\n"},
        {"blank at the cut", "k=" + QByteArray(2046, 'a') + " b\r\n"},
        {"surrogate pair at the cut", "k=" + QByteArray(2046, 'a') + "\xF0\x9F\x98\x80" + "z\r\n"},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(path, "[A]\r\n" + c.line);
        IniFile ini(path);
        const QString value = ini.ReadString(QStringLiteral("A"), QStringLiteral("k"), QString());
        // An upper limit and not an exact length, since the first value is short and a cut may
        // have to fall before the limit.
        EXPECT_LE(value.size(), IniFile::MaxValueLength);
        ini.WriteString(QStringLiteral("A"), QStringLiteral("k"), value);
        ini.UpdateFile();
        // Uses a new object, so the value comes from the disk and not from the memory of the one
        // that wrote it.
        EXPECT_EQ(IniFile(path).ReadString(QStringLiteral("A"), QStringLiteral("k"), QString()), value);
    }
}

} // namespace
