// The catalogue container, its order, and building it from a directory tree.
#include "catalogue/Catalogue.h"
#include "catalogue/CatalogueBuilder.h"
#include "catalogue/Utils.h"
#include "catalogue/WordOrder.h"
#include "platform/BusyCount.h"
#include "platform/NativeNames.h"
#include "support/DemoWriter.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace {

// Captions in the expected word order: blanks and punctuation, digits, letters; accents
// and then letter case only between otherwise equal texts, lower case first. The hyphen and
// the apostrophe weigh almost nothing: a word with one stands beside the word without it.
const QStringList WordOrdered = {
    " z", "_x", "1a", "2", "a", "A", "a-b", "ab", "Ab", "alpha", "b", "B", "coa", "co'op", "co-op", "coop",
    "coop-", "Co-op", "Coop", "coopa", "cop", "e", QString::fromUtf8("\u00e9"),
    QString::fromUtf8("\u00e9a"), "eb", "f", "Q3DM1_test", "q3dm17_final", "zeta", "Zeta",
};

// Makes a row with just a caption and a location, the two values by which these tests order and
// find rows. Tests that need to tell equal captions apart pass their own location.
DemoEntry row(const QString& caption, const QString& location = "/d")
{
    DemoEntry e;
    e.Caption = caption;
    e.Columns[ColLocation] = location;
    return e;
}

QStringList captions(const Catalogue& list)
{
    QStringList out;
    for (int i = 0; i < list.size(); ++i)
        out << list.at(i).Caption;
    return out;
}

// Compares each caption with every other in both directions, 900 pairs for the 30 texts. The sign
// has to agree with the position in WordOrdered, and zero is allowed only for a text against
// itself. So "a" and "A" still have a fixed order, and a new caption must go into the list at its
// exact place.
TEST(WordOrderTest, PairwiseOrder)
{
    for (int i = 0; i < WordOrdered.size(); ++i)
        for (int j = 0; j < WordOrdered.size(); ++j) {
            const int c = WordOrder::compare(WordOrdered[i], WordOrdered[j]);
            EXPECT_EQ(c < 0, i < j) << WordOrdered[i].toStdString() << " vs " << WordOrdered[j].toStdString();
            EXPECT_EQ(c == 0, i == j);
        }
}

TEST(CatalogueContainer, BuildSortsOnceAndInsertKeepsOrder)
{
    // The seed is fixed, so a failing order comes up again on the next run.
    QStringList shuffled = WordOrdered;
    std::mt19937 rng(3);
    std::shuffle(shuffled.begin(), shuffled.end(), rng);

    // Rows appended between beginBuild and endBuild are sorted at the end, whereas insert below
    // has to find the place of each row as it comes. Both ways must end in the same order.
    Catalogue built;
    built.beginBuild();
    for (const QString& c : shuffled)
        built.append(row(c));
    built.endBuild();
    EXPECT_EQ(captions(built), WordOrdered);

    Catalogue inserted;
    for (const QString& c : shuffled)
        inserted.insert(row(c));
    EXPECT_EQ(captions(inserted), WordOrdered);
}

TEST(CatalogueContainer, EqualCaptionsKeepTheirWalkOrder)
{
    Catalogue list;
    list.beginBuild();
    // The locations are deliberately not in alphabetical order, so a sort that used the location
    // to break ties would put "/d" first and fail. "alpha" comes last and still moves to row 0,
    // which shifts the three equal rows to 1, 2 and 3 without reordering them.
    for (const char* location : {"/d/x", "/d", "/d/a"})
        list.append(row("final", location));
    list.append(row("alpha"));
    list.endBuild();
    ASSERT_EQ(list.size(), 4);
    EXPECT_EQ(list.at(1).column(ColLocation), "/d/x");
    EXPECT_EQ(list.at(2).column(ColLocation), "/d");
    EXPECT_EQ(list.at(3).column(ColLocation), "/d/a");
    // A caption alone does not identify a row. Both caption and location must match, which picks
    // the middle one of the three here.
    EXPECT_EQ(list.indexOf("final", "/d"), 2);
    EXPECT_EQ(list.indexOf("final", "/nowhere"), -1);
}

// A build given the rows' places in an earlier catalogue orders exactly as one without:
// right places, wrong ones, places of only some rows, equal captions (walk order), more rows
// than places.
struct PlaceCase {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores.
    const char* name;
    // The place of the row appended i-th, from the captions appended and their sorted order.
    std::function<std::uint32_t(int appended, int sortedAt)> place;
};

