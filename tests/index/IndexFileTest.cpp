// The index file: whatever lies at its path, opening never fails; a damaged or foreign
// database is moved aside whole and a new index is made, anything that is no file is left
// alone and the run keeps a temporary index; the schema's version.
#include "index/CollectionIndex.h"
#include "index/Sqlite.h"
#include "support/SpecialFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

namespace {

using demoindex::CollectionIndex;

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A written index with enough demos to fill many pages, closed (so its journal is merged in).
void makeIndex(const QString& path, int demos)
{
    QString message;
    auto index = CollectionIndex::open(path, message);
    ASSERT_TRUE(message.isEmpty()) << message.toStdString();
    demoindex::Stamp stamp;
    stamp.size = 1000;
    stamp.regular = true;
    for (int i = 0; i < demos; ++i)
        index->putDiskDemo("/demos", "demo" + QByteArray::number(i) + ".dm3", stamp, true, 1000, 0,
                           QByteArray(400, char('a' + i % 26)), false);
    index->flush();
}

// The index works: a row written and read back.
void expectUsable(CollectionIndex& index)
{
    demoindex::Stamp stamp;
    stamp.size = 7;
    stamp.inode = 42;
    stamp.regular = true;
    const std::int64_t id = index.putDiskDemo("/d", "x.dm3", stamp, true, 7, 1234, "\\mapname\\q3dm1\\", false);
    index.flush();
    const auto stored = index.demosIn("/d");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].id, id);
    EXPECT_EQ(stored[0].stamp, stamp);
    EXPECT_EQ(stored[0].info, QByteArray("\\mapname\\q3dm1\\"));
}

struct Case {
    const char* name;
    std::function<void(const QString& path)> prepare;
    bool movedAside;   // the file at the path now lies at path.broken-1, byte for byte
    bool temporary;    // the run keeps a temporary index; the path is left as it was
    std::function<void()> after = {};
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class IndexFiles : public ::testing::TestWithParam<Case> {};

TEST_P(IndexFiles, OpeningNeverFails)
{
    const Case& c = GetParam();
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("index.sqlite"));
    c.prepare(path);
    const QFileInfo before(path);
    const QByteArray bytes = before.isFile() ? readAll(path) : QByteArray();

    QString message;
    auto index = CollectionIndex::open(path, message);
    ASSERT_TRUE(index);
    expectUsable(*index);
    EXPECT_EQ(index->isTemporary(), c.temporary);
    EXPECT_EQ(message.isEmpty(), !c.movedAside && !c.temporary) << message.toStdString();
    if (c.movedAside) {
        EXPECT_TRUE(message.contains(QStringLiteral("index.sqlite.broken-1"))) << message.toStdString();
        EXPECT_EQ(readAll(path + QStringLiteral(".broken-1")), bytes);
        EXPECT_EQ(index->path(), path);
    } else {
        EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".broken-1")));
    }
    if (c.temporary && before.exists()) {
        // Left exactly as it was.
        const QFileInfo after(path);
        EXPECT_EQ(after.isDir(), before.isDir());
        if (before.isFile()) {
            EXPECT_EQ(readAll(path), bytes);
        }
    }
    index.reset();
    if (c.after)
        c.after();
    if (!c.temporary) {
        // The next start opens the new index as it is.
        auto again = CollectionIndex::open(path, message);
        EXPECT_TRUE(message.isEmpty()) << message.toStdString();
        EXPECT_EQ(again->demosIn("/d").size(), 1u);
    }
}

// Holds an exclusive lock on the index at path, as another program's connection can.
struct Locker {
    sqlite::Database db;
};
std::unique_ptr<Locker> locker;

