// reelcaster-cli catalogue and header, run as a real process.
#include "catalogue/DemoColumns.h"
#include "support/CliRun.h"
#include "support/DemoWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QStringDecoder>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace {

using testsupport::CliRun;
// Runs the program as a separate process over demos in temporary folders and compares its TSV and
// JSON output with what was written into them. CliTree lays out a small demo folder, and CliExport
// adds names and values that need escaping or another encoding. The tests mostly read the output
// back through testsupport::tsvRows, which undoes the escaping, and look at the raw text where the
// escaping itself matters. The last two tests use a generated sample game and an installed
// OpenArena in place of that folder.
const auto cli = testsupport::runCli;

// Two demos share the caption "final" in different folders, one is empty and one has its extension
// in capitals. The row counts in the tests depend on exactly this set of files.
class CliTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        demos = tmp.path() + "/demos";
        // Creates demos as well as ctf below it; both must exist before write() opens files in
        // them.
        QDir().mkpath(demos + "/ctf");
        write("final.dm3", demowriter::typicalDemo("q3dm17", 0, {"^1Red", "Blue Guy"}, 6000, "Tab\tHost"));
        write("ctf/final.dm3", demowriter::typicalDemo("q3ctf1", 4, {"A"}, 25000));
        write("empty.dm3", QByteArray());
        // The catalogue test expects five rows: header, empty, two times final, total. This demo
        // is therefore not listed, its extension being in capitals.
        write("x.DM3", demowriter::typicalDemo("q3dm1", 0, {"A"}, 2000));
    }
    // The name is relative to demos, which SetUp has to assign first; a subfolder in the name must
    // exist already.
    void write(const QString& name, const QByteArray& bytes)
    {
        QFile f(demos + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QTemporaryDir tmp;
    QString demos;
};

TEST_F(CliTree, CatalogueListsRowsInOrderWithKeysAndTotal)
{
    const CliRun r = cli({"catalogue", "--demos", demos, "--base", tmp.path()});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QList<QStringList> rows = testsupport::tsvRows(r.out);
    ASSERT_EQ(rows.size(), 5);

    QStringList header = {CaptionColumnTitle};
    for (const char* t : DemoColumnTitles)
        header << t;
    // A row has 21 fields: the caption at 0, the 17 titled columns from 1 to 17, then Icon at 18,
    // DemoKey at 19 and Duration at 20. That is why the tests write 1 + ColMap for a column and
    // plain 18 or 19 for the others.
    header << "Icon" << "DemoKey" << "Duration";
    EXPECT_EQ(rows[0], header);

    const QStringList& empty = rows[1];
    ASSERT_EQ(empty.size(), 21);
    EXPECT_EQ(empty[0], "empty");
    // An empty demo still gets a row; its unknown map shows as "-1", the same text a failed lookup
    // gives.
    EXPECT_EQ(empty[1 + ColMap], "-1");
    EXPECT_EQ(empty[1 + ColLength], "00:00:00");
    EXPECT_EQ(empty[19], "empty");

    // Two rows named final; the host name holding a TAB stays one field.
    ASSERT_EQ(rows[2].size(), 21);
    ASSERT_EQ(rows[3].size(), 21);
    EXPECT_EQ(rows[2][0], "final");
    EXPECT_EQ(rows[3][0], "final");
    // Both rows have the same caption, so the test does not fix which comes first. The keys are
    // sorted before they are compared, and the rows are then told apart by key: ctf\final against
    // final.
    QStringList keys = {rows[2][19], rows[3][19]};
    keys.sort();
    EXPECT_EQ(keys, QStringList({"ctf\\final", "final"}));
    const QStringList& ctf = rows[2][19] == "final" ? rows[3] : rows[2];
    const QStringList& top = rows[2][19] == "final" ? rows[2] : rows[3];
    EXPECT_EQ(ctf[1 + ColMap], "q3ctf1");
    EXPECT_EQ(ctf[1 + ColLength], "00:00:18");
    EXPECT_EQ(ctf[1 + ColLocation], demos + "/ctf");
    EXPECT_EQ(ctf[1 + ColGametype], "Capture the Flag");
    EXPECT_EQ(ctf[1 + ColSize], "24 KB");
    EXPECT_EQ(ctf[18], "0");
    EXPECT_EQ(top[1 + ColHostname], "Tab\tHost");

    // The total row has two fields only, not 21, so loops over the demo rows elsewhere stop one
    // short of the end.
    EXPECT_EQ(rows[4], QStringList({"Total", "00:00:22"})); // 0 + 4 + 18
}

// Names and values as an export meets them: names in any script, values with the
// separators of the output and bytes above 127.
class CliExport : public CliTree {
protected:
    // The base SetUp has to run first, as it sets and creates the demos folder that write() uses.
    void SetUp() override
    {
        CliTree::SetUp();
        write(QString::fromUtf8("\u65e5\u672c.dm3"), demowriter::typicalDemo("q3dm7", 1, {"A"}, 3000, Host));
        write(QString::fromUtf8("na\u00efve.dm3"), demowriter::typicalDemo("q3dm8", 0, {"A"}, 3000, "Caf\xe9"));
    }
    // TAB, LF, CR and a Latin-1 byte inside one header value (a backslash would end it).
    const QByteArray Host = "b\tc\nd\re \xe9";
};

TEST_F(CliExport, CatalogueIsUtf8WithEscapedSeparatorsAndTheSameValuesAsJson)
{
    const CliRun tsv = cli({"catalogue", "--demos", demos, "--base", tmp.path()});
    ASSERT_EQ(tsv.exitCode, 0) << tsv.err.toStdString();
    QStringDecoder utf8(QStringDecoder::Utf8);
    (void)utf8.decode(tsv.outBytes);
    EXPECT_FALSE(utf8.hasError());
    EXPECT_TRUE(tsv.outBytes.contains("\xe6\x97\xa5\xe6\x9c\xac\t")) << "the caption in UTF-8";

    const QList<QStringList> rows = testsupport::tsvRows(tsv.out);
    // The five rows of CliTree's folder plus the two demos added here. A line feed left unescaped
    // in the host name would add a row, and a bare TAB would add a field to one.
    ASSERT_EQ(rows.size(), 7);
    for (qsizetype i = 1; i + 1 < rows.size(); ++i)
        ASSERT_EQ(rows[i].size(), 21) << tsv.out.split('\n')[i].toStdString();
    // Indexed by DemoKey, so the two demos can be found without relying on where their captions
    // sort. Header and total are left out.
    std::map<QString, QStringList> byKey;
    for (qsizetype i = 1; i + 1 < rows.size(); ++i)
        byKey[rows[i][19]] = rows[i];
    const QString japanese = QString::fromUtf8("\u65e5\u672c"), naive = QString::fromUtf8("na\u00efve");
    ASSERT_TRUE(byKey.count(japanese));
    ASSERT_TRUE(byKey.count(naive));
    EXPECT_EQ(byKey[japanese][0], japanese);
    // The byte E9 in the demo must be read as Latin-1 and come out as the letter U+00E9, with TAB,
    // LF and CR back in place once the escaping is undone.
    EXPECT_EQ(byKey[japanese][1 + ColHostname], QString::fromLatin1(Host));
    EXPECT_EQ(byKey[naive][1 + ColHostname], QString::fromUtf8("Caf\u00e9"));

    // The JSON document holds the same rows in the same order, by field name.
    const CliRun json = cli({"catalogue", "--demos", demos, "--base", tmp.path(), "--format", "json"});
    ASSERT_EQ(json.exitCode, 0) << json.err.toStdString();
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json.outBytes, &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    const QJsonArray list = doc.object().value("demos").toArray();
    // Two fewer than the TSV rows: the header has become the field names, and the total is a
    // member of its own beside the list.
    ASSERT_EQ(list.size(), rows.size() - 2);
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QJsonObject row = list[i].toObject();
        // An object keeps one value per name, so a size of 21 also proves that no two columns
        // share a title.
        EXPECT_EQ(row.size(), 21);
        for (qsizetype f = 0; f < 21; ++f) {
            // Looked up by the title from the TSV header, because QJsonObject does not keep the
            // order in which fields were written.
            const QJsonValue v = row.value(rows[0][f]);
            // JSON distinguishes numbers, strings and null while TSV has text only. A number 0 is
            // turned into "0", and toString() gives an empty string for null, which matches an
            // empty field.
            const QString text = v.isDouble() ? QString::number(v.toInt()) : v.toString(); // null: empty
            EXPECT_EQ(text, rows[1 + i][f]) << rows[0][f].toStdString() << " of row " << i;
        }
    }
    EXPECT_EQ(doc.object().value("Total").toString(), rows.last()[1]);
}