class KnownPlaces : public ::testing::TestWithParam<PlaceCase> {};

// Builds the same 40 rows twice, first without places and then with the places the case hands out,
// and expects the same order. The places may save work but must never change the result, whether
// they are wrong, missing or all the same.
TEST_P(KnownPlaces, OrderAsABuildWithoutThem)
{
    // Shuffled captions with repeats, each repeat from another location (walk order counts).
    QStringList shuffled = WordOrdered + WordOrdered.mid(3, 6) + WordOrdered.mid(10, 4);
    std::mt19937 rng(7);
    std::shuffle(shuffled.begin(), shuffled.end(), rng);
    std::vector<DemoEntry> rows;
    for (int i = 0; i < shuffled.size(); ++i) {
        // Each row gets its own location, so comparing locations at the end tells even rows with
        // equal captions apart.
        rows.push_back(row(shuffled[i], QStringLiteral("/d/%1").arg(i)));
        // The id carries the append position through the sort. It starts at 1, so both readers
        // below subtract 1.
        rows.back().IndexId = i + 1;
    }
    Catalogue plain;
    plain.beginBuild();
    for (const DemoEntry& r : rows)
        plain.append(r);
    plain.endBuild();
    // Where each appended row stands in the plain build.
    std::vector<int> sortedAt(rows.size());
    // Turns the plain build around: from the row at each sorted position to the sorted position of
    // each appended row. If the row appended first ends up at 12, sortedAt[0] is 12.
    for (int at = 0; at < plain.size(); ++at)
        sortedAt[std::size_t(plain.at(at).IndexId - 1)] = at;

    Catalogue placed;
    placed.beginBuild();
    for (const DemoEntry& r : rows)
        placed.append(r);
    // The callback receives a row and not its number, so the append position is recovered from the
    // id before the case is asked for a place.
    placed.endBuild([&](const DemoEntry& r) {
        const int i = int(r.IndexId - 1);
        return GetParam().place(i, sortedAt[std::size_t(i)]);
    });
    ASSERT_EQ(placed.size(), plain.size());
    for (int at = 0; at < plain.size(); ++at)
        EXPECT_EQ(placed.at(at).column(ColLocation), plain.at(at).column(ColLocation)) << at;
}

