// The description files: what the dialogs write reads back as it was typed, the bytes on
// disk are CR LF lines, and a name taken from a demo never writes outside its directory.
#include "properties/DescriptionFiles.h"
#include "platform/NativeNames.h"
#include "support/SpecialFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace descriptions;

namespace {

class DescriptionFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        // The store as start-up lays it out, with a neighbour directory a stray write could hit.
        dir = tmp.filePath(QStringLiteral("description/player"));
        ASSERT_TRUE(QDir().mkpath(dir));
        ASSERT_TRUE(QDir().mkpath(tmp.filePath(QStringLiteral("description/map"))));
    }
    QByteArray bytesOf(const QString& path) const
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    void writeBytes(const QString& path, const QByteArray& bytes) const
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Every file below the temporary root, relative to it.
    QStringList allFiles() const
    {
        QStringList out;
        QDirIterator it(tmp.path(), QDir::Files | QDir::System | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            out << QDir(tmp.path()).relativeFilePath(it.next());
        out.sort();
        return out;
    }

    QTemporaryDir tmp;
    QString dir;
};

TEST_F(DescriptionFilesTest, TextRoundTripsWithCrLfLinesOnDisk)
{
    struct Case {
        QString text;
        QByteArray onDisk;
    };
    const Case cases[] = {
        {"", ""},                                   // an empty description is an empty file
        {"one line", "one line"},                   // no line break added after the last line
        {"first\nsecond", "first\r\nsecond"},
        {"gap\n\nafter\n", "gap\r\n\r\nafter\r\n"}, // empty lines and a final break are kept
        {QString::fromUtf8("Träger ^1Red^7Baron"), "Tr\xc3\xa4ger ^1Red^7Baron"},
    };
    for (const Case& c : cases) {
        QString error;
        ASSERT_TRUE(WriteDescription(dir, "Visor", c.text, error)) << error.toStdString();
        EXPECT_EQ(bytesOf(dir + "/Visor.description"), c.onDisk) << c.text.toStdString();
        QString back = "stale";
        ASSERT_TRUE(ReadDescription(dir, "Visor", back, error)) << error.toStdString();
        EXPECT_EQ(back, c.text);
    }
}

TEST_F(DescriptionFilesTest, FilesOfOtherEditorsRead)
{
    struct Case {
        QByteArray onDisk;
        QString text;
    };
    const Case cases[] = {
        {"a\nb\n", "a\nb\n"},                 // LF line ends
        {"a\rb", "a\nb"},                     // a lone CR
        {"a\r\n\rb\n\r\n", "a\n\nb\n\n"},      // mixed: each break counts once
        {"caf\xe9 \x80", QString::fromUtf8("café \xc2\x80")}, // not UTF-8: every byte kept (Latin-1)
    };
    for (const Case& c : cases) {
        writeBytes(dir + "/Visor.description", c.onDisk);
        QString text, error;
        ASSERT_TRUE(ReadDescription(dir, "Visor", text, error)) << error.toStdString();
        EXPECT_EQ(text, c.text) << c.onDisk.toStdString();
    }
}

TEST_F(DescriptionFilesTest, AMissingFileReadsEmptyAndCreatesNothing)
{
    QString text = "text of the previous demo", error;
    ASSERT_TRUE(ReadDescription(dir, "nobody", text, error));
    EXPECT_TRUE(text.isEmpty());
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(allFiles(), QStringList{});
}

TEST_F(DescriptionFilesTest, ColourCodedPlayerNamesKeepTheirFileName)
{
    QString error;
    ASSERT_TRUE(WriteDescription(dir, "^1Red^7Baron", "ace", error));
    EXPECT_EQ(allFiles(), QStringList{"description/player/^1Red^7Baron.description"});
}

TEST_F(DescriptionFilesTest, HostileNamesStayInsideTheDirectory)
{
    // A decoy the "../" names would replace if they escaped.
    writeBytes(tmp.filePath("description/map/x.description"), "keep");
    writeBytes(tmp.filePath("x.description"), "keep");
    struct Case {
        QString name;
        QString fileName;
    };
    const Case cases[] = {
        {"../../x", ".._.._x.description"},
        {"../map/x", ".._map_x.description"},
        {"a/b", "a_b.description"},
        {"a\\b", "a_b.description"},
        {"/etc/passwd", "_etc_passwd.description"},
        {"..", "__.description"},
        {".", "_.description"},
        {QString::fromUtf8("nul\0end", 7), "nul_end.description"},
        {"line\nbreak\x01", "line_break_.description"},
        {"", ".description"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        QString error;
        ASSERT_TRUE(WriteDescription(dir, c.name, "hostile", error)) << error.toStdString();
        EXPECT_TRUE(QFile::exists(dir + "/" + c.fileName));
        QString back;
        ASSERT_TRUE(ReadDescription(dir, c.name, back, error));
        EXPECT_EQ(back, "hostile");
        ASSERT_TRUE(QFile::remove(dir + "/" + c.fileName));
        // Nothing else appeared or changed anywhere below the store's parent.
        EXPECT_EQ(allFiles(), (QStringList{"description/map/x.description", "x.description"}));
        EXPECT_EQ(bytesOf(tmp.filePath("description/map/x.description")), "keep");
        EXPECT_EQ(bytesOf(tmp.filePath("x.description")), "keep");
    }
}

TEST_F(DescriptionFilesTest, AFifoIsNeverOpenedAndAFailedReadKeepsTheText)
{
    const QString fifo = dir + "/pipe.description";
    ASSERT_TRUE(testsupport::makeFifo(fifo));
    testsupport::FifoGuard guard({fifo});
    QString text = "unchanged", error;
    EXPECT_FALSE(ReadDescription(dir, "pipe", text, error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(text, "unchanged");
    EXPECT_FALSE(guard.released()) << "the reader opened the FIFO";
}

TEST_F(DescriptionFilesTest, AFailedWriteReportsAndLeavesTheOldFile)
{
    QString error;
    EXPECT_FALSE(WriteDescription(tmp.filePath("no/such/dir"), "Visor", "text", error));
    EXPECT_FALSE(error.isEmpty());

    // A directory where the file would go: the write fails and the directory stays.
    ASSERT_TRUE(QDir().mkpath(dir + "/Busy.description"));
    error.clear();
    EXPECT_FALSE(WriteDescription(dir, "Busy", "text", error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(platform::isDirectory(dir + "/Busy.description"));
}

} // namespace
