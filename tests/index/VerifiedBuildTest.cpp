// The catalogue built over the index equals a full build row for row, through every kind of
// change between runs; unchanged files are never read again; full reads are kept once,
// also for demos that cannot be read, and a stop halfway keeps what was read.
#include "catalogue/CatalogueBuilder.h"
#include "index/BackgroundReads.h"
#include "index/BackgroundVerify.h"
#include "index/CollectionIndex.h"
#include "index/FullReads.h"
#include "index/IndexedCatalogue.h"
#include "index/ShownCatalogue.h"
#include "index/ShownRows.h"
#include "index/Sqlite.h"
#include "support/DemoWriter.h"
#include "support/LaterDemoWriter.h"
#include "support/SpecialFiles.h"
#include "support/ZipWriter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

using demoindex::BuildCounts;
using demoindex::CollectionIndex;
using demoindex::Trust;

QByteArray laterDemo(const QByteArray& map, int snapshots)
{
    laterdemo::Match m;
    m.map = map;
    m.host = "Later Host";
    m.version = "ioq3 1.36";
    m.players = {{"^1Anarki", "anarki", 0}, {"Visor", "visor", 0}};
    m.snapshots = snapshots;
    m.entityBytes = 200;
    return laterdemo::matchDemo(m);
}

QByteArray oldDemo(const QByteArray& map, qsizetype size = 4000)
{
    return demowriter::typicalDemo(map, 1, {"A", "B"}, size);
}

// Every text of every row, in catalogue order: caption, the seventeen columns, icon, key.
QStringList rowsOf(const Catalogue& list, const QString& demosDir)
{
    QStringList out;
    for (int i = 0; i < list.size(); ++i) {
        const DemoEntry& row = list[i];
        QStringList fields = {row.Caption};
        for (const QString& c : row.Columns)
            fields << c;
        fields << QString::number(row.ImageIndex) << KeyOfRow(row, demosDir);
        out << fields.join(QLatin1Char('|'));
    }
    out << list.CatalogueLength;
    return out;
}

class VerifiedBuild : public ::testing::Test {
protected:
    void SetUp() override
    {
        demos = tmp.filePath(QStringLiteral("demos"));
        base = tmp.filePath(QStringLiteral("base"));
        ASSERT_TRUE(QDir().mkpath(demos + QStringLiteral("/ctf/old")));
        ASSERT_TRUE(QDir().mkpath(base));
        QString message;
        index = CollectionIndex::open(tmp.filePath(QStringLiteral("index.sqlite")), message);
        ASSERT_TRUE(message.isEmpty()) << message.toStdString();
    }

