// reelcaster-cli pak list / pak extract, run as a process, against Info-ZIP unzip.
#include "support/Fixtures.h"
#include "support/ZipWriter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Both halves are string literals joined at compile time, so REELCASTER_BINARY_DIR has to expand
// to a quoted path.
const QString Cli = QStringLiteral(REELCASTER_BINARY_DIR "/src/cli/reelcaster-cli");

// Filled by position in run(), so the order of the fields matters. Output and errors stay apart,
// which lets a test demand an empty stderr beside binary data on stdout.
struct ProcessResult {
    int exitCode;
    QByteArray out;
    QByteArray err;
};

// Runs the program to its end and collects its output. The arguments go over as a list without a
// shell, so backslashes and spaces in paths and member names arrive unchanged. A program that does
// not start or takes longer than 60 seconds is recorded as a failure, but the caller still gets a
// result and goes on.
ProcessResult run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    EXPECT_TRUE(p.waitForFinished(60000)) << program.toStdString();
    return {p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
}

TEST(PakCli, ListsEveryMemberWithItsFields)
{
    REELCASTER_NEED_FIXTURES("zip-methods");
    const QString Fixtures = testsupport::fixtureFolder("zip-methods");
    for (const char* archive : {"m8_deflate.zip", "all_methods_prose.zip", "pkzip080_reduce_excerpt.zip"}) {
        const QString path = Fixtures + QLatin1String(archive);
        const ProcessResult list = run(Cli, {QStringLiteral("pak"), QStringLiteral("list"), path});
        ASSERT_EQ(list.exitCode, 0) << archive;
        // The output ends in a newline, so the split leaves an empty last element, which the loop
        // below skips.
        QByteArrayList lines = list.out.split('\n');
        EXPECT_EQ(lines.takeFirst(), "Member\tSize\tCompressedSize\tMethod\tFlags\tCRC\tTime\tHeaderOffset");
        QByteArrayList names;
        for (const QByteArray& line : lines) {
            if (line.isEmpty())
                continue;
            const QByteArrayList fields = line.split('\t');
            ASSERT_EQ(fields.size(), 8) << line.toStdString();
            EXPECT_EQ(fields[5].size(), 8) << "CRC as 8 hex digits";
            names << fields[0];
        }
        // unzip -Z1 prints one bare member name a line in directory order, so the comparison
        // covers the order of the members as well as their names.
        QByteArray expected = run(QStringLiteral("unzip"), {QStringLiteral("-Z1"), path}).out;
        expected.replace("/", "\\\\"); // '/' reads as '\', which the list writes escaped
        // join() puts newlines only between names; the one added here matches the newline that
        // ends unzip's last line.
        EXPECT_EQ(names.join('\n') + '\n', expected) << archive;
    }
    // value(1) is the first row after the header. With no such row it gives an empty array, so the
    // comparison fails instead of reading out of range.
    const QByteArray line = run(Cli, {QStringLiteral("pak"), QStringLiteral("list"), Fixtures + QStringLiteral("m8_deflate.zip")})
                                .out.split('\n')
                                .value(1);
    EXPECT_EQ(line, "prose.txt\t3214\t1618\t8\t2\t4bddd398\t730750976\t0");
    // A file that is no pak is damaged input; a missing one is missing input.
    EXPECT_EQ(run(Cli, {QStringLiteral("pak"), QStringLiteral("list"), Fixtures + QStringLiteral("README.md")}).exitCode, 4);
    EXPECT_EQ(run(Cli, {QStringLiteral("pak"), QStringLiteral("list"), Fixtures + QStringLiteral("none.zip")}).exitCode, 3);
}

// --format json: one object a member under "members", named as the TSV's columns, the same
// values (numbers as numbers).
TEST(PakCli, ListsAsJsonWithTheColumnsNames)
{
    REELCASTER_NEED_FIXTURES("zip-methods");
    const QString path = testsupport::fixtureFolder("zip-methods") + QStringLiteral("all_methods_prose.zip");
    // The TSV listing of the same pak is the reference: its header row supplies the keys and its
    // rows the values expected of the JSON.
    const ProcessResult tsv = run(Cli, {QStringLiteral("pak"), QStringLiteral("list"), path});
    const ProcessResult json = run(Cli, {QStringLiteral("pak"), QStringLiteral("list"), path, QStringLiteral("--format"),
                                         QStringLiteral("json")});
    ASSERT_EQ(json.exitCode, 0) << json.err.toStdString();
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json.out, &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << json.out.toStdString();
    const QJsonArray members = doc.object().value(QStringLiteral("members")).toArray();
    QByteArrayList rows = tsv.out.split('\n');
    // Without the empty piece after the last newline, the rows left after the header can be
    // counted against the members.
    rows.removeAll(QByteArray());
    const QByteArrayList columns = rows.takeFirst().split('\t');
    ASSERT_EQ(members.size(), rows.size());
    // Keeps the loop below from passing on an empty or nearly empty list.
    ASSERT_GT(members.size(), 3);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QByteArrayList fields = rows[i].split('\t');
        const QJsonObject member = members[i].toObject();
        // The loop looks keys up by column name and would not notice an additional one; the count
        // does.
        EXPECT_EQ(member.keys().size(), columns.size());
        for (qsizetype f = 0; f < columns.size(); ++f) {
            const QJsonValue value = member.value(QString::fromLatin1(columns[f]));
            // toInteger() gives 64 bits, so an unsigned 32-bit size or offset keeps its value
            // where a 32-bit int would not hold it.
            const QByteArray text = value.isString() ? value.toString().toUtf8() : QByteArray::number(value.toInteger());
            EXPECT_EQ(text, fields[f]) << columns[f].toStdString();
            // The CRC is a string because it is hexadecimal text of fixed width; a number would
            // lose its leading zeros.
            EXPECT_EQ(value.isString(), columns[f] == "Member" || columns[f] == "CRC") << columns[f].toStdString();
        }
    }
    // A pak without members: an empty list.
    QTemporaryDir dir;
    testsupport::ZipWriter empty;
    ASSERT_TRUE(empty.write(dir.filePath(QStringLiteral("empty.pk3"))));
    // GetFirstInPak gives -2 for a pak without members (see DirectoryTest.cpp), yet listing one is
    // a success with exit code 0.
    const ProcessResult none = run(Cli, {QStringLiteral("pak"), QStringLiteral("list"), dir.filePath(QStringLiteral("empty.pk3")),
                                         QStringLiteral("--format"), QStringLiteral("json")});
    EXPECT_EQ(none.exitCode, 0);
    EXPECT_EQ(none.out, "{\n  \"members\": []\n}\n");
}

