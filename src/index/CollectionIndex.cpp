#include "index/CollectionIndex.h"

#include "index/SearchTables.h"
#include "platform/NativeNames.h"

#include "catalogue/CatalogueBuilder.h"
#include "catalogue/PakDemos.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <map>
#include <cstring>
#include <iterator>

#include <fcntl.h>
#include <unistd.h>

namespace demoindex {

namespace {

// PRAGMA application_id of an index ("RcIx"): a database without it that holds tables is
// some other program's, never taken for ours.
constexpr std::int64_t ApplicationId = 0x52634978;

// How long a statement waits for another connection's lock.
constexpr int BusyTimeoutMs = 2000;

// The full-text documents gathered before they are written together: about this many bytes
// of text.
constexpr qsizetype TextBatchBytes = 256 * 1024;

// Chat lines written by one statement.
constexpr int ChatBlock = 16;

// A group of writes is committed after this many changes or this long.
constexpr int GroupWrites = 500;
constexpr std::int64_t GroupNs = 1000000000;

// Waiting chat lines kept in memory at most (about 100 bytes each).
constexpr std::size_t StagedLines = 200000;

// The schema of version 1. Names and paths are BLOBs (their exact bytes); texts from demos
// are TEXT (their Latin-1 characters as UTF-8), so full-text search sees words. A demo's
// players and chat lines are kept together, ordered by the demo (WITHOUT ROWID tables keyed
// by the demo and the line), so writing and reading them is one b-tree each. demo_text
// holds one full-text document per demo (rowid: the demo's id): its server name, its
// players' names and all its chat lines, without colour codes, one line each.
constexpr const char* SchemaVersion1 = R"sql(
CREATE TABLE paks (
  id INTEGER PRIMARY KEY,
  folder BLOB NOT NULL,
  name BLOB NOT NULL,
  size INTEGER NOT NULL, mtime_ns INTEGER NOT NULL, ctime_ns INTEGER NOT NULL,
  inode INTEGER NOT NULL, device INTEGER NOT NULL, kind INTEGER NOT NULL,
  settled INTEGER NOT NULL,
  UNIQUE (folder, name)
);
CREATE TABLE demos (
  id INTEGER PRIMARY KEY,
  pak_id INTEGER REFERENCES paks(id) ON DELETE CASCADE,
  dir BLOB,
  name BLOB NOT NULL,
  ordinal INTEGER,
  size INTEGER, mtime_ns INTEGER, ctime_ns INTEGER, inode INTEGER, device INTEGER, kind INTEGER,
  settled INTEGER NOT NULL DEFAULT 0,
  row_size INTEGER NOT NULL,
  row_time INTEGER NOT NULL,
  info BLOB NOT NULL,
  state INTEGER NOT NULL DEFAULT 0,
  duration_ms INTEGER,
  server_name TEXT,
  content_hash INTEGER,
  content_settled INTEGER NOT NULL DEFAULT 0
);
CREATE UNIQUE INDEX demos_disk ON demos(dir, name) WHERE pak_id IS NULL;
CREATE UNIQUE INDEX demos_member ON demos(pak_id, ordinal) WHERE pak_id IS NOT NULL;
CREATE INDEX demos_hash ON demos(content_hash);
CREATE TABLE players (
  demo_id INTEGER NOT NULL REFERENCES demos(id) ON DELETE CASCADE,
  entry INTEGER NOT NULL,
  slot INTEGER NOT NULL,
  name TEXT NOT NULL,
  plain_name TEXT NOT NULL,
  team INTEGER,
  score INTEGER,
  PRIMARY KEY (demo_id, entry)
) WITHOUT ROWID;
CREATE INDEX players_plain_name ON players(plain_name COLLATE NOCASE);
CREATE TABLE chat (
  demo_id INTEGER NOT NULL REFERENCES demos(id) ON DELETE CASCADE,
  line INTEGER NOT NULL,
  game_ms INTEGER NOT NULL,
  team_only INTEGER NOT NULL,
  speaker TEXT NOT NULL,
  text TEXT NOT NULL,
  PRIMARY KEY (demo_id, line)
) WITHOUT ROWID;
CREATE VIRTUAL TABLE demo_text USING fts5(server, players, chat);
CREATE TRIGGER demo_removed AFTER DELETE ON demos BEGIN
  DELETE FROM demo_text WHERE rowid = old.id;
END;
PRAGMA application_id = 1382238584;
PRAGMA user_version = 1;
)sql";
static_assert(ApplicationId == 1382238584);

// Version 2: each folder's rows as shown, kept whole (index/ShownRows.h), so the catalogue
// is taken from one blob per folder instead of rows made again from their server
// information. A copy of the folder's demos: any change of one of them drops it.
constexpr const char* SchemaVersion2 = R"sql(
CREATE TABLE shown_rows (
  dir BLOB PRIMARY KEY,
  presentation BLOB NOT NULL,
  rows BLOB NOT NULL
) WITHOUT ROWID;
CREATE TRIGGER shown_rows_insert AFTER INSERT ON demos WHEN new.dir IS NOT NULL BEGIN
  DELETE FROM shown_rows WHERE dir = new.dir;
END;
CREATE TRIGGER shown_rows_update AFTER UPDATE ON demos WHEN old.dir IS NOT NULL BEGIN
  DELETE FROM shown_rows WHERE dir = old.dir;
END;
CREATE TRIGGER shown_rows_delete AFTER DELETE ON demos WHEN old.dir IS NOT NULL BEGIN
  DELETE FROM shown_rows WHERE dir = old.dir;
END;
PRAGMA user_version = 2;
)sql";

// Version 3: a change of one demo no longer drops its folder's kept rows. The triggers mark
// the demo's row as changed beside the blob (shown_changes: row NULL, "take it from demos"),
// and a build writes the row it made there (an encoded row, or an empty one for a demo that
// is gone), so a folder where a few demos changed writes those rows, not its whole blob
// again. Marks are only kept for folders with a blob: a folder without one is made whole.
// (An upsert, not INSERT OR REPLACE: the statement that fires a trigger decides its
// conflict handling.) shown_rows becomes a rowid table with an index on dir: in a WITHOUT
// ROWID table the blob is part of the key, and every step of a look-up by dir copied the
// whole blob from its overflow pages to compare it (measured: half the time of a change).
constexpr const char* SchemaVersion3 = R"sql(
DROP TRIGGER shown_rows_insert;
DROP TRIGGER shown_rows_update;
DROP TRIGGER shown_rows_delete;
DROP TABLE shown_rows;
CREATE TABLE shown_rows (
  id INTEGER PRIMARY KEY,
  dir BLOB NOT NULL UNIQUE,
  presentation BLOB NOT NULL,
  rows BLOB NOT NULL
);
CREATE TABLE shown_changes (
  dir BLOB NOT NULL,
  name BLOB NOT NULL,
  row BLOB,
  PRIMARY KEY (dir, name)
) WITHOUT ROWID;
CREATE TRIGGER shown_changes_insert AFTER INSERT ON demos
WHEN new.dir IS NOT NULL AND EXISTS (SELECT 1 FROM shown_rows WHERE dir = new.dir) BEGIN
  INSERT INTO shown_changes(dir, name, row) VALUES (new.dir, new.name, NULL)
  ON CONFLICT(dir, name) DO UPDATE SET row = NULL;
END;
CREATE TRIGGER shown_changes_update AFTER UPDATE ON demos
WHEN old.dir IS NOT NULL AND EXISTS (SELECT 1 FROM shown_rows WHERE dir = old.dir) BEGIN
  INSERT INTO shown_changes(dir, name, row) VALUES (old.dir, old.name, NULL)
  ON CONFLICT(dir, name) DO UPDATE SET row = NULL;