    void write(const QString& rel, const QByteArray& bytes)
    {
        QFile f(demos + QLatin1Char('/') + rel);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    void pak(const QString& name, const std::vector<std::pair<std::string, std::string>>& members)
    {
        ASSERT_TRUE(testsupport::writeDeflatedPak(base + QLatin1Char('/') + name, members));
    }
    static std::string str(const QByteArray& b) { return b.toStdString(); }
    void setModified(const QString& rel, std::int64_t seconds)
    {
        const timespec times[2] = {{seconds, 0}, {seconds, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(demos + QLatin1Char('/') + rel).constData(), times, 0), 0);
    }
    // Lets the clock pass the file system's time step, so the stamps taken next are trusted.
    static void settle() { QThread::msleep(150); }

    QStringList full()
    {
        Catalogue list;
        EXPECT_TRUE(BuildCatalogue(list, demos, QStringList{base}));
        return rowsOf(list, demos);
    }
    QStringList indexed(BuildCounts& counts, Trust trust = Trust::Verify)
    {
        Catalogue list;
        QString failure;
        EXPECT_TRUE(demoindex::BuildIndexedCatalogue(list, demos, {base}, *index, trust, &counts, &failure));
        EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
        return rowsOf(list, demos);
    }

    // Closes the index and opens it again, as the next start does.
    void reopen()
    {
        index.reset();
        QString message;
        index = CollectionIndex::open(tmp.filePath(QStringLiteral("index.sqlite")), message);
        ASSERT_TRUE(message.isEmpty()) << message.toStdString();
    }

    QTemporaryDir tmp;
    QString demos, base;
    std::unique_ptr<CollectionIndex> index;
};

TEST_F(VerifiedBuild, EqualsTheFullBuildThroughEveryChange)
{
    write("a.dm3", oldDemo("q3dm1"));
    write("b.dm3", oldDemo("q3dm2"));
    write("c.dm3", oldDemo("q3dm3"));
    write("d.dm3", oldDemo("q3dm4"));
    write("same.dm3", oldDemo("q3dm5"));
    write("ctf/final.dm_68", laterDemo("q3ctf1", 40));
    write("ctf/final.dm3", oldDemo("q3ctf2"));
    write("ctf/old/x.dm3", oldDemo("q3dm9"));
    write("ctf/old/y.dm3", oldDemo("q3dm9"));
    write("notes.txt", "not a demo");
    ASSERT_TRUE(testsupport::makeFifo(demos + "/fifo.dm3"));
    ASSERT_TRUE(QFile::link(demos + "/a.dm3", demos + "/ctf/link.dm3"));
    pak("pak1.pk3", {{"demos/p1.dm3", str(oldDemo("q3tourney2"))}, {"demos/sub/p2.dm_68", str(laterDemo("q3dm6", 20))}});
    pak("pak2.pk3", {{"demos/gone.dm3", str(oldDemo("q3dm7"))}});
    const int files = 11, members = 3;

    settle();
    BuildCounts counts;
    EXPECT_EQ(indexed(counts), full());
    EXPECT_EQ(counts.known, 0);
    EXPECT_EQ(counts.read, files + members);

    EXPECT_EQ(indexed(counts), full());
    EXPECT_EQ(counts.known, files + members) << "an unchanged file is never read again";
    EXPECT_EQ(counts.read, 0);

    // In place at the same size (another map, same length), renamed over, touched, deleted,
    // new, a folder deleted, a pak rewritten, a pak deleted.
    const QByteArray inPlace = oldDemo("q3dm0");
    ASSERT_EQ(inPlace.size(), oldDemo("q3dm1").size());
    write("a.dm3", inPlace);
    write("b.tmp", oldDemo("q3dm8", 5000));
    ASSERT_EQ(::rename(QFile::encodeName(demos + "/b.tmp").constData(), QFile::encodeName(demos + "/b.dm3").constData()),
              0);
    setModified("c.dm3", 1577836800); // 1 Jan 2020
    ASSERT_TRUE(QFile::remove(demos + "/d.dm3"));
    write("e.dm_68", laterDemo("q3dm13", 30));
    ASSERT_TRUE(QDir(demos + "/ctf/old").removeRecursively());
    pak("pak1.pk3", {{"demos/p1.dm3", str(oldDemo("q3tourney3"))},
                     {"demos/sub/p2.dm_68", str(laterDemo("q3dm6", 20))},
                     {"demos/p3.dm3", str(oldDemo("q3dm11"))}});
    ASSERT_TRUE(QFile::remove(base + "/pak2.pk3"));
    settle();
    const QStringList expected = full();
    EXPECT_EQ(indexed(counts), expected);
    // a, b, c and the link to a; e; the three members of pak1.
    EXPECT_EQ(counts.read, 5 + 3);
    EXPECT_EQ(counts.removed, 1 + 1 + 1); // d, the folder, pak2

    EXPECT_EQ(indexed(counts), expected);
    EXPECT_EQ(counts.read, 0);
    // The rows the index holds, without a look at any file, are the same.
    EXPECT_EQ(indexed(counts, Trust::Listing), expected);
}

TEST_F(VerifiedBuild, AChangeWithinTheFileSystemsTimeStepIsSeen)
{
    // Written, indexed and written again at once with its old modification time: its stamp
    // may be the same to the nanosecond, so a stamp that young is never trusted.
    write("quick.dm3", oldDemo("q3dm1"));
    setModified("quick.dm3", 1600000000);
    BuildCounts counts;
    EXPECT_EQ(indexed(counts), full());
    write("quick.dm3", oldDemo("q3dm2"));
    setModified("quick.dm3", 1600000000);
    const QStringList now = full();
    EXPECT_TRUE(now.join('\n').contains("q3dm2"));
    EXPECT_EQ(indexed(counts), now);
}

// A folder's rows are kept whole in the index; rows kept whole that do not decode, or were
// made for another locale or time zone, are made again, and the build still equals a full one.
struct KeptRowsDamage {
    const char* name;
    const char* sql;
};

class KeptRows : public VerifiedBuild, public ::testing::WithParamInterface<KeptRowsDamage> {};

TEST_P(KeptRows, ThatCannotBeTrustedAreMadeAgain)
{
    write("a.dm3", oldDemo("q3dm1"));
    write("b.dm3", oldDemo("q3dm2"));
    write("ctf/c.dm3", oldDemo("q3ctf1"));
    settle();
    BuildCounts counts;
    const QStringList expected = full();
    ASSERT_EQ(indexed(counts), expected);
    ASSERT_EQ(index->database().queryInt("SELECT count(*) FROM shown_rows"), 2) << "one blob per folder of demos";
    index->database().exec(GetParam().sql);
    EXPECT_EQ(indexed(counts, Trust::Listing), expected);
    EXPECT_EQ(indexed(counts), expected);
    EXPECT_EQ(counts.read, 0) << "the files themselves are unchanged";
    EXPECT_EQ(indexed(counts, Trust::Listing), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Damages, KeptRows,
    ::testing::Values(
        KeptRowsDamage{"cut_short", "UPDATE shown_rows SET rows = substr(rows, 1, length(rows) / 2)"},
        KeptRowsDamage{"noise", "UPDATE shown_rows SET rows = randomblob(length(rows))"},
        KeptRowsDamage{"longer", "UPDATE shown_rows SET rows = rows || x'00'"},
        // The texts of another folder's rows under another presentation: never taken.
        KeptRowsDamage{"another_presentation",
                       "UPDATE shown_rows SET presentation = 'another', rows = (SELECT rows FROM shown_rows s "
                       "WHERE s.dir <> shown_rows.dir)"},
        // The whole catalogue kept by the last verification.
        KeptRowsDamage{"catalogue_cut_short", "UPDATE shown_catalogue SET rows = substr(rows, 1, length(rows) / 2)"},
        KeptRowsDamage{"catalogue_noise", "UPDATE shown_catalogue SET rows = randomblob(length(rows))"},
        KeptRowsDamage{"catalogue_longer", "UPDATE shown_catalogue SET rows = rows || x'00'"},
        KeptRowsDamage{"catalogue_of_other_pak_folders",
                       "UPDATE shown_catalogue SET presentation = presentation || '|elsewhere'"}),
    [](const auto& info) { return std::string(info.param.name); });

// A folder whose kept rows change in part: a few changed rows are kept beside the folder's
// rows (no rewrite of the folder), many make the folder's rows again whole; demos changed by
// their full reads are looked up one by one, or the folder is made again when there are many.
// Every build still equals a full one, and the next one reads nothing.
struct PartChange {
    const char* name;
    std::function<void(VerifiedBuild&)> change;
    bool keptBeside; // rows are kept beside the folder's rows afterwards
};

class PartlyChangedFolder : public VerifiedBuild, public ::testing::WithParamInterface<PartChange> {
public:
    using VerifiedBuild::setModified;
    using VerifiedBuild::write;
    CollectionIndex& theIndex() { return *index; }
    QString demosDir() const { return demos; }
};

TEST_P(PartlyChangedFolder, EqualsTheFullBuild)
{
    for (int i = 0; i < 80; ++i)
        write(QStringLiteral("d%1.dm_68").arg(i), laterDemo(i % 2 ? "q3dm17" : "q3dm6", 11 + i % 7));
    settle();
    BuildCounts counts;
    ASSERT_EQ(indexed(counts), full());
    ASSERT_EQ(index->database().queryInt("SELECT count(*) FROM shown_changes"), 0);

    GetParam().change(*this);
    settle();
    const QStringList expected = full();
    EXPECT_EQ(indexed(counts), expected);
    EXPECT_EQ(index->database().queryInt("SELECT count(*) FROM shown_changes") > 0, GetParam().keptBeside);
    EXPECT_EQ(indexed(counts), expected);
    EXPECT_EQ(counts.read, 0) << "nothing changed since";
    EXPECT_EQ(indexed(counts, Trust::Listing), expected);
    // Each row shows the exact time its demo's full read kept (a row kept from before a
    // full read would show none).
    for (const Trust trust : {Trust::Listing, Trust::Verify}) {
        Catalogue list;
        demoindex::BuildIndexedCatalogue(list, demos, {base}, *index, trust);
        for (int i = 0; i < list.size(); ++i) {
            const auto [state, ms] = index->fullRead(list[i].IndexId);
            EXPECT_EQ(list[i].DurationMs, state == demoindex::ReadState::NotRead ? -1 : ms) << list[i].Caption.toStdString();
        }
    }
    // And once more after the index was closed and opened again.
    reopen();
    EXPECT_EQ(indexed(counts, Trust::Listing), expected);
    EXPECT_EQ(indexed(counts), expected);
    EXPECT_EQ(counts.read, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, PartlyChangedFolder,
    ::testing::Values(
        PartChange{"three_touched",
                   [](VerifiedBuild& b) {
                       auto& t = static_cast<PartlyChangedFolder&>(b);
                       for (int i : {3, 40, 79})
                           t.setModified(QStringLiteral("d%1.dm_68").arg(i), 1500000000 + i);
                   },
                   true},
        PartChange{"three_deleted_two_new",
                   [](VerifiedBuild& b) {
                       auto& t = static_cast<PartlyChangedFolder&>(b);
                       for (int i : {0, 41, 79})
                           ASSERT_TRUE(QFile::remove(t.demosDir() + QStringLiteral("/d%1.dm_68").arg(i)));
                       t.write("new one.dm_68", laterDemo("q3dm1", 30));
                       t.write("d41.dm3", oldDemo("q3dm2"));
                   },
                   true},
        PartChange{"deleted_and_written_again_in_place",
                   [](VerifiedBuild& b) {
                       auto& t = static_cast<PartlyChangedFolder&>(b);
                       ASSERT_TRUE(QFile::remove(t.demosDir() + "/d5.dm_68"));
                       t.write("d5.dm_68", laterDemo("q3dm13", 50));
                   },
                   true},
        PartChange{"most_touched",
                   [](VerifiedBuild& b) {
                       auto& t = static_cast<PartlyChangedFolder&>(b);
                       for (int i = 0; i < 60; ++i)
                           t.setModified(QStringLiteral("d%1.dm_68").arg(i), 1500000000 + i);
                   },
                   false},
        PartChange{"a_few_read_whole",
                   [](VerifiedBuild& b) {
                       auto& t = static_cast<PartlyChangedFolder&>(b);
                       demoindex::ReadPendingDemos(t.theIndex(), t.demosDir(), {},
                                                   [](std::int64_t done, std::int64_t) { return done < 5; });
                   },
                   true},
        PartChange{"all_read_whole",
                   [](VerifiedBuild& b) {
                       auto& t = static_cast<PartlyChangedFolder&>(b);
                       demoindex::ReadPendingDemos(t.theIndex(), t.demosDir(), {});
                   },
                   false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(VerifiedBuild, ListingShowsOnlyWhatTheIndexKnows)
{
    write("a.dm3", oldDemo("q3dm1"));
    BuildCounts counts;
    const QStringList before = indexed(counts);
    write("new.dm3", oldDemo("q3dm2"));
    // No file is looked at: the new one waits for the verification.
    EXPECT_EQ(indexed(counts, Trust::Listing), before);
    EXPECT_EQ(indexed(counts), full());
}

// The listing from the catalogue the last verification kept: files deleted since leave it,
// new ones wait, and the exact times full reads found since show in place.
TEST_F(VerifiedBuild, AListingFromTheKeptCatalogueFollowsWhatHappenedSince)
{
    for (int i = 0; i < 6; ++i)
        write(QStringLiteral("d%1.dm_68").arg(i), laterDemo("q3dm17", 11 + 10 * i));
    write("ctf/c.dm3", oldDemo("q3ctf1"));
    pak("pak1.pk3", {{"demos/inpak.dm_68", str(laterDemo("q3dm6", 21))}});
    settle();
    BuildCounts counts;
    ASSERT_EQ(indexed(counts), full());
    ASSERT_EQ(index->database().queryInt("SELECT count(*) FROM shown_catalogue"), 1);

    demoindex::ReadPendingDemos(*index, demos, {base}, [](std::int64_t done, std::int64_t) { return done < 3; });
    ASSERT_GT(index->database().queryInt("SELECT count(*) FROM shown_catalogue_changes WHERE id > 0"), 0);
    ASSERT_TRUE(QFile::remove(demos + "/d4.dm_68"));
    write("new.dm3", oldDemo("q3dm2"));
    const QStringList listed = indexed(counts, Trust::Listing);
    EXPECT_FALSE(listed.join('\n').contains("d4.dm_68"));
    EXPECT_FALSE(listed.join('\n').contains("new"));
    EXPECT_EQ(counts.known, 5 + 1 + 1); // the disk demos left, the one in ctf, the pak's
    Catalogue list;
    demoindex::BuildIndexedCatalogue(list, demos, {base}, *index, Trust::Listing);
    int exact = 0;
    for (int i = 0; i < list.size(); ++i) {
        const auto [state, ms] = index->fullRead(list[i].IndexId);
        EXPECT_EQ(list[i].DurationMs, state == demoindex::ReadState::NotRead ? -1 : ms) << list[i].Caption.toStdString();
        exact += list[i].DurationMs >= 0;
    }
    EXPECT_GE(exact, 2);

    settle();
    EXPECT_EQ(indexed(counts), full());
    EXPECT_EQ(indexed(counts, Trust::Listing), full());
    EXPECT_EQ(index->database().queryInt("SELECT count(*) FROM shown_catalogue_changes"), 0);
}

// A verification over the catalogue the last one kept: when every file is as it was, the
// kept rows; when a few files changed in place, those read again and patched in; anything
// else (a new or deleted file, a changed pak, many changes in one folder) builds the
// folders' rows. Each time the rows equal a full build, each changed file is read once, the
// catalogue kept afterwards decodes whole (with the stamps of every folder) and the next
// verification reads nothing.
struct KeptChange {
    const char* name;
    std::function<void(class VerifiedOverKept&)> change;
    int reads;
    int removed;
};

class VerifiedOverKept : public VerifiedBuild, public ::testing::WithParamInterface<KeptChange> {
public:
    using VerifiedBuild::pak;
    using VerifiedBuild::setModified;
    using VerifiedBuild::str;
    using VerifiedBuild::write;
    QString demosDir() const { return demos; }
    QString baseDir() const { return base; }

    // The kept catalogue decodes whole, and so do the stamps of each of its places and the
    // rows kept beside it.
    void expectWholeCatalogue()
    {
        for (const auto& [id, row] : index->shownCataloguePatches()) {
            const auto rows = demoindex::DecodeShownRows(row);
            ASSERT_TRUE(rows && rows->size() == 1) << "a row kept beside the catalogue decodes";
            EXPECT_EQ(rows->front().stored.id, id);
        }
        sqlite::Statement s = index->database().prepare("SELECT rows, presentation FROM shown_catalogue");
        ASSERT_TRUE(s.step());
        const QByteArray blob = s.blob(0);
        demoindex::ShownCatalogueReader kept;
        ASSERT_TRUE(kept.read(blob, s.blob(1))) << "the kept catalogue decodes whole";
        std::vector<std::optional<platform::FileStamp>> stamps;
        int stamped = 0;
        for (const auto& place : kept.places()) {
            ASSERT_TRUE(demoindex::ShownCatalogueReader::stampsOf(place, stamps));
            for (const auto& stamp : stamps)
                stamped += stamp.has_value();
        }
        EXPECT_GT(stamped, 0);
    }
};

TEST_P(VerifiedOverKept, EqualsTheFullBuild)
{
    for (int f = 0; f < 3; ++f) {
        ASSERT_TRUE(QDir().mkpath(demos + QStringLiteral("/f%1").arg(f)));
        for (int i = 0; i < 40; ++i)
            write(QStringLiteral("f%1/d%2.dm%3").arg(f).arg(i).arg(i % 3 ? "3" : "_68"),
                  i % 3 ? oldDemo(i % 2 ? "q3dm6" : "q3dm17", 3000 + 100 * i) : laterDemo("q3dm7", 11 + i));
    }
    write("top.dm3", oldDemo("q3dm1"));
    write("ctf/old/x.dm3", oldDemo("q3dm9"));
    write("notes.txt", "not a demo");
    pak("pak1.pk3", {{"demos/p1.dm3", str(oldDemo("q3tourney2"))}, {"demos/sub/p2.dm_68", str(laterDemo("q3dm6", 20))}});
    settle();
    BuildCounts counts;
    ASSERT_EQ(indexed(counts), full());
    const int rows = 3 * 40 + 2 + 2;
    ASSERT_EQ(indexed(counts), full());
    ASSERT_EQ(counts.known, rows);
    ASSERT_EQ(counts.read, 0);

    GetParam().change(*this);
    settle();
    const QStringList expected = full();
    EXPECT_EQ(indexed(counts), expected);
    EXPECT_EQ(counts.read, GetParam().reads);
    EXPECT_EQ(counts.removed, GetParam().removed);
    expectWholeCatalogue();
    EXPECT_EQ(index->database().queryInt("SELECT count(*) FROM shown_catalogue_changes"), 0);
    EXPECT_EQ(indexed(counts, Trust::Listing), expected);
    EXPECT_EQ(indexed(counts), expected);
    EXPECT_EQ(counts.read, 0) << "nothing changed since";

    // And once more after the index was closed and opened again, with a build that makes
    // the folders' rows (no kept catalogue).
    reopen();
    EXPECT_EQ(indexed(counts, Trust::Listing), expected);
    EXPECT_EQ(indexed(counts), expected);
    EXPECT_EQ(counts.read, 0);
    index->database().exec("DELETE FROM shown_catalogue");
    EXPECT_EQ(indexed(counts), expected);
    EXPECT_EQ(counts.read, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, VerifiedOverKept,
    ::testing::Values(
        KeptChange{"nothing", [](VerifiedOverKept&) {}, 0, 0},
        KeptChange{"a_file_that_is_no_demo", [](VerifiedOverKept& t) { t.write("f1/readme.txt", "words"); }, 0, 0},
        KeptChange{"one_touched", [](VerifiedOverKept& t) { t.setModified("f1/d7.dm3", 1500000000); }, 1, 0},
        KeptChange{"rewritten_in_place",
                   [](VerifiedOverKept& t) {
                       // Another map and size, and an earlier date: its texts and length change.
                       t.write("f0/d4.dm3", oldDemo("q3dm13", 9000));
                       t.setModified("f0/d4.dm3", 1400000000);
                       t.write("f2/d3.dm_68", laterDemo("q3dm2", 60));
                   },
                   2, 0},
        KeptChange{"touched_in_every_folder",
                   [](VerifiedOverKept& t) {
                       for (const char* rel : {"top.dm3", "ctf/old/x.dm3", "f0/d0.dm_68", "f1/d1.dm3", "f2/d38.dm3"})
                           t.setModified(rel, 1500000000);
                   },
                   5, 0},
        KeptChange{"replaced_by_a_copy_under_the_same_name",
                   [](VerifiedOverKept& t) {
                       t.write("f1/copy.tmp", oldDemo("q3dm4"));
                       ASSERT_EQ(::rename(QFile::encodeName(t.demosDir() + "/f1/copy.tmp").constData(),
                                          QFile::encodeName(t.demosDir() + "/f1/d8.dm3").constData()),
                                 0);
                   },
                   1, 0},
        KeptChange{"many_touched_in_one_folder",
                   [](VerifiedOverKept& t) {
                       for (int i = 0; i < 30; ++i)
                           t.setModified(QStringLiteral("f2/d%1.dm%2").arg(i).arg(i % 3 ? "3" : "_68"), 1500000000 + i);
                   },
                   30, 0},
        KeptChange{"a_new_file",
                   [](VerifiedOverKept& t) {
                       t.setModified("f0/d5.dm3", 1500000000);
                       t.write("f1/d7 again.dm3", oldDemo("q3dm7"));
                   },
                   2, 0},
        KeptChange{"a_new_folder",
                   [](VerifiedOverKept& t) {
                       ASSERT_TRUE(QDir().mkpath(t.demosDir() + "/new"));
                       t.write("new/n.dm3", oldDemo("q3dm3"));
                   },
                   1, 0},
        KeptChange{"a_deleted_file",
                   [](VerifiedOverKept& t) {
                       t.setModified("f0/d5.dm3", 1500000000);
                       ASSERT_TRUE(QFile::remove(t.demosDir() + "/f2/d10.dm3"));
                   },
                   1, 1},
        KeptChange{"a_deleted_folder",
                   [](VerifiedOverKept& t) { ASSERT_TRUE(QDir(t.demosDir() + "/ctf").removeRecursively()); }, 0, 1},
        KeptChange{"a_pak_changed",
                   [](VerifiedOverKept& t) {
                       t.setModified("f1/d2.dm3", 1500000000);
                       t.pak("pak1.pk3", {{"demos/p1.dm3", t.str(oldDemo("q3tourney2"))},
                                          {"demos/sub/p2.dm_68", t.str(laterDemo("q3dm6", 20))},
                                          {"demos/p3.dm3", t.str(oldDemo("q3dm11"))}});
                   },
                   1 + 3, 0},
        KeptChange{"a_new_pak",
                   [](VerifiedOverKept& t) { t.pak("pak2.pk3", {{"demos/q.dm3", t.str(oldDemo("q3dm12"))}}); }, 1, 0},
        KeptChange{"a_pak_deleted",
                   [](VerifiedOverKept& t) { ASSERT_TRUE(QFile::remove(t.baseDir() + "/pak1.pk3")); }, 0, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// Files changed in place over several verifications: their rows are kept beside the kept
// catalogue until there are more than it keeps (a sixteenth of a small one, at least 16),
// then it is written whole with them. Every build equals a full one and reads each changed
// file once.
TEST_F(VerifiedOverKept, RowsReadAgainOverSeveralVerifications)
{
    for (int f = 0; f < 3; ++f) {
        ASSERT_TRUE(QDir().mkpath(demos + QStringLiteral("/f%1").arg(f)));
        for (int i = 0; i < 20; ++i)
            write(QStringLiteral("f%1/d%2.dm3").arg(f).arg(i), oldDemo(i % 2 ? "q3dm6" : "q3dm17", 3000 + 100 * i));
    }
    settle();
    BuildCounts counts;
    ASSERT_EQ(indexed(counts), full());
    const std::int64_t beside[] = {6, 12, 0, 6, 12}; // past 16, written whole
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        for (int j = 0; j < 6; ++j)
            setModified(QStringLiteral("f%1/d%2.dm3").arg(j % 3).arg((round * 6 + j) % 20), 1500000000 + round);
        settle();
        const QStringList expected = full();
        EXPECT_EQ(indexed(counts), expected);
        EXPECT_EQ(counts.read, 6);
        EXPECT_EQ(index->database().queryInt("SELECT count(*) FROM shown_catalogue_patches"), beside[round]);
        EXPECT_EQ(index->database().queryInt("SELECT count(*) FROM shown_catalogue_changes"), 0);
        expectWholeCatalogue();
        EXPECT_EQ(indexed(counts, Trust::Listing), expected);
        EXPECT_EQ(counts.known, 60);
    }
    reopen();
    EXPECT_EQ(indexed(counts, Trust::Listing), full());
    EXPECT_EQ(indexed(counts), full());
    EXPECT_EQ(counts.read, 0);
}

// A file read again within the file system's time step keeps no stamp in the kept catalogue:
// the next verification reads it once more and sees a second change in the same step.
TEST_F(VerifiedBuild, AFileReadAgainWithinTheTimeStepIsReadOnceMore)
{
    for (int i = 0; i < 20; ++i)
        write(QStringLiteral("d%1.dm3").arg(i), oldDemo("q3dm6"));
    settle();
    BuildCounts counts;
    ASSERT_EQ(indexed(counts), full());
    ASSERT_EQ(indexed(counts), full());
    write("d3.dm3", oldDemo("q3dm1"));
    setModified("d3.dm3", 1600000000);
    EXPECT_EQ(indexed(counts), full()); // no settling: the new stamp is too young to trust
    EXPECT_EQ(counts.read, 1);
    write("d3.dm3", oldDemo("q3dm2"));
    setModified("d3.dm3", 1600000000);
    const QStringList now = full();
    EXPECT_TRUE(now.join('\n').contains("q3dm2"));
    EXPECT_EQ(indexed(counts), now);
    EXPECT_EQ(counts.read, 1);
    settle();
    EXPECT_EQ(indexed(counts), now);
}

TEST_F(VerifiedBuild, AVanishedDemosFolderKeepsItsDemos)
{
    // An unmounted disk: the build lists nothing there, and the index keeps what it knows.
    write("a.dm3", oldDemo("q3dm1"));
    settle();
    BuildCounts counts;
    indexed(counts);
    ASSERT_TRUE(QDir().rename(demos, demos + ".away"));
    indexed(counts);
    EXPECT_EQ(counts.removed, 0);
    ASSERT_TRUE(QDir().rename(demos + ".away", demos));
    EXPECT_EQ(indexed(counts), full());
    EXPECT_EQ(counts.known, 1);
    EXPECT_EQ(counts.read, 0);
}

TEST_F(VerifiedBuild, FullReadsAreKeptOnceEvenForDemosThatCannotBeRead)
{
    write("good.dm_68", laterDemo("q3dm17", 101));
    QByteArray cut = laterDemo("q3dm17", 101);
    cut.truncate(cut.size() / 2);
    write("cut.dm_68", cut);
    write("noise.dm_68", QByteArray(3000, '\x55'));
    ASSERT_TRUE(testsupport::makeFifo(demos + "/fifo.dm_68"));
    pak("pak1.pk3", {{"demos/inpak.dm_68", str(laterDemo("q3dm6", 21))}});
    settle();
    BuildCounts counts;
    indexed(counts);

    testsupport::FifoGuard guard({demos + "/fifo.dm_68"});
    demoindex::FullReadCounts reads = demoindex::ReadPendingDemos(*index, demos, {base});
    EXPECT_EQ(reads.read, 2);
    EXPECT_EQ(reads.partial, 1);
    EXPECT_EQ(reads.unreadable, 2); // the noise and the FIFO
    EXPECT_FALSE(guard.released()) << "the FIFO was never opened";

    // Marked once: nothing is read again while the files stay as they are.
    reads = demoindex::ReadPendingDemos(*index, demos, {base});
    EXPECT_EQ(reads.read + reads.partial + reads.unreadable + reads.changed, 0);

    Catalogue list;
    demoindex::BuildIndexedCatalogue(list, demos, {base}, *index, Trust::Verify);
    std::map<QString, std::int64_t> durations;
    for (int i = 0; i < list.size(); ++i)
        durations[list[i].Caption] = list[i].DurationMs;
    EXPECT_EQ(durations["good.dm_68"], 5000);
    EXPECT_EQ(durations["inpak.dm_68"], 1000);
    EXPECT_GT(durations["cut.dm_68"], 0);
    EXPECT_LT(durations["cut.dm_68"], 5000);
    EXPECT_EQ(durations["noise.dm_68"], -1);

    // A changed file is read again.
    write("cut.dm_68", laterDemo("q3dm17", 11));
    settle();
    indexed(counts);
    reads = demoindex::ReadPendingDemos(*index, demos, {base});
    EXPECT_EQ(reads.read, 1);
}

TEST_F(VerifiedBuild, AStopHalfwayKeepsWhatWasRead)
{
    for (int i = 0; i < 6; ++i)
        write(QStringLiteral("d%1.dm_68").arg(i), laterDemo("q3dm17", 11 + i));
    settle();
    BuildCounts counts;
    indexed(counts);
    const demoindex::FullReadCounts reads =
        demoindex::ReadPendingDemos(*index, demos, {base}, [](std::int64_t done, std::int64_t) { return done < 2; });
    EXPECT_EQ(reads.read, 2);
    index.reset();

    QString message;
    index = CollectionIndex::open(tmp.filePath(QStringLiteral("index.sqlite")), message);
    EXPECT_EQ(index->pendingReads(QFile::encodeName(demos), {}).size(), 4u);
}

// A verification stopped part way (a window closed during it) at different points of the
// walk: the index stays consistent and loses nothing (only the folders it listed whole drop
// their vanished demos; no folder it did not reach is dropped, no kept order cut short), so the next verification reads each changed file once over
// both runs and equals a full build; after it nothing is read again.
struct StopPoint {
    const char* name;
    int checksBeforeStop; // stopRequested answers false this many times, then true
};

class StoppedVerification : public VerifiedBuild, public ::testing::WithParamInterface<StopPoint> {};

TEST_P(StoppedVerification, LeavesTheIndexRightForTheNextOne)
{
    for (int f = 0; f < 4; ++f)
        ASSERT_TRUE(QDir().mkpath(demos + QStringLiteral("/ctf/f%1").arg(f)));
    for (int f = 0; f < 4; ++f)
        for (int i = 0; i < 30; ++i)
            write(QStringLiteral("ctf/f%1/d%2.dm3").arg(f).arg(i), oldDemo(f % 2 ? "q3dm6" : "q3dm17"));
    pak("pak1.pk3", {{"demos/p1.dm3", str(oldDemo("q3tourney2"))}});
    settle();
    BuildCounts counts;
    ASSERT_EQ(indexed(counts), full());

    // Per folder: two touched, one deleted, one new; the pak rewritten with a second member.
    for (int f = 0; f < 4; ++f) {
        setModified(QStringLiteral("ctf/f%1/d3.dm3").arg(f), 1500000000 + f);
        setModified(QStringLiteral("ctf/f%1/d17.dm3").arg(f), 1500000100 + f);
        ASSERT_TRUE(QFile::remove(demos + QStringLiteral("/ctf/f%1/d9.dm3").arg(f)));
        write(QStringLiteral("ctf/f%1/new.dm3").arg(f), oldDemo("q3dm1"));
    }
    pak("pak1.pk3", {{"demos/p1.dm3", str(oldDemo("q3tourney2"))}, {"demos/p2.dm3", str(oldDemo("q3dm7"))}});
    const int changedReads = 4 * 3 + 2, deleted = 4;
    settle();
    const QStringList expected = full();

    int asked = 0;
    const int stopAfter = GetParam().checksBeforeStop;
    Catalogue part;
    BuildCounts stopped;
    QString failure;
    ASSERT_TRUE(demoindex::BuildIndexedCatalogue(part, demos, {base}, *index, Trust::Verify, &stopped, &failure,
                                                 [&] { return asked++ >= stopAfter; }));
    EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
    const bool wholeWalk = stopAfter > 1000;
    EXPECT_EQ(stopped.stopped, !wholeWalk);
    if (wholeWalk) {
        EXPECT_EQ(rowsOf(part, demos), expected);
    } else {
        EXPECT_LT(part.size(), expected.size() - 1) << "the walk ended early";
    }

    // The next start: the listing from the index, then the verification.
    index.reset();
    QString message;
    index = CollectionIndex::open(tmp.filePath(QStringLiteral("index.sqlite")), message);
    BuildCounts next;
    indexed(next, Trust::Listing);
    EXPECT_EQ(indexed(next), expected);
    EXPECT_EQ(stopped.read + next.read, changedReads) << "each changed file read once over both runs";
    EXPECT_EQ(stopped.removed + next.removed, deleted);
    EXPECT_EQ(indexed(next, Trust::Listing), expected);
    EXPECT_EQ(indexed(next), expected);
    EXPECT_EQ(next.read, 0);
}

INSTANTIATE_TEST_SUITE_P(Points, StoppedVerification,
                         ::testing::Values(StopPoint{"before_the_first_entry", 0},
                                           StopPoint{"in_the_first_folder", 12},
                                           StopPoint{"between_folders", 70},
                                           StopPoint{"in_the_last_folder", 120},
                                           StopPoint{"never", 1000000}),
                         [](const auto& info) { return std::string(info.param.name); });

// The window's verification on its worker, stopped while it runs (the window closes): the
// result of a stopped run is never delivered, and the next run delivers the full build.
TEST_F(VerifiedBuild, ABackgroundVerificationStoppedWhileItRunsDeliversNothing)
{
    // Enough new files that the run is still reading when the stop comes.
    for (int f = 0; f < 10; ++f)
        ASSERT_TRUE(QDir().mkpath(demos + QStringLiteral("/ctf/f%1").arg(f)));
    for (int f = 0; f < 10; ++f)
        for (int i = 0; i < 200; ++i)
            write(QStringLiteral("ctf/f%1/d%2.dm3").arg(f).arg(i), oldDemo("q3dm6", 2000));
    settle();
    const QStringList expected = full();

    std::atomic<int> delivered{0};
    std::shared_ptr<demoindex::Verified> result;
    {
        demoindex::BackgroundVerify verify(*index);
        ASSERT_TRUE(verify.start(demos, {base}, [&](std::shared_ptr<demoindex::Verified> r) {
            result = std::move(r);
            ++delivered;
        }));
    } // the window closes: the destructor stops the run and waits for it
    if (delivered) { // only when the run was over before the stop came (a very slow start)
        EXPECT_EQ(rowsOf(result->catalogue, demos), expected);
    }

    demoindex::BackgroundVerify verify(*index);
    ASSERT_TRUE(verify.start(demos, {base}, [&](std::shared_ptr<demoindex::Verified> r) {
        result = std::move(r);
        ++delivered;
    }));
    verify.wait();
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->counts.stopped);
    EXPECT_EQ(rowsOf(result->catalogue, demos), expected);
    BuildCounts counts;
    EXPECT_EQ(indexed(counts), expected);
    EXPECT_EQ(counts.read, 0);
}

// The reads a window runs in the background: reader threads for the disk demos, the pak
// members on the owner's thread. Stopped after a few, the next run reads only the rest, and
// together they keep what one ReadPendingDemos keeps.
TEST_F(VerifiedBuild, BackgroundReadsStoppedHalfwayGoOnWhereTheyStopped)
{
    for (int i = 0; i < 8; ++i)
        write(QStringLiteral("d%1.dm_68").arg(i), laterDemo("q3dm17", 11 + 10 * i));
    write("noise.dm_68", QByteArray(3000, '\x55'));
    pak("pak1.pk3", {{"demos/inpak.dm_68", str(laterDemo("q3dm6", 21))}, {"demos/two.dm_68", str(laterDemo("q3dm6", 31))}});
    settle();
    BuildCounts counts;
    indexed(counts);

    std::int64_t firstRun = 0;
    {
        demoindex::BackgroundReads reads(*index, demos, {base}, 2);
        EXPECT_EQ(reads.total(), 11);
        while (reads.done() < 3)
            reads.keep(0); // one result at a time
        EXPECT_EQ(reads.done(), 3);
        reads.finish(); // what the readers found meanwhile is kept too
        firstRun = reads.done();
        EXPECT_TRUE(reads.finished());
    }
    ASSERT_LT(firstRun, 11) << "the pak members come after every disk demo";
    index.reset();
    QString message;
    index = CollectionIndex::open(tmp.filePath(QStringLiteral("index.sqlite")), message);

    std::map<std::int64_t, std::int64_t> keptTimes; // id -> exact time, as the runs report them
    {
        demoindex::BackgroundReads reads(*index, demos, {base}, 2);
        EXPECT_EQ(reads.total(), 11 - firstRun) << "nothing read in the first run is read again";
        while (!reads.finished())
            for (const auto& k : reads.keep(1000))
                keptTimes[k.id] = k.durationMs;
        EXPECT_EQ(reads.counts().read + reads.counts().unreadable, 11 - firstRun);
        EXPECT_EQ(reads.counts().changed, 0);
    }
    EXPECT_EQ(index->pendingReads(QFile::encodeName(demos), {QFile::encodeName(base)}).size(), 0u);

    Catalogue list;
    demoindex::BuildIndexedCatalogue(list, demos, {base}, *index, Trust::Verify);
    std::map<QString, std::int64_t> durations;
    for (int i = 0; i < list.size(); ++i) {
        durations[list[i].Caption] = list[i].DurationMs;
        if (keptTimes.count(list[i].IndexId))
            EXPECT_EQ(keptTimes[list[i].IndexId], list[i].DurationMs) << list[i].Caption.toStdString();
    }
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(durations[QStringLiteral("d%1.dm_68").arg(i)], 500 * (1 + i)) << i;
    EXPECT_EQ(durations["inpak.dm_68"], 1000);
    EXPECT_EQ(durations["two.dm_68"], 1500);
    EXPECT_EQ(durations["noise.dm_68"], -1);
}

} // namespace