// The gapped places run 5, 8, 11 and so on up to 122, past the number of rows, so only their order
// can be relied on. With i % 4, 30 of the 40 rows have no place. The swapped pair is the second
// "2" and the first "a", two different captions, so trusting the places there would give a visibly
// wrong order.
INSTANTIATE_TEST_SUITE_P(
    Cases, KnownPlaces,
    ::testing::Values(
        PlaceCase{"all_right", [](int, int at) { return std::uint32_t(at); }},
        PlaceCase{"right_with_gaps", [](int, int at) { return std::uint32_t(at * 3 + 5); }},
        PlaceCase{"reversed", [](int, int at) { return std::uint32_t(1000 - at); }},
        PlaceCase{"appended_order", [](int i, int) { return std::uint32_t(i); }},
        PlaceCase{"every_third_unknown",
                  [](int i, int at) { return i % 3 == 0 ? Catalogue::NoPlace : std::uint32_t(at); }},
        PlaceCase{"most_unknown", [](int i, int at) { return i % 4 ? Catalogue::NoPlace : std::uint32_t(at); }},
        PlaceCase{"one_swapped", [](int, int at) { return std::uint32_t(at == 4 ? 5 : at == 5 ? 4 : at); }},
        PlaceCase{"all_equal", [](int, int) { return std::uint32_t(0); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CatalogueContainer, RenameMovesTheRowAndRemoveDropsIt)
{
    Catalogue list;
    for (const char* c : {"alpha", "delta", "golf", "kilo"})
        list.insert(row(c));
    // The result is the row's new index, counted after it has left its old place: without "alpha",
    // "hotel" goes behind "delta" and "golf", at 2. A caller must use this index from then on, as
    // the rows between have moved.
    EXPECT_EQ(list.rename(0, "hotel"), 2);
    EXPECT_EQ(captions(list), QStringList({"delta", "golf", "hotel", "kilo"}));
    EXPECT_EQ(list.rename(3, "Alpha"), 0);
    EXPECT_EQ(captions(list), QStringList({"Alpha", "delta", "golf", "hotel"}));
    list.removeAt(1);
    list.removeAt(17); // out of range: nothing
    EXPECT_EQ(captions(list), QStringList({"Alpha", "golf", "hotel"}));
    // Renaming a row that does not exist reports -1 and adds nothing.
    EXPECT_EQ(list.rename(9, "x"), -1);
}

TEST(CatalogueContainer, PrefixSearchIgnoresCaseAndTakesTheFirstRow)
{
    Catalogue list;
    for (const char* c : {"q3dm17_final", "Q3DM1_test", "ctf_match", "q3tourney2"})
        list.insert(row(c));
    // Three captions start with "q3" in some letter case, and the first of them in word order is
    // taken, not the first inserted.
    EXPECT_EQ(list.at(list.findPrefix("q3")).Caption, "Q3DM1_test");
    // The longer prefix passes over "Q3DM1_test", which matches only its first five characters.
    EXPECT_EQ(list.at(list.findPrefix("Q3DM17")).Caption, "q3dm17_final");
    EXPECT_EQ(list.at(list.findPrefix("CTF")).Caption, "ctf_match");
    // An empty prefix matches the first row, so it gives 0 in a filled list but -1 in an empty
    // one.
    EXPECT_EQ(list.findPrefix(""), 0);
    EXPECT_EQ(list.findPrefix("zz"), -1);
    EXPECT_EQ(Catalogue().findPrefix(""), -1);
}

TEST(CatalogueContainer, NamesThatAreNotUtf8StandAndAreFoundAsShown)
{
    const QString latin1 = platform::decodeName("caf\xe9s");
    // The second pass appends without beginBuild, and the rows must be in order all the same.
    for (bool building : {true, false}) {
        Catalogue list;
        if (building)
            list.beginBuild();
        for (const QString& c : {QStringLiteral("cafz"), latin1, QStringLiteral("cafe"), QStringLiteral("cag")})
            list.append(row(c));
        if (building)
            list.endBuild();
        EXPECT_EQ(captions(list), QStringList({"cafe", latin1, "cafz", "cag"})) << building;
        EXPECT_EQ(list.findPrefix(QString::fromUtf8("CAF\xc3\x89")), 1);
    }
}

TEST(DemoKeys, FromLocationAndCaption)
{
    // Below the demos folder the key is the relative path with backslashes, even where a folder is
    // named like a demo, as in "x.dm3\inner". For a pak outside it, the key is the pak's file
    // name, an underscore and the caption. Letter case is kept in both.
    const QString demos = "/games/q3/baseq3/demos";
    struct Case { QString location; const char* caption; const char* key; };
    const Case cases[] = {
        {demos, "final", "final"},
        {demos + "/ctf", "final", "ctf\\final"},
        {demos + "/ctf/2000", "final", "ctf\\2000\\final"},
        {demos + "/x.dm3", "inner", "x.dm3\\inner"},
        {"/games/q3/baseq3/pak0.pk3", "final", "pak0.pk3_final"},
        {"/games/q3/baseq3/zz-sample-demos.pk3", "Mixed Case", "zz-sample-demos.pk3_Mixed Case"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DemoKey(c.location, c.caption, demos), c.key);
        DemoEntry e = row(c.caption, c.location);
        EXPECT_EQ(KeyOfRow(e, demos), c.key);
    }
}

// The keys a catalogue keeps for showing virtual folders are the rows' keys case-folded,
// through renames, removals, escaped names and a change of demos folder.
TEST(DemoKeys, KeptFoldedKeysFollowTheRows)
{
    const QString demos = "/games/q3/baseq3/demos";
    Catalogue list;
    list.beginBuild();
    for (const auto& [caption, location] : std::vector<std::pair<QString, QString>>{
             {"Final", demos},
             {"Final", demos + "/CTF"},
             {"x\\y" + platform::decodeName("\xe9"), demos + "/" + platform::decodeName("caf\xe9")},
             {"Mixed Case", "/games/q3/baseq3/ZZ-Sample.pk3"},
             {"b", demos + "/ctf"}})
        list.append(row(caption, location));
    list.endBuild();
    // Compares each kept key with one made afresh from the row, so a key left behind at the wrong
    // index shows up at once.
    const auto expectKept = [&](const QString& dir) {
        for (int i = 0; i < list.size(); ++i)
            EXPECT_EQ(list.foldedKeyOf(i, dir), KeyOfRow(list[i], dir).toCaseFolded()) << i;
    };
    // Asking for all keys before the changes means that any kept ones date from the old order, and
    // the rename and removal have to carry them along.
    expectKept(demos);
    list.rename(list.indexOf("b", demos + "/ctf"), "A");
    // Row 0 is the one just renamed: "A" sorts before all the others.
    list.removeAt(0);
    expectKept(demos);
    expectKept("/games/q3/baseq3"); // another demos folder: every key made again
}

// A virtual folder's rows are found by their folded keys without a key made for every row:
// the same rows a look at every row's key finds, for keys from the demos folder itself, a
// folder below it, a pak, with other letter case, names holding '_' or '\\', and keys whose
// start looks like another row's folder.
TEST(DemoKeys, AFolderFindsExactlyTheRowsOfItsKeys)
{
    const QString demos = "/games/q3/baseq3/demos";
    // Filling is a function because each case needs a new catalogue that has not been asked for a
    // key, beside the one reused throughout.
    const auto fill = [&](Catalogue& list) {
    list.beginBuild();
    for (const auto& [caption, location] : std::vector<std::pair<QString, QString>>{
             {"Final", demos},
             {"Final", demos + "/CTF"},
             {"Final", demos + "/ctf/2000"},
             {"a_b", demos},
             {"b", "/games/q3/baseq3/a.pk3"},
             {"b", "/games/q3/baseq3/a_b.pk3"},
             {"x\\y", demos + "/sub"},
             {"ctf", demos},
             {"Mixed Case", "/games/q3/baseq3/ZZ-Sample.pk3"}})
        list.append(row(caption, location));
    list.endBuild();
    };
    Catalogue list;
    fill(list);
    const struct {
        const char* what;
        QStringList keys; // node-file lines, folded as ShowFolderDemos folds them
    } cases[] = {
        {"none", {}},
        {"a demo of the demos folder", {"final"}},
        {"a folder's demo in other case", {"CTF\\FINAL"}},
        {"a folder below a folder", {"ctf\\2000\\final"}},
        {"pak members, one pak's name ending like another's", {"a.pk3_b", "a_b.pk3_b"}},
        {"a caption holding '_'", {"a_b"}},
        {"an escaped caption", {"sub\\x/5Cy"}},
        {"a folder's name alone", {"ctf", "ctf\\"}},
        {"a key naming no row", {"ctf\\2001\\final", "zz-sample.pk3_mixed"}},
        {"everything", {"final", "ctf\\final", "ctf\\2000\\final", "a_b", "a.pk3_b", "a_b.pk3_b", "sub\\x/5Cy", "ctf",
                        "zz-sample.pk3_mixed case"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QSet<QString> folded;
        for (const QString& key : c.keys)
            folded.insert(key.toCaseFolded());
        // The expected rows come from the slow way, a key made for every row. They are in rising
        // order, and the fast search must return them in that order too.
        std::vector<int> expected;
        for (int i = 0; i < list.size(); ++i)
            if (folded.contains(KeyOfRow(list[i], demos).toCaseFolded()))
                expected.push_back(i);
        // Run on a new catalogue and on the reused one, the search must give the same rows whether
        // or not keys were already kept from earlier cases.
        Catalogue fresh; // no key kept yet
        fill(fresh);
        EXPECT_EQ(fresh.rowsWithFoldedKeys(folded, demos), expected);
        EXPECT_EQ(list.rowsWithFoldedKeys(folded, demos), expected); // with the keys of earlier cases kept
    }
    // Fixed counts back up the comparison above, which would also hold if both ways found nothing.
    // Under the parent folder the same row is called "demos\ctf\final", so its shorter key must no
    // longer match, even though keys for the first folder are kept.
    EXPECT_EQ(list.rowsWithFoldedKeys({"final"}, demos).size(), 1u);
    EXPECT_EQ(list.rowsWithFoldedKeys({"ctf\\final"}, "/games/q3/baseq3").size(), 0u); // another demos folder
    EXPECT_EQ(list.rowsWithFoldedKeys({"demos\\ctf\\final"}, "/games/q3/baseq3").size(), 1u);
}

TEST(DemoKeys, NamesWindowsCannotHoldGetUniqueOneLineKeys)
{
    // A name Windows could hold keeps its key; '\', control characters and bytes that are not
    // UTF-8 are written '/' and two hex digits, one name at a time.
    const QString demos = "/games/q3/baseq3/demos";
    const QString latin1 = platform::decodeName("caf\xe9");
    // The slash is itself escaped, which keeps the keys apart: the name with the lone byte E9
    // gives "caf/E9", while a caption that literally reads "caf/E9" gives "caf/2FE9". In the same
    // way a backslash inside a name becomes "/5C", so an unescaped one in a key always separates
    // folders.
    struct Case { QString location; QString caption; QString key; };
    const Case cases[] = {
        {demos + "/ctf", "final", "ctf\\final"},
        {demos, "ctf\\final", "ctf/5Cfinal"},
        {demos + "/ctf\\2000", "final", "ctf/5C2000\\final"},
        {demos + "/ctf/2000", "final", "ctf\\2000\\final"},
        {demos, "two\nlines", "two/0Alines"},
        {demos, "two\rlines", "two/0Dlines"},
        {demos, "tab\there\x01", "tab/09here/01"},
        {demos, latin1, "caf/E9"},
        {demos, QString::fromUtf8("caf\xc3\xa9"), QString::fromUtf8("caf\xc3\xa9")},
        {demos, platform::decodeName("\xf0\x90\x82\x80"), QString::fromUtf8("\xf0\x90\x82\x80")},
        {demos + "/" + latin1, "x", "caf/E9\\x"},
        {demos, "caf/E9", "caf/2FE9"},
        {"/games/q3/baseq3/a\\b.pk3", "x", "a/5Cb.pk3_x"},
        {"/games/q3/baseq3/b.pk3", "x", "b.pk3_x"},
        {demos, "Top 10... <a|b>", "Top 10... <a|b>"},
        {"/games/q3/baseq3/" + latin1 + ".pk3", "x\ny", "caf/E9.pk3_x/0Ay"},
        {"/games/q3/baseq3/pak0.pk3", "final", "pak0.pk3_final"},
    };
    QSet<QString> keys;
    for (const Case& c : cases) {
        const QString key = DemoKey(c.location, c.caption, demos);
        EXPECT_EQ(key, c.key) << c.caption.toStdString();
        EXPECT_EQ(KeyOfRow(row(c.caption, c.location), demos), c.key);
        // A line break inside a key would split it in two where keys are stored one to a line.
        EXPECT_FALSE(key.contains('\n') || key.contains('\r'));
        // Keys are compared case-folded, so they have to remain distinct after folding as well.
        keys.insert(key.toCaseFolded());
    }
    EXPECT_EQ(keys.size(), qsizetype(std::size(cases)));
}

// Lays out a small demo tree on disk for each test, with the awkward entries a walk can meet: an
// empty file, a folder named like a demo, a hidden file, an extension in capitals, near misses in
// the name, and a link that leads back up. Seven of the files are expected to become rows.
class BuildTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        demos = tmp.path() + "/demos";
        QDir().mkpath(demos + "/ctf");
        QDir().mkpath(demos + "/a/b");
        QDir().mkpath(demos + "/folder.dm3");
        demo("final.dm3", demowriter::typicalDemo("Q3DM6", 1, {"^1Red", "Blue Guy"}, 676, "Host One"));
        demo("ctf/final.dm3", demowriter::typicalDemo("q3ctf1", 4, {"A", "B"}, 676));
        demo("zero.dm3", QByteArray());
        {
            // Last written 2000-04-27 13:45:17 UTC, an odd second.
            QFile zero(demos + "/zero.dm3");
            ASSERT_TRUE(zero.open(QIODevice::ReadWrite));
            ASSERT_TRUE(zero.setFileTime(QDateTime::fromSecsSinceEpoch(956843117, Qt::UTC),
                                         QFileDevice::FileModificationTime));
        }
        demo("big.dm3", demowriter::typicalDemo("q3dm17", 0, {"x"}, 1048576));
        demo("a/b/deep.dm3", demowriter::typicalDemo("q3dm1", 3, {"x"}, 3000));
        demo("folder.dm3/inner.dm3", QByteArray(1500, '\0'));
        demo(".hidden.dm3", demowriter::typicalDemo("q3dm2", 2, {"x"}, 4000));
        // The extension is matched by letter case, so this file gives no row.
        demo("upper.DM3", demowriter::typicalDemo("q3dm3", 0, {"x"}, 4000));
        demo("notes.txt", "not a demo");
        demo("final.dm3.bak", "not a demo");
        // If the walk followed this link, it would find the same demos again under ever longer
        // paths.
        QFile::link(demos, demos + "/a/loop"); // a link back up the tree
    }
    // Writes one file below the demos folder; any subfolder in the name must already exist. A
    // failed ASSERT here leaves only this function, and SetUp goes on.
    void demo(const QString& name, const QByteArray& bytes)
    {
        QFile f(demos + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Returns null when no such row exists, so callers assert before they read it. The pointer
    // refers to the row inside the list and must not be used after the list changes.
    const DemoEntry* find(const Catalogue& list, const QString& caption, const QString& location)
    {
        const int i = list.indexOf(caption, location);
        return i < 0 ? nullptr : &list.at(i);
    }

    QTemporaryDir tmp;
    QString demos;
};

TEST_F(BuildTree, RowsOrderKeysAndTotal)
{
    Catalogue list;
    // The counter is shared by the whole program, so a build has to leave it as it found it.
    const int busyBefore = BusyCount;
    ASSERT_TRUE(BuildCatalogue(list, demos, tmp.path()));
    EXPECT_EQ(BusyCount, busyBefore);
    // Both "final" demos are listed, as rows are not merged by caption. "upper", "notes" and
    // "final.dm3.bak" are missing, and nothing appears twice through the link.
    EXPECT_EQ(captions(list), QStringList({".hidden", "big", "deep", "final", "final", "inner", "zero"}));

    const DemoEntry* zero = find(list, "zero", demos);
    ASSERT_TRUE(zero);
    EXPECT_EQ(zero->column(ColLength), "00:00:00");
    EXPECT_EQ(zero->column(ColSize), "0 KB");
    // An empty file has no header to read: its text columns show "-1" and its numeric ones "N/A".
    for (int c : {ColMap, ColVersion, ColGamename, ColHostname})
        EXPECT_EQ(zero->column(c), "-1") << c;
    for (int c : {ColGametype, ColTimelimit, ColFraglimit, ColCapturelimit, ColProtocol, ColMaxClients, ColMaxRate,
                  ColMaxPing, ColMinPing})
        EXPECT_EQ(zero->column(c), "N/A") << c;
    EXPECT_EQ(zero->ImageIndex, IconDiskDemo);
    // In two-second steps as a directory listing gives it, local time (the test program runs
    // in UTC and the C locale).
    EXPECT_EQ(zero->column(ColRecorded), "27 Apr 2000 13:45:16");

    const DemoEntry* big = find(list, "big", demos);
    ASSERT_TRUE(big);
    // The length is estimated from the file size alone: 1048576 bytes give 776 seconds, which is
    // 12 minutes and 56 seconds.
    EXPECT_EQ(big->column(ColSize), "1024 KB");
    EXPECT_EQ(big->column(ColLength), "00:12:56");

    const DemoEntry* final = find(list, "final", demos);
    ASSERT_TRUE(final);
    // The values stand in column order. The map is lowered from "Q3DM6", game type 1 reads
    // "Tournament", and 676 bytes count as 0 KB but as one second. The recording time is copied
    // from the row itself, because the file was written only moments ago.
    const QStringList expected = {"q3dm6", "00:00:01", demos, "Q3 1.17 linux-i386 Apr 27 2000", "Tournament", "baseq3",
                                  "Host One", final->column(ColRecorded), "0 KB", "15", "20", "8", "45", "12",
                                  "10000", "N/S", "N/S"};
    for (int c = 0; c < DemoColumnCount; ++c)
        EXPECT_EQ(final->column(c), expected[c]) << c;

    ASSERT_TRUE(find(list, "final", demos + "/ctf"));
    EXPECT_EQ(find(list, "final", demos + "/ctf")->column(ColGametype), "Capture the Flag");
    EXPECT_TRUE(find(list, "deep", demos + "/a/b"));
    EXPECT_TRUE(find(list, "inner", demos + "/folder.dm3"));

    QStringList keys;
    for (int i = 0; i < list.size(); ++i)
        keys << KeyOfRow(list.at(i), demos);
    // Sorted as plain text so that the comparison does not depend on the order of the rows.
    keys.sort();
    EXPECT_EQ(keys, QStringList({".hidden", "a\\b\\deep", "big", "ctf\\final", "final", "folder.dm3\\inner", "zero"}));

    // The total is the sum of the rounded per-row estimates.
    const std::int64_t sizes[] = {676, 676, 0, 1048576, 3000, 1500, 4000};
    std::int64_t sum = 0, bytes = 0;
    for (std::int64_t s : sizes) {
        sum += EstimateSeconds(s);
        bytes += s;
    }
    // Makes sure the sizes can tell the two ways of adding apart. If one estimate for all 1058428
    // bytes gave the same seconds, the check below would prove nothing.
    ASSERT_NE(sum, EstimateSeconds(bytes));
    EXPECT_EQ(list.CatalogueLength, SecondsToTime(static_cast<std::uint32_t>(sum)));
}

TEST_F(BuildTree, RebuildReplacesRowsAndMissingDirectoryGivesNone)
{
    Catalogue list;
    BuildCatalogue(list, demos, QString());
    const int first = list.size();
    BuildCatalogue(list, demos, QString());
    EXPECT_EQ(list.size(), first);

    // A folder that does not exist must empty the list and reset its total, not leave the rows of
    // the last build standing.
    BuildCatalogue(list, tmp.path() + "/missing", QString());
    EXPECT_EQ(list.size(), 0);
    EXPECT_EQ(list.CatalogueLength, "00:00:00");

    // The form without a list fills the shared AllDemosList, which is cleared afterwards so that
    // later tests do not start with these rows.
    ASSERT_TRUE(BuildCatalogue(demos, QString()));
    EXPECT_EQ(AllDemosList.size(), first);
    AllDemosList.clear();
}

} // namespace

namespace {

TEST(BuildRows, UseTheQuickReadOfTheFirst1000Bytes)
{
    // A server string cut at byte 1000: the row shows the cut value, and keys past the cut
    // read as absent. A server string starting at byte 1000 is not seen at all.
    QTemporaryDir tmp;
    const QByteArray server = "\\gamename\\baseq3\\mapname\\Q3DM17\\version\\Q3 1.17\\g_gametype\\1";
    // With its closing zero this makes 970 bytes, so 30 bytes of the server string lie before byte
    // 1000. They end at "\mapname\Q3DM1", one character short of the full map name, which is why
    // the row shows "q3dm1".
    QByteArray cut(969, 'x');
    cut += '\0';
    cut += server + '\0';
    QByteArray late(1000, '\0');
    late += server + '\0';
    for (const auto& [name, bytes] : {std::pair{"cut.dm3", cut}, std::pair{"late.dm3", late}}) {
        QFile f(tmp.path() + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    Catalogue list;
    BuildCatalogue(list, tmp.path(), QString());
    // The captions sort "cut" before "late", which fixes the row numbers used below.
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list.at(0).Caption, "cut");
    EXPECT_EQ(list.at(0).column(ColMap), "q3dm1");
    EXPECT_EQ(list.at(0).column(ColVersion), "-1");
    EXPECT_EQ(list.at(0).column(ColGametype), "N/A");
    EXPECT_EQ(list.at(0).column(ColGamename), "baseq3");
    EXPECT_EQ(list.at(1).column(ColMap), "-1");
}

TEST(BuildRows, SharedTextsOutliveTheHeaderBytesTheyCameFrom)
{
    // Each row's header bytes are gone (and their memory reused) before the next row is
    // made: the shared column texts must not refer to them.
    const char* const hosts[] = {"alpha host", "beta host", "alpha host", "gamma host", "beta host"};
    std::vector<DemoEntry> rows;
    for (const char* host : hosts) {
        auto info = std::make_unique<QByteArray>(QByteArray("\\mapname\\Q3DM6\\sv_hostname\\") + host + "\\");
        rows.push_back(MakeDemoRow("d", "/d", 1000, QDateTime(), QByteArrayView(*info), IconDiskDemo));
        // Overwrites the bytes in place before they are freed, so a text that still pointed at
        // them would read as "#" signs instead of passing by luck.
        info->fill('#');
    }
    // Checked only after all rows are made, when every header has been overwritten and released.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].column(ColHostname), QString::fromLatin1(hosts[i]));
        EXPECT_EQ(rows[i].column(ColMap), "q3dm6");
    }
}

} // namespace

