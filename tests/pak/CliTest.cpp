// reelcaster-cli pak list / pak extract, run as a process, against Info-ZIP unzip.
#include "support/Fixtures.h"
#include "support/ZipWriter.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString Cli = QStringLiteral(REELCASTER_BINARY_DIR "/src/cli/reelcaster-cli");

struct ProcessResult {
    int exitCode;
    QByteArray out;
    QByteArray err;
};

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
        QByteArrayList names;
        for (const QByteArray& line : list.out.split('\n')) {
            if (line.isEmpty())
                continue;
            const QByteArrayList fields = line.split('\t');
            ASSERT_EQ(fields.size(), 8) << line.toStdString();
            EXPECT_EQ(fields[5].size(), 8) << "CRC as 8 hex digits";
            names << fields[0];
        }
        QByteArray expected = run(QStringLiteral("unzip"), {QStringLiteral("-Z1"), path}).out;
        expected.replace("/", "\\\\"); // '/' reads as '\', which the list writes escaped
        EXPECT_EQ(names.join('\n') + '\n', expected) << archive;
    }
    const QByteArray line = run(Cli, {QStringLiteral("pak"), QStringLiteral("list"), Fixtures + QStringLiteral("m8_deflate.zip")})
                                .out.split('\n')
                                .first();
    EXPECT_EQ(line, "prose.txt\t3214\t1618\t8\t2\t4bddd398\t730750976\t0");
    EXPECT_EQ(run(Cli, {QStringLiteral("pak"), QStringLiteral("list"), Fixtures + QStringLiteral("README.md")}).exitCode, 255);
}

TEST(PakCli, ListIsUtf8AndEscapesItsSeparators)
{
    // Member names are bytes, read as Latin-1 characters; TAB, LF, CR and '\' are escaped.
    struct Case { std::string stored; QString listed; };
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
    const QStringList lines = QString::fromUtf8(list.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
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
        const char* capacity;
        int exitCode;
    };
    const Case cases[] = {
        {"m8_deflate.zip", "licenses.txt", nullptr, 0},
        {"m8_deflate.zip", "MAPS\\Q3DM0.TXT", nullptr, 0},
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
        EXPECT_EQ(ours.exitCode, k.exitCode) << k.member;
        EXPECT_EQ(ours.err.trimmed(), QByteArray::number(k.exitCode)) << k.member;
        if (k.exitCode != 0)
            continue;
        QString name = QLatin1String(k.member);
        name.replace(QLatin1Char('\\'), QLatin1Char('/'));
        QByteArray expected = run(QStringLiteral("unzip"), {QStringLiteral("-p"), QStringLiteral("-C"), path, name}).out;
        if (k.capacity)
            expected = expected.left(QByteArray(k.capacity).toInt());
        EXPECT_TRUE(ours.out == expected) << k.archive << " " << k.member;
    }
}

} // namespace
