// The event tables of the collection index and CollectionIndex's reads and writes of them.
#include "index/EventTables.h"

#include "index/CollectionIndex.h"

namespace demoindex {

// event_reads marks a demo whose events are kept (a demo may have none); events holds them
// in time order, one run of a WITHOUT ROWID b-tree per demo. Both go with their demo (a demo
// removed, a pak's members walked again) and with its file's version: a disk demo whose
// identity changes, or whose full read is forgotten, loses them.
const char* const EventSchemaStep = R"sql(
CREATE TABLE event_reads (
  demo_id INTEGER PRIMARY KEY REFERENCES demos(id) ON DELETE CASCADE,
  errors INTEGER NOT NULL,
  last_ms INTEGER NOT NULL
);
CREATE TABLE events (
  demo_id INTEGER NOT NULL REFERENCES demos(id) ON DELETE CASCADE,
  seq INTEGER NOT NULL,
  game_ms INTEGER NOT NULL,
  server_time INTEGER NOT NULL,
  kind INTEGER NOT NULL,
  who BLOB NOT NULL,
  what BLOB NOT NULL,
  attacker INTEGER NOT NULL,
  target INTEGER NOT NULL,
  means INTEGER NOT NULL,
  PRIMARY KEY (demo_id, seq)
) WITHOUT ROWID;
CREATE TRIGGER events_forget AFTER UPDATE OF size, mtime_ns, ctime_ns, inode, device, state ON demos
WHEN new.size IS NOT old.size OR new.mtime_ns IS NOT old.mtime_ns OR new.ctime_ns IS NOT old.ctime_ns
  OR new.inode IS NOT old.inode OR new.device IS NOT old.device OR (new.state = 0 AND old.state <> 0) BEGIN
  DELETE FROM events WHERE demo_id = old.id;
  DELETE FROM event_reads WHERE demo_id = old.id;
END;
PRAGMA user_version = 7;
)sql";

std::optional<StoredEvents> CollectionIndex::events(std::int64_t id)
{
    sqlite::Statement read = m_db.prepare("SELECT errors, last_ms FROM event_reads WHERE demo_id = ?1");
    read.bind(1, id);
    if (!read.step())
        return std::nullopt;
    StoredEvents out;
    out.errors = read.int32(0);
    out.lastMs = read.int64(1);
    sqlite::Statement s = m_db.prepare(
        "SELECT game_ms, server_time, kind, who, what, attacker, target, means FROM events WHERE demo_id = ?1 "
        "ORDER BY seq");
    s.bind(1, id);
    while (s.step())
        out.events.push_back(
            {s.int64(0), std::int32_t(s.int64(1)), s.int32(2), s.blob(3), s.blob(4), s.int32(5), s.int32(6), s.int32(7)});
    return out;
}

void CollectionIndex::putEvents(std::int64_t id, const StoredEvents& events)
{
    beforeWrite();
    sqlite::Statement known = m_db.prepare("SELECT 1 FROM demos WHERE id = ?1");
    known.bind(1, id);
    if (!known.step()) { // gone meanwhile: nothing to keep them for
        afterWrite();
        return;
    }
    sqlite::Statement drop = m_db.prepare("DELETE FROM events WHERE demo_id = ?1");
    drop.bind(1, id).run();
    sqlite::Statement mark = m_db.prepare("INSERT OR REPLACE INTO event_reads(demo_id, errors, last_ms) VALUES (?1, ?2, ?3)");
    mark.bind(1, id).bind(2, events.errors).bind(3, events.lastMs).run();
    sqlite::Statement put = m_db.prepare(
        "INSERT INTO events(demo_id, seq, game_ms, server_time, kind, who, what, attacker, target, means) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
    for (std::size_t i = 0; i < events.events.size(); ++i) {
        const StoredEvent& e = events.events[i];
        put.reset();
        put.bind(1, id)
            .bind(2, std::int64_t(i))
            .bind(3, e.gameMs)
            .bind(4, std::int64_t(e.serverTime))
            .bind(5, e.kind)
            .bindBlob(6, e.who)
            .bindBlob(7, e.what)
            .bind(8, e.attacker)
            .bind(9, e.target)
            .bind(10, e.meansOfDeath)
            .run();
    }
    afterWrite(1 + int(events.events.size() / 8));
}

} // namespace demoindex
