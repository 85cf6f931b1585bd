// File names as bytes: the lossless decoding, its display form, and the file operations
// that take decoded names, over real files whose names are not valid UTF-8.
#include "platform/DirectoryListing.h"
#include "platform/NativeNames.h"

#include "support/RawNames.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace {

using platform::decodeName;
using platform::encodeName;

QByteArray bytes(const char* s) { return QByteArray(s); }

TEST(NativeNames, EveryByteStringSurvivesDecodingAndEncoding)
{
    const std::vector<QByteArray> names = {
        bytes("final"),
        bytes("caf\xc3\xa9"),             // valid UTF-8
        bytes("\xe6\x97\xa5\xe6\x9c\xac"), // valid, three-byte characters
        bytes("\xf0\x90\x82\x80"),         // valid, outside the BMP: its low half is U+DC80
        bytes("\xf0\x90\x82\x80\xe9"),     // ... followed by an undecodable byte
        bytes("caf\xe9"),                  // Latin-1
        bytes("d\xe9mos\xff\x80"),
        bytes("\xc0\xaf"),                 // overlong '/'
        bytes("\xed\xb2\x80"),             // an encoded surrogate
        bytes("\xe2\x82"),                 // a sequence cut short
        bytes("\xf4\x90\x80\x80"),         // above U+10FFFF
        bytes("\xf8\x88\x80\x80\x80"),
    };
    for (const QByteArray& name : names) {
        const QString decoded = decodeName(name);
        EXPECT_EQ(encodeName(decoded), name) << name.toHex().constData();
        EXPECT_EQ(platform::holdsEscapedBytes(decoded), !QUtf8StringView(name).isValidUtf8())
            << name.toHex().constData();
    }
    // Valid UTF-8 decodes as usual; each undecodable byte becomes one character.
    EXPECT_EQ(decodeName(bytes("caf\xc3\xa9")), QStringLiteral("caf\u00e9"));
    EXPECT_EQ(decodeName(bytes("caf\xe9")), QStringLiteral("caf") + QChar(0xDCE9));
    EXPECT_EQ(decodeName(bytes("\xed\xb2\x80")).size(), 3);
    // Names that differ as bytes differ as text, though they look alike.
    EXPECT_NE(decodeName(bytes("caf\xe9")), decodeName(bytes("caf\xc3\xa9")));
}

TEST(NativeNames, UndecodableBytesShowAsTheirWindowsCharacters)
{
    struct Case {
        QByteArray name;
        QString shown;
    };
    const std::vector<Case> cases = {
        {bytes("caf\xe9"), QStringLiteral("caf\u00e9")},
        {bytes("Don\x92t \x80 5"), QStringLiteral("Don\u2019t \u20ac 5")},
        {bytes("a\x81z\x9d"), QStringLiteral("a\\x81z\\x9D")},
        {bytes("caf\xc3\xa9"), QStringLiteral("caf\u00e9")},
        {bytes("\xf0\x90\x82\x80"), QString::fromUtf8("\xf0\x90\x82\x80")},
    };
    for (const Case& c : cases) {
        const QString shown = platform::displayName(decodeName(c.name));
        EXPECT_EQ(shown, c.shown) << c.name.toHex().constData();
        EXPECT_FALSE(shown.contains(QChar(0xFFFD)));
    }
}

// A directory whose files are made and looked at with raw bytes.
class ByteNamedFiles : public ::testing::Test {
protected:
    QByteArray raw(const QByteArray& name) const { return tmp.raw(name); }
    QString path(const QByteArray& name) const { return tmp.path() + '/' + decodeName(name); }
    void make(const QByteArray& name, const QByteArray& content) { ASSERT_TRUE(testsupport::writeRaw(raw(name), content)); }
    bool existsRaw(const QByteArray& name) const { return testsupport::existsRaw(raw(name)); }
    QByteArray contentRaw(const QByteArray& name) const { return testsupport::contentRaw(raw(name)); }

    testsupport::RawTempDir tmp;
};