INSTANTIATE_TEST_SUITE_P(
    Cases, IndexFiles,
    ::testing::Values(
        Case{"missing", [](const QString&) {}, false, false},
        Case{"empty file", [](const QString& p) { writeAll(p, QByteArray()); }, false, false},
        Case{"an index as written", [](const QString& p) { makeIndex(p, 10); }, false, false},
        Case{"garbage bytes",
             [](const QString& p) {
                 QByteArray b(8192, '\0');
                 for (qsizetype i = 0; i < b.size(); ++i)
                     b[i] = char((i * 131 + 7) & 0xFF);
                 writeAll(p, b);
             },
             true, false},
        Case{"truncated",
             [](const QString& p) {
                 makeIndex(p, 3000);
                 QFile f(p);
                 ASSERT_GT(f.size(), 400000);
                 ASSERT_TRUE(f.resize(f.size() / 2));
             },
             true, false},
        // A run that did not close the index (its log left behind) and a damaged page: the
        // check of every page at the next open finds it.
        Case{"a damaged page after an unclean stop",
             [](const QString& p) {
                 makeIndex(p, 3000);
                 QFile f(p);
                 ASSERT_TRUE(f.open(QIODevice::ReadWrite));
                 ASSERT_TRUE(f.seek(f.size() / 2 / 4096 * 4096));
                 f.write(QByteArray(4096, '\xAB'));
                 f.close();
                 writeAll(p + "-wal", QByteArray(5000, 'y'));
             },
             true, false},
        Case{"garbage with a leftover journal",
             [](const QString& p) {
                 writeAll(p, QByteArray(5000, 'x'));
                 writeAll(p + "-wal", QByteArray(5000, 'y'));
             },
             true, false},
        Case{"another program's database",
             [](const QString& p) {
                 sqlite::Database db = sqlite::Database::open(p);
                 db.exec("CREATE TABLE notes(text TEXT); INSERT INTO notes VALUES ('mine')");
             },
             true, false},
        Case{"written by a newer version",
             [](const QString& p) {
                 makeIndex(p, 1);
                 sqlite::Database db = sqlite::Database::open(p);
                 db.exec("PRAGMA user_version = 99");
             },
             true, false},
        Case{"a directory", [](const QString& p) { ASSERT_TRUE(QDir().mkdir(p)); }, false, true},
        Case{"a FIFO", [](const QString& p) { ASSERT_TRUE(testsupport::makeFifo(p)); }, false, true},
        Case{"locked by another connection",
             [](const QString& p) {
                 makeIndex(p, 1);
                 locker = std::make_unique<Locker>(Locker{sqlite::Database::open(p)});
                 locker->db.exec("PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE; "
                                 "UPDATE demos SET row_size = row_size");
             },
             false, true,
             [] {
                 // The other connection's work is untouched.
                 EXPECT_EQ(locker->db.queryInt("SELECT count(*) FROM demos"), 1);
                 locker->db.exec("COMMIT");
                 locker.reset();
             }}),
    [](const auto& info) {
        std::string n = info.param.name;
        for (char& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return n;
    });

TEST(IndexSchema, ANewIndexHasTheNewestVersionAndWriteAheadLogging)
{
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("index.sqlite"));
    makeIndex(path, 1);
    sqlite::Database db = sqlite::Database::open(path);
    EXPECT_EQ(db.queryInt("PRAGMA user_version"), CollectionIndex::SchemaVersion);
    EXPECT_EQ(db.queryText("PRAGMA journal_mode"), QStringLiteral("wal"));
    // Full-text search over each demo's server, players and chat is there.
    EXPECT_EQ(db.queryInt("SELECT count(*) FROM sqlite_schema WHERE name = 'demo_text'"), 1);
}