TEST_F(CliExport, HeaderEscapesItsValuesAndGivesTheSameValuesAsJson)
{
    const QString path = demos + QString::fromUtf8("/\u65e5\u672c.dm3");
    const CliRun tsv = cli({"header", path});
    ASSERT_EQ(tsv.exitCode, 0) << tsv.err.toStdString();
    const QList<QStringList> rows = testsupport::tsvRows(tsv.out);
    ASSERT_EQ(rows.size(), 8); // Info, FileDate, FileSize, MapTitle, MapMusic, one player, two score tables
    for (const QStringList& row : rows)
        ASSERT_EQ(row.size(), 2) << row.join('|').toStdString();
    EXPECT_EQ(rows[0][0], "Info");
    // Info is a chain of \key\value pairs, so the host name must sit between two backslashes with
    // its separators and its Latin-1 letter intact.
    EXPECT_TRUE(rows[0][1].contains("\\sv_hostname\\" + QString::fromLatin1(Host) + "\\"));

    const CliRun json = cli({"header", path, "--format", "json"});
    ASSERT_EQ(json.exitCode, 0) << json.err.toStdString();
    QJsonParseError error;
    const QJsonObject doc = QJsonDocument::fromJson(json.outBytes, &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    for (const char* field : {"Info", "FileDate", "FileSize", "MapTitle", "MapMusic"}) {
        // Rows are found by their field name, not by position.
        const auto row = std::find_if(rows.begin(), rows.end(), [&](const QStringList& r) { return r[0] == field; });
        ASSERT_NE(row, rows.end());
        EXPECT_EQ(doc.value(field).toString(), (*row)[1]) << field;
    }
    // TSV repeats a Player or Score row for each entry, while JSON has one array for each kind.
    // Gathering the rows in order lets the two be compared as lists.
    QStringList players, scores;
    for (const QStringList& row : rows) {
        if (row[0] == "Player")
            players << row[1];
        else if (row[0] == "Score")
            scores << row[1];
    }
    EXPECT_EQ(doc.value("Players").toVariant().toStringList(), players);
    EXPECT_EQ(doc.value("Scores").toVariant().toStringList(), scores);
    EXPECT_EQ(scores.size(), 2);
}

TEST_F(CliTree, HeaderPrintsTheFullRead)
{
    demowriter::DemoWriter w;
    w.gameState().server(demowriter::serverInfo("q3dm6", 1)).system("\\sv_pure\\1").music("music/m.wav").title("The Campgrounds");
    // One score table comes before the end-of-match marker and one after it, differing in a single
    // number (5 and 6), so the output shows that both are kept and in which order.
    w.player(0, "^1Red").player(1, "Blue Guy").noise(100).scores("2 0 0 0 5 0 0 0 0 1 3 0 0 0 0").endOfMatch()
        .scores("2 0 0 0 6 0 0 0 0 1 3 0 0 0 0").endOfDemo();
    write("h.dm3", w.bytes());
    const CliRun r = cli({"header", demos + "/h.dm3"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Values read back from their escaped form (the info strings' backslashes are doubled).
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    // Five header fields, two players and two score tables.
    ASSERT_EQ(lines.size(), 9);
    // Checked on the raw line, where each backslash of the info string appears twice. The checks
    // below work on the unescaped values.
    EXPECT_TRUE(lines[0].startsWith("Info\t\\\\g_needpass\\\\0\\\\"));
    QStringList values;
    for (const QStringList& row : testsupport::tsvRows(r.out))
        values << row.join('|');
    EXPECT_TRUE(values[0].startsWith("Info|\\g_needpass\\0\\gamename\\baseq3\\"));
    // The system information follows the server information in the same string, so sv_pure comes
    // right after g_gametype, and a final backslash closes the last value.
    EXPECT_TRUE(values[0].endsWith("\\g_gametype\\1\\sv_pure\\1\\"));
    // The date depends on when the test runs, so only its presence is checked: "FileDate|" has 9
    // characters, and more than 10 means at least two of date.
    EXPECT_TRUE(values[1].startsWith("FileDate|") && values[1].size() > 10);
    EXPECT_EQ(values[2], "FileSize|0 KB");
    EXPECT_EQ(values[3], "MapTitle|The Campgrounds");
    EXPECT_EQ(values[4], "MapMusic|music/m.wav");
    // The \t after the name is a backslash and the letter t, a key of the player's info string,
    // and not a TAB.
    EXPECT_TRUE(values[5].startsWith("Player|^1Red\\t\\0\\model\\sarge"));
    EXPECT_TRUE(values[6].startsWith("Player|Blue Guy\\t\\0"));
    EXPECT_EQ(values[7], "Score|2 0 0 0 5 0 0 0 0 1 3 0 0 0 0");
    EXPECT_EQ(values[8], "Score|2 0 0 0 6 0 0 0 0 1 3 0 0 0 0");
}

TEST_F(CliTree, WrongArgumentsAndMissingFilesFailWithOneLine)
{
    const QList<QStringList> bad = {
        {"catalogue"},
        {"catalogue", "--demos"},
        {"catalogue", "--demos", demos, "--format"},
        {"catalogue", "--demos", demos, "--format", "csv"},
        {"catalogue", "--demos", demos, "--base", tmp.path() + "/missing"},
        {"catalogue", "--demos", demos, "--colour", "red"},
        {"catalogue", "--demos", demos, "extra"},
        {"header"},
        {"header", demos + "/missing.dm3"},
        {"header", demos},
        {"header", demos + "/final.dm3", demos + "/empty.dm3"},
        {"header", demos + "/final.dm3", "--format", "xml"},
    };
    // The list mixes wrong usage with missing files, whose codes differ, so any code above 0 will
    // do here. Empty stdout matters as much: a caller must not take a failed run for a short
    // result.
    for (const QStringList& args : bad) {
        const CliRun r = cli(args);
        EXPECT_GT(r.exitCode, 0) << args.join(' ').toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << args.join(' ').toStdString();
        EXPECT_EQ(r.err.count('\n'), 1) << args.join(' ').toStdString() << ": " << r.err.toStdString();
    }
}

TEST_F(CliTree, HeaderOfAnEmptyDemoPrintsEmptyFieldsAndFails)
{
    // No server information: the fields as the read gives them, and input that cannot be
    // decoded.
    const CliRun r = cli({"header", demos + "/empty.dm3"});
    EXPECT_EQ(r.exitCode, 4);
    EXPECT_EQ(r.out, "Info\t\nFileDate\t\nFileSize\t\nMapTitle\t\nMapMusic\t\n");
    EXPECT_EQ(r.err, "reelcaster-cli: no server information found in " + demos + "/empty.dm3\n");
}

} // namespace

namespace {

TEST(SampleInstallation, IsAGameFolderWhoseDemosAreCatalogued)
{
    QTemporaryDir tmp;
    const QString root = tmp.path() + "/game";
    QProcess p;
    p.start(QStringLiteral(REELCASTER_BINARY_DIR "/tools/sample-installation/reelcaster-sample-install"), {root});
    // Allows 60 seconds in place of Qt's default of 30. It is also false if the program could not
    // be started.
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();

    const QFileInfo program(root + "/quake3.x86_64");
    EXPECT_TRUE(program.isFile() && program.isExecutable());
    EXPECT_TRUE(QFileInfo(root + "/baseq3/zz-sample-demos.pk3").isFile());

    const CliRun r = cli({"catalogue", "--demos", root + "/baseq3/demos", "--base", root + "/baseq3"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // These lines are split by hand and stay escaped, which is why keys go through tsvValue.
    // Splitting at TAB still works, since a TAB inside a value is escaped.
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 48); // header, 43 .dm3 and 3 later-format demos, total
    QSet<QString> maps, gameTypes, keys;
    QStringList later;
    for (qsizetype i = 1; i + 1 < lines.size(); ++i) {
        const QStringList f = lines[i].split('\t');
        ASSERT_EQ(f.size(), 21) << lines[i].toStdString();
        maps << f[1 + ColMap];
        gameTypes << f[1 + ColGametype];
        keys << testsupport::tsvValue(f[19]);
        // A .dm3 demo's caption drops the extension, while the later formats keep theirs, so this
        // picks out just those.
        if (f[0].contains(".dm_"))
            later << f[0] + " " + f[1 + ColMap] + " " + testsupport::tsvValue(f[19]);
    }
    EXPECT_GE(maps.size(), 20);
    EXPECT_EQ(gameTypes.size(), 6); // the five game types and N/A of the empty demo
    // 48 lines less header and total leave 46 demos. A repeated key would make the set smaller.
    EXPECT_EQ(keys.size(), 46); // every row its own key
    // The later formats: one .dm_68 beside tourney/final.dm3 (two rows), one alone, one
    // .dm_71 in the pak.
    EXPECT_EQ(later, QStringList({"final.dm_68 q3tourney6 tourney\\final.dm_68",
                                  "oasago2 ffa.dm_71 oasago2 zz-sample-demos.pk3_oasago2 ffa.dm_71",
                                  "q3dm7 tdm.dm_68 q3dm7 team\\q3dm7 tdm.dm_68"}));
    EXPECT_TRUE(keys.contains("tourney\\final"));
    EXPECT_TRUE(lines.last().startsWith("Total\t"));

    // The full read of a later-format demo measures its exact playing time and finds the
    // players and both score tables.
    const CliRun full = cli({"header", root + "/baseq3/demos/tourney/final.dm_68"});
    ASSERT_EQ(full.exitCode, 0) << full.err.toStdString();
    // Holds a list for each field name, because Player and Score come more than once.
    std::map<QString, QStringList> header;
    for (const QStringList& row : testsupport::tsvRows(full.out))
        header[row[0]] << row.value(1);
    EXPECT_EQ(header["DurationMs"], QStringList({"107300"}));
    // 107300 ms is 107.3 s, shown as 1 minute and 47 seconds without the fraction.
    EXPECT_EQ(header["Duration"], QStringList({"00:01:47"}));
    ASSERT_EQ(header["Player"].size(), 2);
    EXPECT_TRUE(header["Player"][0].startsWith("^1Hunter\\t\\0\\model\\hunter/red\\"));
    EXPECT_EQ(header["Score"].size(), 2);

    // Running it again over an existing folder works too.
    p.start(QStringLiteral(REELCASTER_BINARY_DIR "/tools/sample-installation/reelcaster-sample-install"), {root});
    // The same QProcess can be started a second time because its first run has finished.
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0);
}

// The installed OpenArena: the demos in the paks of its base folder and of the engine's
// home, and the demos the engine recorded there ($HOME is the test's own).
TEST(CliInstallation, CatalogueOfTheInstalledGame)
{
    // This part needs no installed game, so it stands before the skip and runs on every machine.
    const CliRun bad = testsupport::runCli({"catalogue", "--installation", "folder"});
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_EQ(bad.err, "reelcaster-cli: --installation names ioquake3 or openarena, not folder\n");
    if (!QFileInfo(QStringLiteral("/usr/games/openarena")).isExecutable())
        GTEST_SKIP() << "OpenArena is not installed (apt-get install openarena)";

    QTemporaryDir home;
    const QByteArray savedHome = qgetenv("HOME");
    // The command runs as a child process and takes its HOME from this one's environment, so the
    // variable is changed here for the time of the run.
    qputenv("HOME", home.path().toUtf8());
    const QString own = home.filePath(".openarena/baseoa");
    ASSERT_TRUE(QDir().mkpath(own + "/demos"));
    ASSERT_TRUE(demowriter::DemoWriter()
                    .raw(demowriter::typicalDemo("oa_dm4", 0, {"Sarge"}, 20000))
                    .writeTo(own + "/demos/mine.dm3"));
    const CliRun r = testsupport::runCli({"catalogue", "--installation", "openarena"});
    // Put back as soon as the command is done, before a failed check of its exit code can leave
    // the test.
    qputenv("HOME", savedHome);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QStringList rows;
    // The size check drops the total row with its two fields, and the name check drops the header.
    // Caption, map and location are kept.
    for (const QStringList& row : testsupport::tsvRows(r.out))
        if (row.size() > 3 && row[0] != "Demoname")
            rows << row[0] + " " + row[1] + " " + row[3];
    EXPECT_TRUE(rows.contains("demo088-test1.dm_71 oa_shouse /usr/lib/openarena/baseoa/pak6-patch088.pk3"))
        << rows.join('\n').toStdString();
    EXPECT_TRUE(rows.contains("mine oa_dm4 " + own + "/demos")) << rows.join('\n').toStdString();
    // The demo recorded above and ten others.
    EXPECT_EQ(rows.size(), 11);
}

} // namespace