TEST(PakCli, ListIsUtf8AndEscapesItsSeparators)
{
    // Member names are bytes, read as Latin-1 characters; TAB, LF, CR and '\' are escaped.
    struct Case { std::string stored; QString listed; };
    // In the second case '/' is first read as '\' and then escaped to two backslashes, while the
    // TAB becomes a backslash and a 't'. In the last case the single byte E9 is read as U+00E9 and
    // comes out as the two UTF-8 bytes C3 A9.
    const Case cases[] = {
        {"plain.txt", "plain.txt"},
        {"dir/tab\there.txt", "dir\\\\tab\\there.txt"},
        {"line\nbreak\r.txt", "line\\nbreak\\r.txt"},
        {"back\\slash.txt", "back\\\\slash.txt"},
        {"caf\xe9.txt", QString::fromUtf8("caf\u00e9.txt")},
    };
    testsupport::ZipWriter zip;
    for (const Case& c : cases)
        zip.add(testsupport::ZipMember{.name = c.stored, .data = "x"});
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("names.pk3"));
    ASSERT_TRUE(zip.write(path));

    const ProcessResult list = run(Cli, {QStringLiteral("pak"), QStringLiteral("list"), path});
    ASSERT_EQ(list.exitCode, 0);
    // One line a member holds even for the name with a line break, because that break is listed as
    // an escape. The same goes for the TAB and the split into 8 fields below.
    QStringList lines = QString::fromUtf8(list.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.takeFirst().startsWith(QLatin1String("Member\t")));
    ASSERT_EQ(lines.size(), qsizetype(std::size(cases)));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QStringList fields = lines[i].split(QLatin1Char('\t'));
        ASSERT_EQ(fields.size(), 8) << lines[i].toStdString();
        EXPECT_EQ(fields[0], cases[i].listed) << cases[i].stored;
    }
}

TEST(PakCli, ExtractsWhatUnzipExtracts)
{
    REELCASTER_NEED_FIXTURES("zip-methods");
    const QString Fixtures = testsupport::fixtureFolder("zip-methods");
    struct Case {
        const char* archive;
        const char* member;
        // Text for --capacity; null leaves the option out and asks for the whole member.
        const char* capacity;
        int extractionCode; // the extraction's own code, named on stderr; exit 4 when not 0
    };
    // The second and third cases ask for one member with other case and the other separator: both
    // must find it. The capacity of 1000 must give the beginning of the member as a success, not
    // an error.
    const Case cases[] = {
        {"m8_deflate.zip", "licenses.txt", nullptr, 0},
        {"m8_deflate.zip", "MAPS\\Q3DM0.TXT", nullptr, 0},
        {"m8_deflate.zip", "maps/q3dm0.txt", nullptr, 0},
        {"pkzip110_implode_excerpt.zip", "PKZ110\\TEST.PCX", nullptr, 0},
        {"m1_shrink.zip", "licenses.txt", nullptr, 0},
        {"m8_deflate.zip", "licenses.txt", "1000", 0},
        {"encrypted_zipcrypto.zip", "prose.txt", nullptr, 7},
        {"m12_bzip2.zip", "prose.txt", nullptr, 6},
    };
    for (const Case& k : cases) {
        const QString path = Fixtures + QLatin1String(k.archive);
        QStringList args{QStringLiteral("pak"), QStringLiteral("extract"), path, QLatin1String(k.member)};
        if (k.capacity)
            args << QStringLiteral("--capacity") << QLatin1String(k.capacity);
        const ProcessResult ours = run(Cli, args);
        // Both failing cases share exit code 4; only the number at the end of stderr, such as
        // "(code 7)" for the encrypted member, tells them apart.
        EXPECT_EQ(ours.exitCode, k.extractionCode ? 4 : 0) << k.member;
        if (k.extractionCode != 0) {
            EXPECT_TRUE(ours.err.endsWith(" (code " + QByteArray::number(k.extractionCode) + ")\n")) << ours.err.toStdString();
            continue;
        }
        EXPECT_EQ(ours.err, "") << k.member;
        QString name = QLatin1String(k.member);
        name.replace(QLatin1Char('\\'), QLatin1Char('/'));
        // -p writes only the member's data to stdout and -C ignores case in names. unzip knows the
        // names with '/', hence the replacement above.
        QByteArray expected = run(QStringLiteral("unzip"), {QStringLiteral("-p"), QStringLiteral("-C"), path, name}).out;
        if (k.capacity)
            expected = expected.left(QByteArray(k.capacity).toInt());
        // Comparing inside EXPECT_TRUE keeps the members' contents out of the failure message.
        EXPECT_TRUE(ours.out == expected) << k.archive << " " << k.member;
    }
}

} // namespace
