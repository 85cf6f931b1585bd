// Every member of the archives in the zip-methods fixture set extracts to the bytes its
// README gives the hash of, or to the defined code (encrypted, unsupported method).
#include "pak/ZipRead.h"
#include "pak/unzip.h"
#include "support/Fixtures.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {


// What the README states about one member. sha256 holds the lower-case hex text of the digest, not
// its 32 raw bytes, so the test compares it with toHex() output.
struct Expected {
    int method;
    int flags;
    QByteArray sha256;
};

// archive -> member name (with '\') -> expectation, from the README's member tables.
std::map<QString, std::map<QString, Expected>> readExpectations(const QString& fixtureDir)
{
    std::map<QString, std::map<QString, Expected>> all;
    QFile f(fixtureDir + QStringLiteral("README.md"));
    // A README that cannot be opened gives an empty map, which the test's check for at least 25
    // archives turns into a failure.
    if (!f.open(QIODevice::ReadOnly))
        return all;
    const QRegularExpression section(QStringLiteral("^### (\\S+\\.(zip|ZIP))$"));
    const QRegularExpression row(QStringLiteral("^\\| `([^`]+)` \\|(.*)\\| `([0-9a-f]{64})` \\|$"));
    QString archive;
    for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
        if (const auto m = section.match(line); m.hasMatch()) {
            archive = m.captured(1);
            continue;
        }
        const auto m = row.match(line);
        // The table's heading and separator rows carry no 64-digit hash, so they fail the row
        // pattern. Rows before the first archive heading have no archive to belong to.
        if (archive.isEmpty() || !m.hasMatch())
            continue;
        // The capture starts after the bar that follows the name, so index 0 is "made by" and
        // index 2 the method. A method cell such as " 8 deflated " is trimmed, cut at its first
        // space and read as 8; the flags cell is read as hexadecimal.
        const QStringList cells = m.captured(2).split(QLatin1Char('|'));
        // made by | needs | method | flags | ...
        Expected e{cells.value(2).trimmed().section(QLatin1Char(' '), 0, 0).toInt(),
                   cells.value(3).trimmed().toInt(nullptr, 16), m.captured(3).toLatin1()};
        QString name = m.captured(1);
        name.replace(QLatin1Char('/'), QLatin1Char('\\'));
        all[archive][name] = e;
    }
    return all;
}

TEST(ZipMethodFixtures, EveryMemberDecodesToItsKnownBytes)
{
    REELCASTER_NEED_FIXTURES("zip-methods");
    const QString fixtureDir = testsupport::fixtureFolder("zip-methods");
    const auto expectations = readExpectations(fixtureDir);
    ASSERT_GE(expectations.size(), 25u);
    int checked = 0;
    for (const auto& [archive, members] : expectations) {
        const QString path = fixtureDir + archive;
        PakCursor c;
        std::size_t seen = 0;
        for (int r = GetFirstInPak(path, c); r == 0; r = GetNextInPak(c)) {
            const QString name = pakMemberName(c);
            const auto it = members.find(name);
            ASSERT_NE(it, members.end()) << archive.toStdString() << ": " << name.toStdString();
            ++seen;
            const Expected& e = it->second;
            std::vector<std::uint8_t> buffer(std::size_t(c.Size));
            std::uint32_t size = std::uint32_t(c.Size);
            const int code = unzipfiletomemory(path, buffer.data(), size, c.HeaderOffset);
            const std::string where = archive.toStdString() + ": " + name.toStdString();
            // The method is tested before the encryption bit, so a member with both is expected to
            // give 6, not 7.
            if (e.method == 12) {
                EXPECT_EQ(code, 6) << where;
            } else if (e.flags & 1) {
                EXPECT_EQ(code, 7) << where;
            } else {
                ASSERT_EQ(code, 0) << where;
                ASSERT_EQ(size, std::uint32_t(c.Size)) << where;
                const QByteArray hash = QCryptographicHash::hash(
                    QByteArrayView(buffer.data(), qsizetype(size)), QCryptographicHash::Sha256).toHex();
                EXPECT_EQ(hash, e.sha256) << where;
            }
            ++checked;
        }
        ClosePakCursor(c);
        // The lookup above catches members the README lacks; this count catches README rows that
        // the walk through the archive did not reach.
        EXPECT_EQ(seen, members.size()) << archive.toStdString();
    }
    // Guards against a run that passes because hardly anything was extracted.
    EXPECT_GT(checked, 100);
}

} // namespace