TEST_F(ByteNamedFiles, ListingOpeningRenamingAndRemovingKeepTheExactBytes)
{
    make("caf\xe9.dm3", "latin");
    make("caf\xc3\xa9.dm3", "utf8");
    ASSERT_EQ(::mkdir(raw("d\xe9mos").constData(), 0755), 0);

    QStringList listed;
    platform::listDirectory(tmp.path(), [&](const platform::DirEntry& e) { listed << e.name; });
    listed.sort();
    QStringList expected{decodeName("caf\xe9.dm3"), decodeName("caf\xc3\xa9.dm3"), decodeName("d\xe9mos")};
    expected.sort();
    EXPECT_EQ(listed, expected);

    // Each decoded name opens its own file, not its look-alike.
    QByteArray content;
    QString error;
    ASSERT_TRUE(platform::readRegularFile(path("caf\xe9.dm3"), content, error)) << error.toStdString();
    EXPECT_EQ(content, "latin");
    ASSERT_TRUE(platform::readRegularFile(path("caf\xc3\xa9.dm3"), content, error));
    EXPECT_EQ(content, "utf8");
    EXPECT_TRUE(platform::isDirectory(path("d\xe9mos")));
    EXPECT_EQ(platform::canonicalPath(path("d\xe9mos")),
              platform::canonicalPath(tmp.path()) + '/' + decodeName("d\xe9mos"));

    // A rename never replaces an existing file; it takes a free name, bytes as given.
    EXPECT_FALSE(platform::renameFile(path("caf\xe9.dm3"), path("caf\xc3\xa9.dm3")));
    EXPECT_EQ(contentRaw("caf\xc3\xa9.dm3"), "utf8");
    EXPECT_TRUE(platform::renameFile(path("caf\xe9.dm3"), path("na\xefve\x81.dm3")));
    EXPECT_FALSE(existsRaw("caf\xe9.dm3"));
    EXPECT_EQ(contentRaw("na\xefve\x81.dm3"), "latin");
    EXPECT_TRUE(platform::pathExists(path("na\xefve\x81.dm3")));

    EXPECT_TRUE(platform::removeFile(path("na\xefve\x81.dm3")));
    EXPECT_FALSE(existsRaw("na\xefve\x81.dm3"));
    EXPECT_TRUE(existsRaw("caf\xc3\xa9.dm3"));
    EXPECT_FALSE(platform::removeFile(path("na\xefve\x81.dm3")));

    // A replacing write lands on the exact name and leaves no temporary file behind.
    ASSERT_TRUE(platform::writeFileReplacing(path("caf\xe9.node"), "a\r\n", error)) << error.toStdString();
    ASSERT_TRUE(platform::writeFileReplacing(path("caf\xe9.node"), "b\r\n", error));
    EXPECT_EQ(contentRaw("caf\xe9.node"), "b\r\n");
    listed.clear();
    platform::listDirectory(tmp.path(), [&](const platform::DirEntry& e) { listed << e.name; });
    EXPECT_EQ(listed.size(), 3);
}

TEST_F(ByteNamedFiles, OnlyRegularFilesAreRead)
{
    ASSERT_EQ(::mkfifo(raw("pipe\xe9.node").constData(), 0644), 0);
    ASSERT_EQ(::symlink("/dev/zero", raw("zero.node").constData()), 0);
    ASSERT_EQ(::symlink("nowhere", raw("dangling.node").constData()), 0);
    ASSERT_EQ(::mkdir(raw("dir.node").constData(), 0755), 0);
    for (const char* name : {"pipe\xe9.node", "zero.node", "dir.node"}) {
        QByteArray content;
        QString error;
        bool missing = true;
        EXPECT_FALSE(platform::readRegularFile(path(name), content, error, &missing)) << name;
        EXPECT_FALSE(missing) << name;
        EXPECT_TRUE(content.isEmpty()) << name;
    }
    QByteArray content;
    QString error;
    bool missing = false;
    EXPECT_FALSE(platform::readRegularFile(path("absent.node"), content, error, &missing));
    EXPECT_TRUE(missing);
    // A link to nothing reads as no file, but a rename does not take its name.
    EXPECT_FALSE(platform::readRegularFile(path("dangling.node"), content, error, &missing));
    EXPECT_TRUE(missing);
    make("x", "x");
    EXPECT_FALSE(platform::renameFile(path("x"), path("dangling.node")));
}

} // namespace