END;
CREATE TRIGGER shown_changes_delete AFTER DELETE ON demos
WHEN old.dir IS NOT NULL AND EXISTS (SELECT 1 FROM shown_rows WHERE dir = old.dir) BEGIN
  INSERT INTO shown_changes(dir, name, row) VALUES (old.dir, old.name, NULL)
  ON CONFLICT(dir, name) DO UPDATE SET row = NULL;
END;
CREATE TABLE shown_order (
  root BLOB PRIMARY KEY,
  ids BLOB NOT NULL
) WITHOUT ROWID;
PRAGMA user_version = 3;
)sql";

// The whole catalogue last verified, in its order (index/ShownRows.h, ShownCatalogue): the
// list a window shows at start is taken from it with one read and no sort. Kept for one
// demos folder at a time. shown_catalogue_changes says what changed since it was written:
// the id of a demo whose full read changed (its exact time is taken from demos), or 0 when
// a demo was added, removed or its row changed (the kept catalogue is not used until the
// next verification writes it again). (No INSERT OR IGNORE in the triggers: the statement
// that fires a trigger decides its conflict handling, and an upsert's would fail.)
constexpr const char* ShownCatalogueStep = R"sql(
CREATE TABLE shown_catalogue (
  id INTEGER PRIMARY KEY,
  root BLOB NOT NULL UNIQUE,
  presentation BLOB NOT NULL,
  rows BLOB NOT NULL
);
CREATE TABLE shown_catalogue_changes (id INTEGER PRIMARY KEY);
CREATE TRIGGER shown_catalogue_insert AFTER INSERT ON demos BEGIN
  INSERT INTO shown_catalogue_changes(id) SELECT 0 WHERE NOT EXISTS (SELECT 1 FROM shown_catalogue_changes WHERE id = 0);
END;
CREATE TRIGGER shown_catalogue_delete AFTER DELETE ON demos BEGIN
  INSERT INTO shown_catalogue_changes(id) SELECT 0 WHERE NOT EXISTS (SELECT 1 FROM shown_catalogue_changes WHERE id = 0);
END;
CREATE TRIGGER shown_catalogue_row AFTER UPDATE OF pak_id, dir, name, ordinal, row_size, row_time, info ON demos
BEGIN
  INSERT INTO shown_catalogue_changes(id) SELECT 0 WHERE NOT EXISTS (SELECT 1 FROM shown_catalogue_changes WHERE id = 0);
END;
CREATE TRIGGER shown_catalogue_read AFTER UPDATE OF state, duration_ms ON demos BEGIN
  INSERT INTO shown_catalogue_changes(id) SELECT new.id
  WHERE NOT EXISTS (SELECT 1 FROM shown_catalogue_changes WHERE id = new.id);
END;
PRAGMA user_version = 8;
)sql";

// Rows of the kept catalogue read again by a verification since it was written whole (id:
// the demo's; row: the row as kept beside a folder's rows, index/ShownRows.h, with its
// stamp), so a verification that finds a few files changed writes those rows, not the whole
// catalogue. Written whole again, the catalogue drops them.
constexpr const char* CataloguePatchesStep = R"sql(
CREATE TABLE shown_catalogue_patches (id INTEGER PRIMARY KEY, row BLOB NOT NULL);
PRAGMA user_version = 10;
)sql";

// The migration steps: Migrations[v] brings a database of version v to v + 1: its SQL,
// then what fills the new tables from the kept rows (when the step needs it). Each runs in
// one transaction with the version it sets, so a step is done whole or not at all.
struct MigrationStep {
    const char* sql;
    void (*fill)(sqlite::Database&);
    const char* what; // what the step adds, as the update's progress names it
};
// Version 4: the search tables; version 5: whole chat lines in chat_text; version 6: distinct
// chat texts searched, their lines read together (index/SearchTables.h); version 7: the events
// of demos (index/EventTables.h); version 8: the kept catalogue (written by the next verification);
// version 9: each chat text's row holds one of its lines (index/SearchTables.h). The chat
// tables of versions 5 and 6 are filled by version 9's step alone (each made them anew);
// version 10: the kept catalogue's rows read again since, kept beside it; version 11: chat
// lines that wait for the search tables (nothing waits in an older index).
const std::array<MigrationStep, CollectionIndex::SchemaVersion> Migrations = {
    MigrationStep{SchemaVersion1, nullptr, "demos"},
    MigrationStep{SchemaVersion2, nullptr, "shown rows"},
    MigrationStep{SchemaVersion3, nullptr, "changed rows"},
    MigrationStep{SearchSchemaStep, fillSearchTables, "search tables"},
    MigrationStep{ChatTextStep, nullptr, "chat lines"},
    MigrationStep{ChatLinesStep, nullptr, "distinct chat texts"},
    MigrationStep{EventSchemaStep, nullptr, "events"},
    MigrationStep{ShownCatalogueStep, nullptr, "kept catalogue"},
    MigrationStep{ChatInlineStep, fillChatInline, "chat texts with a line each"},
    MigrationStep{CataloguePatchesStep, nullptr, "kept catalogue's changed rows"},
    MigrationStep{ChatWaitingStep, nullptr, "chat lines waiting"}};

// A database at the path that is not an index this program can use as it is.
struct Unusable {
    QString why;
};

std::int64_t kindOf(const Stamp& s)
{
    return s.regular ? 1 : s.directory ? 2 : 0;
}

// Columns size, mtime_ns, ctime_ns, inode, device, kind from `first` on.
Stamp stampFrom(const sqlite::Statement& s, int first)
{
    Stamp stamp;
    stamp.size = s.int64(first);
    stamp.modifiedNs = s.int64(first + 1);
    stamp.changedNs = s.int64(first + 2);
    stamp.inode = std::uint64_t(s.int64(first + 3));
    stamp.device = std::uint64_t(s.int64(first + 4));
    const std::int64_t kind = s.int64(first + 5);
    stamp.regular = kind == 1;
    stamp.directory = kind == 2;
    return stamp;
}

// Columns row_size, row_time, info, state, duration_ms, content_settled from `first` on:
// what a kept demo, on disk or in a pak, holds beside its identity.
void rowValuesFrom(const sqlite::Statement& s, int first, StoredDemo& d)
{
    d.rowSize = s.int64(first);
    d.rowTime = s.int64(first + 1);
    d.info = s.blob(first + 2);
    d.state = ReadState(s.int32(first + 3));
    d.durationMs = s.isNull(first + 4) ? -1 : s.int64(first + 4);
    d.contentSettled = s.int64(first + 5) != 0;
}

void bindStamp(sqlite::Statement& s, int first, const Stamp& stamp)
{
    s.bind(first, stamp.size)
        .bind(first + 1, stamp.modifiedNs)
        .bind(first + 2, stamp.changedNs)
        .bind(first + 3, std::int64_t(stamp.inode))
        .bind(first + 4, std::int64_t(stamp.device))
        .bind(first + 5, kindOf(stamp));
}

// The range of paths below root: root + "/" up to (not including) root + "0" ('0' follows '/').
std::pair<QByteArray, QByteArray> belowRange(const QByteArray& root)
{
    return {root + '/', root + '0'};
}

// What the file at path tells before SQLite opens it: whether its header promises more pages
// than the file holds (cut short), and whether the last connection left its write-ahead log
// behind (it was not closed: a crash, a kill, or another copy of the program running).
struct FileLook {
    bool cutShort = false;
    bool logLeftBehind = false;
};