TEST(IndexSchema, ContentAndItsSearchFollowTheDemo)
{
    // A demo's players and chat lines go with it, and so does its full-text document.
    auto index = CollectionIndex::openTemporary();
    demoindex::Stamp stamp;
    stamp.regular = true;
    const std::int64_t id = index->putDiskDemo("/d", "x.dm3", stamp, true, 1, 0, "\\", false);
    demoindex::DemoContent c;
    c.state = demoindex::ReadState::Read;
    c.durationMs = 1234;
    c.serverName = "^4Blue ^7Server";
    c.players = {{0, "^1Anarki", 1, 5}};
    c.chat = {{100, false, "^1Anarki", "^2nice ^3rocket"}};
    index->putContent(id, c, true);
    index->flush();
    sqlite::Database& db = index->database();
    sqlite::Statement search = db.prepare("SELECT rowid FROM demo_text WHERE demo_text MATCH ?1");
    // The words without colour codes, by column.
    for (const char* query : {"chat: rocket", "players: anarki", "server: \"blue server\""}) {
        search.reset();
        search.bindText(1, QString::fromLatin1(query));
        ASSERT_TRUE(search.step()) << query;
        EXPECT_EQ(search.int64(0), id) << query;
    }
    search.reset();
    const auto back = index->content(id);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->durationMs, 1234);
    ASSERT_EQ(back->chat.size(), 1u);
    EXPECT_EQ(back->chat[0].text, QByteArray("^2nice ^3rocket"));
    EXPECT_EQ(back->players[0].name, QByteArray("^1Anarki"));

    index->removeDemo(id);
    index->flush();
    EXPECT_EQ(db.queryInt("SELECT count(*) FROM chat"), 0);
    EXPECT_EQ(db.queryInt("SELECT count(*) FROM players"), 0);
    search.reset();
    search.bindText(1, QStringLiteral("chat: rocket"));
    EXPECT_FALSE(search.step());
}

// The full-text documents of a group of writes are written when the group ends (or a batch
// fills): a demo removed, forgotten or read again within the group leaves exactly the
// documents of the demos still kept with their full reads, across batches too.
TEST(IndexSchema, SearchDocumentsFollowChangesWithinAGroup)
{
    auto index = CollectionIndex::openTemporary();
    demoindex::Stamp stamp;
    stamp.regular = true;
    const auto demo = [&](const char* name) { return index->putDiskDemo("/d", name, stamp, true, 1, 0, "\\", false); };
    const auto read = [&](std::int64_t id, const char* word, int lines = 1) {
        demoindex::DemoContent c;
        c.state = demoindex::ReadState::Read;
        c.durationMs = 1000;
        for (int i = 0; i < lines; ++i)
            c.chat.push_back({i, false, "A", QByteArray(word) + " filler text of a long chat line " + QByteArray::number(i)});
        index->putContent(id, c, true);
    };
    const std::int64_t kept = demo("kept.dm3"), removed = demo("removed.dm3"), forgotten = demo("forgotten.dm3"),
                       twice = demo("twice.dm3");
    read(kept, "alpha");
    read(removed, "bravo");
    read(forgotten, "charlie");
    read(twice, "delta");
    // Enough text to write a batch in the middle of the group.
    for (int i = 0; i < 40; ++i)
        read(demo(QByteArray("bulk" + QByteArray::number(i) + ".dm3").constData()), "echo", 200);
    read(twice, "foxtrot");
    index->removeDemo(removed);
    index->putDiskDemo("/d", "forgotten.dm3", stamp, true, 2, 0, "\\", false); // changed: its read forgotten
    index->flush();

    sqlite::Database& db = index->database();
    const auto found = [&](const char* word) {
        sqlite::Statement q = db.prepare("SELECT group_concat(rowid) FROM demo_text WHERE demo_text MATCH ?1");
        q.bindText(1, QString::fromLatin1(word));
        return q.step() && !q.isNull(0) ? q.text(0) : QString();
    };
    EXPECT_EQ(found("alpha"), QString::number(kept));
    EXPECT_EQ(found("bravo"), QString());
    EXPECT_EQ(found("charlie"), QString());
    EXPECT_EQ(found("delta"), QString());
    EXPECT_EQ(found("foxtrot"), QString::number(twice));
    EXPECT_EQ(db.queryInt("SELECT count(*) FROM demo_text WHERE demo_text MATCH 'echo'"), 40);
    EXPECT_EQ(db.queryInt("SELECT count(*) FROM demo_text"), 42);
}

} // namespace