FileLook lookAtFile(const QString& path)
{
    FileLook look;
    if (path.isEmpty() || path == QLatin1String(":memory:"))
        return look;
    Stamp wal;
    look.logLeftBehind = platform::stampOf(path + QStringLiteral("-wal"), wal) && wal.size > 0;
    const int fd = ::open(platform::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return look;
    unsigned char h[100];
    Stamp stamp;
    const bool regular = platform::stampOfOpenFile(fd, stamp) && stamp.regular;
    const ssize_t got = regular ? ::read(fd, h, sizeof h) : 0;
    ::close(fd);
    if (got != ssize_t(sizeof h) || std::memcmp(h, "SQLite format 3", 16) != 0)
        return look; // not a database, or an empty one: SQLite's own first read says so
    const auto be32 = [&](int at) {
        return std::uint32_t(h[at]) << 24 | std::uint32_t(h[at + 1]) << 16 | std::uint32_t(h[at + 2]) << 8 | h[at + 3];
    };
    const std::uint32_t pageSize = h[16] << 8 | h[17];
    const std::int64_t bytesPerPage = pageSize == 1 ? 65536 : pageSize;
    // The page count in the header holds when its "valid for" number equals the change counter.
    if (be32(92) == be32(24) && bytesPerPage >= 512)
        look.cutShort = std::int64_t(be32(28)) * bytesPerPage > stamp.size;
    return look;
}

// A disk demo from the columns id, name, the stamp's six, settled and the row values (the
// queries demosIn and diskDemo).
StoredDemo diskDemoFrom(const sqlite::Statement& s)
{
    StoredDemo d;
    d.id = s.int64(0);
    d.name = s.blob(1);
    d.stamp = stampFrom(s, 2);
    d.settled = s.int64(8) != 0;
    rowValuesFrom(s, 9, d);
    return d;
}

// The first column of the first row a bound query gives, as bytes (empty when no row).
QByteArray firstBlob(sqlite::Statement& s)
{
    QByteArray out;
    if (s.step())
        out = s.blob(0);
    s.reset();
    return out;
}

sqlite::Database openDatabase(const QString& path, const SchemaUpdateReport& report = {})
{
    const FileLook look = lookAtFile(path);
    if (look.cutShort)
        throw Unusable{QStringLiteral("it is shorter than its header says (cut short)")};
    sqlite::Database db = sqlite::Database::open(path);
    db.setBusyTimeout(BusyTimeoutMs);
    db.exec("PRAGMA foreign_keys = ON");
    // The first read of the file: a file that is not a database fails here.
    const std::int64_t applicationId = db.queryInt("PRAGMA application_id");
    const std::int64_t version = db.queryInt("PRAGMA user_version");
    const std::int64_t objects = db.queryInt("SELECT count(*) FROM sqlite_schema");
    if (applicationId != ApplicationId && objects > 0)
        throw Unusable{QStringLiteral("it is not a collection index")};
    if (version > CollectionIndex::SchemaVersion)
        throw Unusable{QStringLiteral("it was written by a newer version of the program")};
    if (!path.isEmpty() && path != QLatin1String(":memory:")) {
        if (db.queryText("PRAGMA journal_mode = WAL").compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
            throw Unusable{QStringLiteral("it cannot be written ahead")};
        db.exec("PRAGMA synchronous = NORMAL");
    }
    // A cache of 16 MiB: measured over 100,000 demos, a mapping of the file or a 64 MiB cache
    // made the catalogue from the index no faster and took 80 MB more of the process.
    db.exec("PRAGMA cache_size = -16384");
    // The check of every page (0.2 to 1.2 s for a large index) only after a run that did not
    // close the index; a clean close leaves the header's checks above.
    if (objects > 0 && look.logLeftBehind) {
        const QString check = db.queryText("PRAGMA quick_check(1)");
        if (check != QLatin1String("ok"))
            throw Unusable{check};
    }
    for (std::int64_t v = version; v < CollectionIndex::SchemaVersion; ++v) {
        const MigrationStep& m = Migrations[std::size_t(v)];
        if (report && objects > 0) // an index kept earlier, not one made now
            report(SchemaUpdate{int(v - version + 1), int(CollectionIndex::SchemaVersion - version), int(v + 1),
                                QString::fromLatin1(m.what)});
        sqlite::Transaction step(db);
        db.exec(m.sql);
        if (m.fill)
            m.fill(db);
        step.commit();
    }
    return db;
}

// Renames the file at path and its journal files aside: "<path>.broken-<n>" with the first
// n not taken. False when the file cannot be renamed.
bool moveAside(const QString& path, QString& aside)
{
    for (int n = 1; n < 1000; ++n) {
        const QString candidate = path + QStringLiteral(".broken-%1").arg(n);
        if (platform::pathExists(candidate) || platform::pathExists(candidate + QStringLiteral("-wal")))
            continue;
        if (!platform::renameFile(path, candidate))
            return false;
        aside = candidate;
        // The journal files belong to the moved file: left at the path they would be taken
        // for the new index's. A missing one is fine.
        for (const char* suffix : {"-wal", "-shm"}) {
            const QString journal = path + QLatin1String(suffix);
            if (platform::isRegularFile(journal))
                platform::renameFile(journal, candidate + QLatin1String(suffix));
        }
        return true;
    }
    return false;
}

} // namespace

// ---- Opening ---------------------------------------------------------------------------------

struct CollectionIndex::Statements {
    sqlite::Statement demosIn, putDisk, removeDemo, removeDir;
    sqlite::Statement pak, members, putPak, removeMembers, putMember, paksIn, removePak;
    sqlite::Statement pendingDisk, pendingPak, putContent, forgetContent, removePlayers, removeChat, putPlayer,
        putChat, putChatBlock, markUnsettled, markPakUnsettled, removeText, putText, textWanted;
    sqlite::Statement waitChat, chatWaiting, waitingIds, waitingLines, dropWaiting;
    sqlite::Statement readContent, readPlayers, readChat, count;
    sqlite::Statement shownRows, putShownRows, shownChanges, putShownChange, dropShownChanges, dropShownRows;
    sqlite::Statement diskDemo, nextDirBelow, shownOrder, putShownOrder;
    sqlite::Statement shownCatalogue, shownCatalogueKept, shownCatalogueChanges, putShownCatalogue,
        dropOtherCatalogues, clearCatalogueChanges, cataloguePatches, putCataloguePatch, clearCataloguePatches,
        forgetCatalogueChange;
    std::unique_ptr<SearchWriter> search;
};

CollectionIndex::CollectionIndex(sqlite::Database db, QString path) : m_db(std::move(db)), m_path(std::move(path))
{
    prepareStatements();
}

CollectionIndex::~CollectionIndex()
{
    try {
        flush();
    } catch (const sqlite::Error&) {
        // Nothing more can be kept; the group is lost, as a quit halfway loses it.
    }
    m_st.reset(); // statements before the connection
}

std::unique_ptr<CollectionIndex> CollectionIndex::openTemporary()
{
    // A private temporary file; should even that fail, memory.
    try {
        return std::unique_ptr<CollectionIndex>(new CollectionIndex(openDatabase(QString()), QString()));
    } catch (const sqlite::Error&) {
        return std::unique_ptr<CollectionIndex>(new CollectionIndex(openDatabase(QStringLiteral(":memory:")), QString()));
    }
}

QString schemaUpdateText(const SchemaUpdate& update, qint64 elapsedMs)
{
    return QStringLiteral("Updating the collection index: step %1 of %2 (%3), %4 s")
        .arg(update.step)
        .arg(update.steps)
        .arg(update.what)
        .arg(elapsedMs / 1000);
}

std::unique_ptr<CollectionIndex> CollectionIndex::open(const QString& path, QString& message,
                                                       const SchemaUpdateReport& report)
{
    message.clear();
    const auto temporary = [&](const QString& why) {
        message = QStringLiteral("The collection index %1 %2; this run keeps its index in a temporary file.")
                      .arg(platform::displayName(path), why);
        return openTemporary();
    };
    // Only a regular file (or nothing) at the path is ever opened, moved or made.
    Stamp stamp;
    if (platform::stampOf(path, stamp) && !stamp.regular)
        return temporary(QStringLiteral("is not a file"));

    QString why;
    try {
        return std::unique_ptr<CollectionIndex>(new CollectionIndex(openDatabase(path, report), path));
    } catch (const Unusable& e) {
        why = e.why;
    } catch (const sqlite::Error& e) {
        if (e.busy())
            return temporary(QStringLiteral("is locked by another program"));
        if (!e.damaged())
            return temporary(QStringLiteral("cannot be opened (%1)").arg(QString::fromUtf8(e.what())));
        why = QString::fromUtf8(e.what());
    }
    QString aside;
    if (!moveAside(path, aside))
        return temporary(QStringLiteral("is damaged (%1) and cannot be moved aside").arg(why));
    try {
        auto index = std::unique_ptr<CollectionIndex>(new CollectionIndex(openDatabase(path), path));
        message = QStringLiteral("The collection index %1 could not be used (%2); it was moved to %3 and is built again.")
                      .arg(platform::displayName(path), why, platform::displayName(aside));
        return index;
    } catch (const sqlite::Error& e) {
        return temporary(QStringLiteral("cannot be made again (%1)").arg(QString::fromUtf8(e.what())));
    } catch (const Unusable& e) {
        return temporary(QStringLiteral("cannot be made again (%1)").arg(e.why));
    }
}

void CollectionIndex::prepareStatements()
{
    m_st = std::make_unique<Statements>();
    Statements& s = *m_st;
    s.demosIn = m_db.prepare(
        "SELECT id, name, size, mtime_ns, ctime_ns, inode, device, kind, settled, row_size, row_time, info, state, "
        "duration_ms, content_settled FROM demos WHERE pak_id IS NULL AND dir = ?1");
    s.putDisk = m_db.prepare(
        "INSERT INTO demos(dir, name, size, mtime_ns, ctime_ns, inode, device, kind, settled, row_size, row_time, info, "
        "map, game_type, protocol, server, est_ms, recorded) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18) "
        "ON CONFLICT(dir, name) WHERE pak_id IS NULL DO UPDATE SET size = excluded.size, "
        "mtime_ns = excluded.mtime_ns, ctime_ns = excluded.ctime_ns, inode = excluded.inode, "
        "device = excluded.device, kind = excluded.kind, settled = excluded.settled, row_size = excluded.row_size, "
        "row_time = excluded.row_time, info = excluded.info, map = excluded.map, game_type = excluded.game_type, "
        "protocol = excluded.protocol, server = excluded.server, est_ms = excluded.est_ms, "
        "recorded = excluded.recorded RETURNING id, state");
    s.removeDemo = m_db.prepare("DELETE FROM demos WHERE id = ?1");
    s.removeDir = m_db.prepare("DELETE FROM demos WHERE pak_id IS NULL AND dir = ?1");

    s.pak = m_db.prepare(
        "SELECT id, size, mtime_ns, ctime_ns, inode, device, kind, settled FROM paks WHERE folder = ?1 AND name = ?2");
    s.members = m_db.prepare(
        "SELECT id, name, row_size, row_time, info, state, duration_ms, content_settled FROM demos "
        "WHERE pak_id = ?1 ORDER BY ordinal");
    s.putPak = m_db.prepare(
        "INSERT INTO paks(folder, name, size, mtime_ns, ctime_ns, inode, device, kind, settled) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9) "
        "ON CONFLICT(folder, name) DO UPDATE SET size = excluded.size, mtime_ns = excluded.mtime_ns, "
        "ctime_ns = excluded.ctime_ns, inode = excluded.inode, device = excluded.device, kind = excluded.kind, "
        "settled = excluded.settled RETURNING id");
    s.removeMembers = m_db.prepare("DELETE FROM demos WHERE pak_id = ?1");
    s.putMember = m_db.prepare(
        "INSERT INTO demos(pak_id, name, ordinal, row_size, row_time, info, map, game_type, protocol, server, est_ms, "
        "recorded) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)");
    s.paksIn = m_db.prepare("SELECT name FROM paks WHERE folder = ?1");
    s.removePak = m_db.prepare("DELETE FROM paks WHERE folder = ?1 AND name = ?2");

    s.pendingDisk = m_db.prepare(
        "SELECT id, dir, name, size, mtime_ns, ctime_ns, inode, device, kind FROM demos "
        "WHERE pak_id IS NULL AND state = 0 AND (dir = ?1 OR (dir >= ?2 AND dir < ?3)) ORDER BY dir, name");
    s.pendingPak = m_db.prepare(
        "SELECT d.id, p.id, p.name, d.name, p.size, p.mtime_ns, p.ctime_ns, p.inode, p.device, p.kind, d.ordinal "
        "FROM demos d JOIN paks p ON d.pak_id = p.id WHERE p.folder = ?1 AND d.state = 0 ORDER BY p.id, d.ordinal");
    s.putContent = m_db.prepare(
        "UPDATE demos SET state = ?2, duration_ms = ?3, server_name = ?4, content_hash = ?5, content_settled = ?6 "
        "WHERE id = ?1");
    s.forgetContent = m_db.prepare(
        "UPDATE demos SET state = 0, duration_ms = NULL, server_name = NULL, content_hash = NULL, "
        "content_settled = 0 WHERE id = ?1");
    s.removePlayers = m_db.prepare("DELETE FROM players WHERE demo_id = ?1");
    s.removeChat = m_db.prepare("DELETE FROM chat WHERE demo_id = ?1");
    s.putPlayer = m_db.prepare(
        "INSERT INTO players(demo_id, entry, slot, name, plain_name, team, score) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    s.putChat = m_db.prepare(
        "INSERT INTO chat(demo_id, line, game_ms, team_only, speaker, text) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    // ChatBlock lines in one statement: a chat-heavy demo keeps hundreds of lines, and one
    // statement a line cost as much as reading the demo.
    static const QByteArray block = [] {
        QByteArray sql = "INSERT INTO chat(demo_id, line, game_ms, team_only, speaker, text) VALUES ";
        for (int i = 0; i < ChatBlock; ++i)
            sql += (i ? ", " : "") + QByteArray("(?, ?, ?, ?, ?, ?)");
        return sql;
    }();
    s.putChatBlock = m_db.prepare(block.constData());
    s.removeText = m_db.prepare("DELETE FROM demo_text WHERE rowid = ?1");
    s.putText = m_db.prepare("INSERT INTO demo_text(rowid, server, players, chat) VALUES (?1, ?2, ?3, ?4)");
    s.textWanted = m_db.prepare("SELECT 1 FROM demos WHERE id = ?1 AND state <> 0");
    s.waitChat = m_db.prepare("INSERT INTO chat_waiting(demo_id) VALUES (?1) ON CONFLICT DO NOTHING");
    s.chatWaiting = m_db.prepare("SELECT EXISTS (SELECT 1 FROM chat_waiting)");
    s.waitingIds = m_db.prepare("SELECT demo_id FROM chat_waiting ORDER BY demo_id LIMIT ?1");
    s.waitingLines = m_db.prepare(
        "SELECT line, game_ms, team_only, speaker, text FROM chat WHERE demo_id = ?1 AND line <= ?2");
    s.dropWaiting = m_db.prepare("DELETE FROM chat_waiting WHERE demo_id <= ?1");
    // row_size named (unchanged) so the kept catalogue's trigger marks it changed: a
    // verification takes the kept catalogue by the stamps it holds, trusted only while settled.
    s.markUnsettled = m_db.prepare("UPDATE demos SET settled = 0, row_size = row_size WHERE id = ?1");
    s.markPakUnsettled = m_db.prepare("UPDATE paks SET settled = 0 WHERE id = ?1");
    s.readContent = m_db.prepare("SELECT state, duration_ms, server_name, content_hash FROM demos WHERE id = ?1");
    s.readPlayers = m_db.prepare("SELECT slot, name, team, score FROM players WHERE demo_id = ?1 ORDER BY entry");
    s.readChat = m_db.prepare("SELECT game_ms, team_only, speaker, text FROM chat WHERE demo_id = ?1 ORDER BY line");
    s.count = m_db.prepare("SELECT count(*) FROM demos");
    s.shownRows = m_db.prepare("SELECT rows FROM shown_rows WHERE dir = ?1 AND presentation = ?2");
    s.putShownRows = m_db.prepare("INSERT OR REPLACE INTO shown_rows(dir, presentation, rows) VALUES (?1, ?2, ?3)");
    s.search = std::make_unique<SearchWriter>(m_db);
    s.shownChanges = m_db.prepare(
        "SELECT dir, name, row FROM shown_changes WHERE dir = ?1 OR (dir >= ?2 AND dir < ?3) ORDER BY dir");
    s.putShownChange = m_db.prepare("INSERT OR REPLACE INTO shown_changes(dir, name, row) VALUES (?1, ?2, ?3)");
    s.dropShownChanges = m_db.prepare("DELETE FROM shown_changes WHERE dir = ?1");
    s.dropShownRows = m_db.prepare("DELETE FROM shown_rows WHERE dir = ?1");
    s.diskDemo = m_db.prepare(
        "SELECT id, name, size, mtime_ns, ctime_ns, inode, device, kind, settled, row_size, row_time, info, state, "
        "duration_ms, content_settled FROM demos WHERE pak_id IS NULL AND dir = ?1 AND name = ?2");
    // The first directory from ?1 on (one seek in the (dir, name) index).
    s.nextDirBelow = m_db.prepare(
        "SELECT dir FROM demos WHERE pak_id IS NULL AND dir >= ?1 AND dir < ?2 ORDER BY dir LIMIT 1");
    s.shownOrder = m_db.prepare("SELECT ids FROM shown_order WHERE root = ?1");
    s.putShownOrder = m_db.prepare("INSERT OR REPLACE INTO shown_order(root, ids) VALUES (?1, ?2)");
    s.shownCatalogue = m_db.prepare("SELECT rows FROM shown_catalogue WHERE root = ?1 AND presentation = ?2");
    s.shownCatalogueKept = m_db.prepare(
        "SELECT EXISTS (SELECT 1 FROM shown_catalogue WHERE root = ?1 AND presentation = ?2) "
        "AND NOT EXISTS (SELECT 1 FROM shown_catalogue_changes)");
    // Ids in order: a 0 (the kept catalogue no longer holds) comes first.
    s.shownCatalogueChanges = m_db.prepare(
        "SELECT c.id, d.state, d.duration_ms FROM shown_catalogue_changes c LEFT JOIN demos d ON d.id = c.id "
        "ORDER BY c.id LIMIT ?1");
    s.putShownCatalogue = m_db.prepare(
        "INSERT INTO shown_catalogue(root, presentation, rows) VALUES (?1, ?2, ?3) "
        "ON CONFLICT(root) DO UPDATE SET presentation = excluded.presentation, rows = excluded.rows");
    s.dropOtherCatalogues = m_db.prepare("DELETE FROM shown_catalogue WHERE root <> ?1");
    s.clearCatalogueChanges = m_db.prepare("DELETE FROM shown_catalogue_changes");
    s.cataloguePatches = m_db.prepare("SELECT id, row FROM shown_catalogue_patches");
    s.putCataloguePatch = m_db.prepare("INSERT OR REPLACE INTO shown_catalogue_patches(id, row) VALUES (?1, ?2)");
    s.clearCataloguePatches = m_db.prepare("DELETE FROM shown_catalogue_patches");
    s.forgetCatalogueChange = m_db.prepare("DELETE FROM shown_catalogue_changes WHERE id = ?1");
}

// ---- Writing in groups -------------------------------------------------------------------

void CollectionIndex::beforeWrite()
{
    if (m_inGroup)
        return;
    m_db.exec("BEGIN IMMEDIATE");
    m_inGroup = true;
    // Another connection's commit since this one's last group (PRAGMA data_version: only
    // other connections' commits change it) may have put or read demos again: the waiting
    // lines kept in memory no longer stand for what waits.
    const std::int64_t version = m_db.queryInt("PRAGMA data_version");
    if (version != m_dataVersion) {
        m_staged.clear();
        m_stagedLines = 0;
        m_dataVersion = version;
    }
    m_groupWrites = 0;
    m_groupStartNs = platform::systemClockNs();
}

void CollectionIndex::afterWrite(int changes)
{
    m_groupWrites += changes;
    if (m_groupWrites >= GroupWrites || platform::systemClockNs() - m_groupStartNs > GroupNs)
        flush();
}

void CollectionIndex::flush()
{
    if (!m_inGroup)
        return;
    m_inGroup = false; // a failed commit has ended the group too
    std::map<std::int64_t, PendingText> texts;
    texts.swap(m_texts);
    m_textBytes = 0;
    try {
        putTexts(texts);
    } catch (const sqlite::Error&) {
        m_staged.clear(); // the marks they stand for may be rolled back
        m_stagedLines = 0;
        try {
            m_db.exec("ROLLBACK"); // the group is lost whole, as a quit halfway loses it
        } catch (const sqlite::Error&) {
        }
        throw;
    }
    m_db.exec("COMMIT");
}

void CollectionIndex::putTexts(const std::map<std::int64_t, PendingText>& texts)
{
    // The full-text documents of the group, one after another at its end: every write
    // statement between two of them would make the full-text table write out what it holds
    // (its savepoint), one small segment per demo instead of one for the group (measured:
    // the group's documents written together took less than half the time).
    sqlite::Statement& wanted = m_st->textWanted;
    sqlite::Statement& t = m_st->putText;
    for (const auto& [id, text] : texts) {
        // Only for a demo still kept with its full read (not removed or forgotten since).
        wanted.reset();
        wanted.bind(1, id);
        const bool keep = wanted.step();
        wanted.reset();
        if (!keep)
            continue;
        t.reset();
        t.bind(1, id).bindLatin1(2, text.server).bindLatin1(3, text.players).bindLatin1(4, text.chat);
        t.run();
    }
}

// ---- Disk demos ------------------------------------------------------------------------------

std::vector<StoredDemo> CollectionIndex::demosIn(const QByteArray& dir)
{
    sqlite::Statement& s = m_st->demosIn;
    s.reset();
    s.bindBlob(1, dir);
    std::vector<StoredDemo> out;
    while (s.step())
        out.push_back(diskDemoFrom(s));
    s.reset();
    return out;
}

std::int64_t CollectionIndex::putDiskDemo(const QByteArray& dir, const QByteArray& name, const Stamp& stamp,
                                          bool settled, std::int64_t rowSize, std::int64_t rowTime,
                                          QByteArrayView info, bool keepContent)
{
    beforeWrite();
    sqlite::Statement& s = m_st->putDisk;
    s.reset();
    s.bindBlob(1, dir).bindBlob(2, name);
    bindStamp(s, 3, stamp);
    s.bind(9, settled).bind(10, rowSize).bind(11, rowTime).bindBlob(12, info);
    const SearchColumns columns =
        searchColumnsOf(DemoFileCaption(platform::decodeName(name)), rowSize, rowTime, false, info);
    bindSearchColumns(s, 13, columns);
    s.step();
    const std::int64_t id = s.int64(0);
    // The upsert leaves the state as it was: a demo never read whole has nothing to forget.
    const bool hadContent = s.int64(1) != std::int64_t(ReadState::NotRead);
    s.reset();
    if (!keepContent && hadContent)
        forgetContent(id);
    m_st->search->putTerms(columns);
    afterWrite();
    return id;
}

void CollectionIndex::dropStaged(std::int64_t id)
{
    if (const auto it = m_staged.find(id); it != m_staged.end()) {
        m_stagedLines -= it->second.size();
        m_staged.erase(it);
    }
}

void CollectionIndex::forgetContent(std::int64_t id)
{
    m_texts.erase(id);
    dropStaged(id);
    for (sqlite::Statement* s : {&m_st->forgetContent, &m_st->removePlayers, &m_st->removeChat, &m_st->removeText}) {
        s->reset();
        s->bind(1, id);
        s->run();
    }
}

void CollectionIndex::removeDemo(std::int64_t id)
{
    beforeWrite();
    m_st->removeDemo.reset();
    m_st->removeDemo.bind(1, id).run();
    afterWrite();
}

QByteArray CollectionIndex::shownRows(const QByteArray& dir, const QByteArray& presentation)
{
    sqlite::Statement& s = m_st->shownRows;
    s.reset();
    s.bindBlob(1, dir).bindBlob(2, presentation);
    return firstBlob(s);
}

void CollectionIndex::putShownRows(const QByteArray& dir, const QByteArray& presentation, const QByteArray& rows)
{
    beforeWrite();
    sqlite::Statement& s = m_st->putShownRows;
    s.reset();
    s.bindBlob(1, dir).bindBlob(2, presentation).bindBlob(3, rows);
    s.run();
    // The blob holds every row now: the changes beside it are in it.
    m_st->dropShownChanges.reset();
    m_st->dropShownChanges.bindBlob(1, dir).run();
    afterWrite(std::max(1, int(rows.size() / 4096)));
}

std::vector<ShownChange> CollectionIndex::shownChangesBelow(const QByteArray& root)
{
    const auto [from, to] = belowRange(root);
    sqlite::Statement& s = m_st->shownChanges;
    s.reset();
    s.bindBlob(1, root).bindBlob(2, from).bindBlob(3, to);
    std::vector<ShownChange> out;
    while (s.step())
        out.push_back({s.blob(0), s.blob(1), s.isNull(2), s.blob(2)});
    s.reset();
    return out;
}

void CollectionIndex::putShownChange(const QByteArray& dir, const QByteArray& name, const QByteArray& row)
{
    putBlobs(m_st->putShownChange, {dir, name, row.isNull() ? QByteArrayView("") : QByteArrayView(row)});
}

std::optional<StoredDemo> CollectionIndex::diskDemo(const QByteArray& dir, const QByteArray& name)
{
    sqlite::Statement& s = m_st->diskDemo;
    s.reset();
    s.bindBlob(1, dir).bindBlob(2, name);
    std::optional<StoredDemo> out;
    if (s.step())
        out = diskDemoFrom(s);
    s.reset();
    return out;
}

QByteArray CollectionIndex::shownOrder(const QByteArray& root)
{
    sqlite::Statement& s = m_st->shownOrder;
    s.reset();
    s.bindBlob(1, root);
    return firstBlob(s);
}

void CollectionIndex::putShownOrder(const QByteArray& root, const QByteArray& ids)
{
    putBlobs(m_st->putShownOrder, {root, ids});
}

QByteArray CollectionIndex::shownCatalogue(const QByteArray& root, const QByteArray& presentation)
{
    sqlite::Statement& s = m_st->shownCatalogue;
    s.reset();
    s.bindBlob(1, root).bindBlob(2, presentation);
    return firstBlob(s);
}

bool CollectionIndex::shownCatalogueKept(const QByteArray& root, const QByteArray& presentation)
{
    sqlite::Statement& s = m_st->shownCatalogueKept;
    s.reset();
    s.bindBlob(1, root).bindBlob(2, presentation);
    const bool kept = s.step() && s.int64(0) != 0;
    s.reset();
    return kept;
}

std::optional<std::vector<std::pair<std::int64_t, std::int64_t>>> CollectionIndex::shownCatalogueChanges(int most)
{
    sqlite::Statement& s = m_st->shownCatalogueChanges;
    s.reset();
    s.bind(1, most + 1);
    std::vector<std::pair<std::int64_t, std::int64_t>> out;
    bool holds = true;
    while (s.step()) {
        const std::int64_t id = s.int64(0);
        if (id == 0 || s.isNull(1) || int(out.size()) == most) {
            holds = false;
            break;
        }
        const auto state = ReadState(s.int32(1));
        out.emplace_back(id, (state == ReadState::Read || state == ReadState::Partial) && !s.isNull(2) ? s.int64(2)
                                                                                                         : -1);
    }
    s.reset();
    if (!holds)
        return std::nullopt;
    return out;
}

void CollectionIndex::putShownCatalogue(const QByteArray& root, const QByteArray& presentation,
                                        const QByteArray& rows)
{
    putBlobs(m_st->putShownCatalogue, {root, presentation, rows});
    beforeWrite();
    m_st->dropOtherCatalogues.reset();
    m_st->dropOtherCatalogues.bindBlob(1, root).run();
    m_st->clearCatalogueChanges.reset();
    m_st->clearCatalogueChanges.run();
    m_st->clearCataloguePatches.reset();
    m_st->clearCataloguePatches.run();
    afterWrite();
}

std::vector<std::pair<std::int64_t, QByteArray>> CollectionIndex::shownCataloguePatches()
{
    sqlite::Statement& s = m_st->cataloguePatches;
    s.reset();
    std::vector<std::pair<std::int64_t, QByteArray>> out;
    while (s.step())
        out.emplace_back(s.int64(0), s.blob(1));
    s.reset();
    return out;
}

void CollectionIndex::putShownCataloguePatches(const std::vector<std::pair<std::int64_t, QByteArray>>& rows)
{
    beforeWrite();
    for (const auto& [id, row] : rows) {
        m_st->putCataloguePatch.reset();
        m_st->putCataloguePatch.bind(1, id).bindBlob(2, row).run();
        m_st->forgetCatalogueChange.reset();
        m_st->forgetCatalogueChange.bind(1, id).run();
    }
    // The rows changed by the writes of these demos (the kept catalogue's triggers) now hold.
    m_st->forgetCatalogueChange.reset();
    m_st->forgetCatalogueChange.bind(1, std::int64_t(0)).run();
    afterWrite(int(rows.size()));
}

void CollectionIndex::putBlobs(sqlite::Statement& s, std::initializer_list<QByteArrayView> values)
{
    beforeWrite();
    s.reset();
    int at = 1;
    qsizetype bytes = 0;
    for (const QByteArrayView v : values) {
        s.bindBlob(at++, v);
        bytes += v.size();
    }
    s.run();
    afterWrite(std::max(1, int(bytes / 4096)));
}

std::vector<QByteArray> CollectionIndex::directoriesBelow(const QByteArray& root)
{
    // One seek per directory in the (dir, name) index instead of a pass over every demo:
    // the first directory at or after a bound, then the bound just after it.
    sqlite::Statement& s = m_st->nextDirBelow;
    const auto first = [&](const QByteArray& atLeast, const QByteArray& below) -> std::optional<QByteArray> {
        s.reset();
        s.bindBlob(1, atLeast).bindBlob(2, below);
        std::optional<QByteArray> out;
        if (s.step())
            out = s.blob(0);
        s.reset();
        return out;
    };
    std::vector<QByteArray> out;
    if (first(root, root + '\0'))
        out.push_back(root);
    const auto [from, to] = belowRange(root);
    QByteArray bound = from;
    while (const std::optional<QByteArray> dir = first(bound, to)) {
        out.push_back(*dir);
        bound = *dir + '\0'; // the least name after it
    }
    return out;
}

void CollectionIndex::removeDirectory(const QByteArray& dir)
{
    beforeWrite();
    // The folder's kept rows first: with them gone, the demos' removal marks no change.
    m_st->dropShownRows.reset();
    m_st->dropShownRows.bindBlob(1, dir).run();
    m_st->dropShownChanges.reset();
    m_st->dropShownChanges.bindBlob(1, dir).run();
    m_st->removeDir.reset();
    m_st->removeDir.bindBlob(1, dir).run();
    afterWrite(20);
}

// ---- Paks ------------------------------------------------------------------------------------

std::optional<StoredPak> CollectionIndex::pak(const QByteArray& folder, const QByteArray& name)
{
    sqlite::Statement& s = m_st->pak;
    s.reset();
    s.bindBlob(1, folder).bindBlob(2, name);
    std::optional<StoredPak> out;
    if (s.step())
        out = StoredPak{s.int64(0), stampFrom(s, 1), s.int64(7) != 0};
    s.reset();
    return out;
}

std::vector<StoredDemo> CollectionIndex::members(std::int64_t pakId)
{
    sqlite::Statement& s = m_st->members;
    s.reset();
    s.bind(1, pakId);
    std::vector<StoredDemo> out;
    while (s.step()) {
        StoredDemo d;
        d.id = s.int64(0);
        d.name = s.blob(1);
        rowValuesFrom(s, 2, d);
        out.push_back(std::move(d));
    }
    s.reset();
    return out;
}

std::int64_t CollectionIndex::putPak(const QByteArray& folder, const QByteArray& name, const Stamp& stamp,
                                     bool settled, const std::vector<Member>& members,
                                     std::vector<std::int64_t>* memberIds)
{
    beforeWrite();
    sqlite::Statement& s = m_st->putPak;
    s.reset();
    s.bindBlob(1, folder).bindBlob(2, name);
    bindStamp(s, 3, stamp);
    s.bind(9, settled);
    s.step();
    const std::int64_t id = s.int64(0);
    s.reset();
    m_st->removeMembers.reset();
    m_st->removeMembers.bind(1, id).run();
    sqlite::Statement& m = m_st->putMember;
    for (std::size_t i = 0; i < members.size(); ++i) {
        m.reset();
        m.bind(1, id)
            .bindBlob(2, members[i].name)
            .bind(3, std::int64_t(i))
            .bind(4, members[i].size)
            .bind(5, std::int64_t(members[i].dosTime))
            .bindBlob(6, members[i].info);
        const SearchColumns columns = searchColumnsOf(PakDemoCaption(platform::decodeName(members[i].name)),
                                                      members[i].size, members[i].dosTime, true, members[i].info);
        bindSearchColumns(m, 7, columns);
        m.run();
        // The member's id before the search terms' writes set the connection's last row id.
        if (memberIds)
            memberIds->push_back(m_db.lastInsertRowId());
        m_st->search->putTerms(columns);
    }
    afterWrite(1 + int(members.size()));
    return id;
}

std::vector<QByteArray> CollectionIndex::paksIn(const QByteArray& folder)
{
    sqlite::Statement& s = m_st->paksIn;
    s.reset();
    s.bindBlob(1, folder);
    std::vector<QByteArray> out;
    while (s.step())
        out.push_back(s.blob(0));
    s.reset();
    return out;
}

void CollectionIndex::removePak(const QByteArray& folder, const QByteArray& name)
{
    beforeWrite();
    m_st->removePak.reset();
    m_st->removePak.bindBlob(1, folder).bindBlob(2, name).run();
    afterWrite(20);
}

// ---- Full reads ------------------------------------------------------------------------------

std::vector<PendingRead> CollectionIndex::pendingReads(const QByteArray& root, const std::vector<QByteArray>& pakFolders)
{
    std::vector<PendingRead> out;
    if (!root.isEmpty()) {
        const auto [from, to] = belowRange(root);
        sqlite::Statement& s = m_st->pendingDisk;
        s.reset();
        s.bindBlob(1, root).bindBlob(2, from).bindBlob(3, to);
        while (s.step()) {
            PendingRead r;
            r.id = s.int64(0);
            r.path = s.blob(1) + '/' + s.blob(2);
            r.stamp = stampFrom(s, 3);
            out.push_back(std::move(r));
        }
        s.reset();
    }
    for (const QByteArray& folder : pakFolders) {
        sqlite::Statement& s = m_st->pendingPak;
        s.reset();
        s.bindBlob(1, folder);
        while (s.step()) {
            PendingRead r;
            r.id = s.int64(0);
            r.pakId = s.int64(1);
            r.path = folder + '/' + s.blob(2);
            r.member = s.blob(3);
            r.stamp = stampFrom(s, 4);
            r.ordinal = s.int32(10);
            out.push_back(std::move(r));
        }
        s.reset();
    }
    return out;
}

void CollectionIndex::putContent(std::int64_t id, const DemoContent& content, bool settled)
{
    beforeWrite();
    // A demo not read whole before holds no players, chat or document (a new row has none,
    // forgetting a read removes them): nothing to remove, and the full-text table is not
    // touched until the group's documents are written.
    sqlite::Statement& known = m_st->readContent;
    known.reset();
    known.bind(1, id);
    const bool hadContent = known.step() && known.int64(0) != std::int64_t(ReadState::NotRead);
    known.reset();
    if (hadContent) {
        for (sqlite::Statement* r : {&m_st->removePlayers, &m_st->removeChat, &m_st->removeText}) {
            r->reset();
            r->bind(1, id).run();
        }
    }
    sqlite::Statement& s = m_st->putContent;
    s.reset();
    s.bind(1, id).bind(2, int(content.state));
    if (content.durationMs >= 0)
        s.bind(3, content.durationMs);
    else
        s.bindNull(3);
    if (content.serverName)
        s.bindLatin1(4, *content.serverName);
    else
        s.bindNull(4);
    if (content.hash)
        s.bind(5, std::int64_t(*content.hash));
    else
        s.bindNull(5);
    s.bind(6, settled);
    s.run();
    // The search document: the plain texts, one line each.
    QByteArray players, chat;
    sqlite::Statement& p = m_st->putPlayer;
    for (std::size_t i = 0; i < content.players.size(); ++i) {
        const PlayerEntry& player = content.players[i];
        const QByteArray plain = PlainText(player.name);
        players += plain + '\n';
        p.reset();
        p.bind(1, id).bind(2, std::int64_t(i)).bind(3, player.slot).bindLatin1(4, player.name).bindLatin1(5, plain);
        if (player.team >= 0)
            p.bind(6, player.team);
        if (player.score)
            p.bind(7, *player.score);
        p.run();
    }
    const std::size_t lines = content.chat.size();
    const std::size_t blocks = lines / ChatBlock;
    // The lines as they wait for the search tables (indexWaitingChat), when there is room.
    dropStaged(id);
    const std::size_t searched = std::min<std::size_t>(lines, std::size_t(MaxSearchedChatLine) + 1);
    std::vector<ChatLineWriter::Line>* staged = nullptr;
    if (searched > 0 && m_stagedLines + searched <= StagedLines) {
        staged = &m_staged[id];
        staged->reserve(searched);
        m_stagedLines += searched;
    }
    for (std::size_t i = 0; i < lines; ++i) {
        const ChatLine& line = content.chat[i];
        QByteArray plain = PlainText(line.text);
        chat += plain + '\n';
        if (staged && i < searched) {
            ChatLineWriter::Line waiting;
            waiting.lineId = chatRowId(id, std::int64_t(i));
            waiting.hash = ContentHash(plain);
            waiting.plain = std::move(plain);
            waiting.gameMs = line.gameMs;
            waiting.teamOnly = line.teamOnly;
            waiting.speaker = line.speaker;
            staged->push_back(std::move(waiting));
        }
        const bool inBlock = i < blocks * ChatBlock;
        sqlite::Statement& c = inBlock ? m_st->putChatBlock : m_st->putChat;
        const int at = inBlock ? int(i % ChatBlock) * 6 : 0;
        if (at == 0)
            c.reset();
        c.bind(at + 1, id)
            .bind(at + 2, std::int64_t(i))
            .bind(at + 3, line.gameMs)
            .bind(at + 4, line.teamOnly)
            .bindLatin1(at + 5, line.speaker)
            .bindLatin1(at + 6, line.text);
        if (!inBlock || at == (ChatBlock - 1) * 6)
            c.run();
    }
    // The lines wait for the search tables (indexWaitingChat).
    m_st->search->putPlayers(content);
    if (!content.chat.empty()) {
        m_st->waitChat.reset();
        m_st->waitChat.bind(1, id).run();
        ++m_chatWaiting;
    }
    // Written with the group's other documents when it ends (putTexts).
    PendingText& text = m_texts[id];
    text = PendingText{content.serverName ? PlainText(*content.serverName) : QByteArray(), players, chat};
    m_textBytes += text.server.size() + text.players.size() + text.chat.size();
    if (m_textBytes > TextBatchBytes) {
        // A batch at most this large, so writing it is a short pause of the caller's thread.
        std::map<std::int64_t, PendingText> texts;
        texts.swap(m_texts);
        m_textBytes = 0;
        putTexts(texts);
    }
    afterWrite(1 + int((content.players.size() + content.chat.size()) / 8));
}

bool CollectionIndex::indexWaitingChat(int mostDemos)
{
    if (!m_staged.empty())
        beforeWrite(); // the lines kept in memory checked against other connections' writes
    // The first mostDemos waiting demos: those up to the last one's id.
    sqlite::Statement& idsQuery = m_st->waitingIds;
    idsQuery.reset();
    idsQuery.bind(1, mostDemos + 1);
    std::vector<std::int64_t> ids;
    bool more = false;
    while (idsQuery.step()) {
        if (int(ids.size()) == mostDemos) {
            more = true;
            break;
        }
        ids.push_back(idsQuery.int64(0));
    }
    idsQuery.reset();
    const int count = int(ids.size());
    const std::int64_t last = count ? ids.back() : 0;
    if (count == 0) {
        m_chatWaiting = 0;
        m_staged.clear();
        m_stagedLines = 0;
        return false;
    }
    beforeWrite();
    std::vector<ChatLineWriter::Line> lines;
    lines.reserve(std::size_t(count) * 64);
    sqlite::Statement& read = m_st->waitingLines;
    for (const std::int64_t id : ids) {
        if (const auto it = m_staged.find(id); it != m_staged.end()) {
            // As putContent had them (it replaced them with every read of the demo).
            std::move(it->second.begin(), it->second.end(), std::back_inserter(lines));
            continue;
        }
        // Kept by another run or connection, or past the room in memory: read back.
        read.reset();
        read.bind(1, id).bind(2, MaxSearchedChatLine);
        while (read.step()) {
            ChatLineWriter::Line line;
            line.lineId = chatRowId(id, read.int64(0));
            line.gameMs = read.int64(1);
            line.teamOnly = read.int64(2) != 0;
            line.speaker = read.text(3).toLatin1();
            line.plain = PlainText(read.text(4).toLatin1());
            line.hash = ContentHash(line.plain);
            lines.push_back(std::move(line));
        }
        read.reset();
    }
    // What is kept in memory up to the last id is taken or no longer waits.
    for (auto it = m_staged.begin(); it != m_staged.end() && it->first <= last;) {
        m_stagedLines -= it->second.size();
        it = m_staged.erase(it);
    }
    m_st->search->chat().putAll(lines);
    m_st->dropWaiting.reset();
    m_st->dropWaiting.bind(1, last).run();
    m_chatWaiting = more ? std::max<std::int64_t>(0, m_chatWaiting - count) : 0;
    afterWrite(1 + int(lines.size() / 8));
    return more;
}

bool CollectionIndex::chatWaiting()
{
    sqlite::Statement& s = m_st->chatWaiting;
    s.reset();
    const bool waiting = s.step() && s.int64(0) != 0;
    s.reset();
    return waiting;
}

void CollectionIndex::markPakUnsettled(std::int64_t pakId)
{
    beforeWrite();
    m_st->markPakUnsettled.reset();
    m_st->markPakUnsettled.bind(1, pakId).run();
    afterWrite();
}

void CollectionIndex::markUnsettled(std::int64_t id)
{
    beforeWrite();
    m_st->markUnsettled.reset();
    m_st->markUnsettled.bind(1, id).run();
    afterWrite();
}

std::pair<ReadState, std::int64_t> CollectionIndex::fullRead(std::int64_t id)
{
    sqlite::Statement& s = m_st->readContent;
    s.reset();
    s.bind(1, id);
    std::pair<ReadState, std::int64_t> out{ReadState::NotRead, -1};
    if (s.step())
        out = {ReadState(s.int32(0)), s.isNull(1) ? -1 : s.int64(1)};
    s.reset();
    return out;
}

std::optional<DemoContent> CollectionIndex::content(std::int64_t id)
{
    sqlite::Statement& s = m_st->readContent;
    s.reset();
    s.bind(1, id);
    if (!s.step()) {
        s.reset();
        return std::nullopt;
    }
    DemoContent c;
    c.state = ReadState(s.int32(0));
    c.durationMs = s.isNull(1) ? -1 : s.int64(1);
    if (!s.isNull(2))
        c.serverName = s.text(2).toLatin1();
    if (!s.isNull(3))
        c.hash = std::uint64_t(s.int64(3));
    s.reset();
    sqlite::Statement& p = m_st->readPlayers;
    p.reset();
    p.bind(1, id);
    while (p.step()) {
        PlayerEntry e;
        e.slot = p.int32(0);
        e.name = p.text(1).toLatin1();
        e.team = p.isNull(2) ? -1 : p.int32(2);
        if (!p.isNull(3))
            e.score = p.int32(3);
        c.players.push_back(std::move(e));
    }
    p.reset();
    sqlite::Statement& t = m_st->readChat;
    t.reset();
    t.bind(1, id);
    while (t.step()) {
        ChatLine line;
        line.gameMs = t.int64(0);
        line.teamOnly = t.int64(1) != 0;
        line.speaker = t.text(2).toLatin1();
        line.text = t.text(3).toLatin1();
        c.chat.push_back(std::move(line));
    }
    t.reset();
    return c;
}

std::int64_t CollectionIndex::demoCount()
{
    sqlite::Statement& s = m_st->count;
    s.reset();
    const std::int64_t n = s.step() ? s.int64(0) : 0;
    s.reset();
    return n;
}

} // namespace demoindex
