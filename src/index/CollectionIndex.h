#pragma once
#include "index/DemoContent.h"
#include "index/EventTables.h"
#include "index/SearchTables.h"
#include "index/Sqlite.h"
#include "platform/FileStamp.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <vector>

// The collection index: one SQLite database (description/index.sqlite beside the node
// store) that keeps, for every demo on disk and in the paks, what tells its version from any
// other (its identity), the values its catalogue row is made of, and what the full read of
// the demo found (exact playing time, server, players, chat, the content's hash). A demo
// whose identity is unchanged is never opened again. DESIGN.md ("Collection index") gives
// the schema and the rules.
//
// Names and paths are kept as their exact bytes (platform::encodeName). Writes are grouped
// into transactions of a few hundred changes or one second, whichever comes first, so a
// quit halfway loses at most the group being written. Every method may raise sqlite::Error.
namespace demoindex {

// Identity of a demo file on disk: its path's bytes and its stamp (size, modification and
// status-change times in nanoseconds, inode, device). A pak member's identity is its pak's
// path and stamp, its member name and its place among the pak's demo members.
using Stamp = platform::FileStamp;

// A demo file as the index keeps it.
struct StoredDemo {
    std::int64_t id = 0;
    QByteArray name;        // the file's name (a pak member's name, '\' separated)
    Stamp stamp;            // a disk demo's identity stamp (empty for a pak member)
    bool settled = false;   // the stamp was old enough to be trusted when it was taken
    std::int64_t rowSize = 0;  // the size the catalogue row shows
    std::int64_t rowTime = 0;  // its date: seconds since the epoch (a pak member: the DOS stamp)
    QByteArray info;           // the quick read's server information
    ReadState state = ReadState::NotRead;
    std::int64_t durationMs = -1;
    bool contentSettled = false; // the full read found the identity settled
};

// A demo row changed since its folder's rows were kept whole (index/ShownRows.h).
struct ShownChange {
    QByteArray dir;
    QByteArray name;
    bool stale = false; // the demo changed: its row is made from what the index holds of it
    QByteArray row;     // else the row as shown (one encoded row), or empty: the demo is gone
};

// A pak as the index keeps it.
struct StoredPak {
    std::int64_t id = 0;
    Stamp stamp;
    bool settled = false;
};

// A demo waiting for its full read.
struct PendingRead {
    std::int64_t id = 0;
    std::int64_t pakId = 0;  // 0 for a file on disk
    QByteArray path;         // the file's path, or the pak's
    QByteArray member;       // a pak member's name
    int ordinal = 0;         // a pak member's place among the pak's demo members
    Stamp stamp;             // the identity the row was read with (the pak's for a member)
};

// A step of bringing an index of an earlier version up to date, as opening reports it.
struct SchemaUpdate {
    int step = 0;      // the step starting now, from 1
    int steps = 0;     // the steps this opening makes
    int version = 0;   // the version the step makes
    QString what;      // what the step adds ("distinct chat texts")
};
// Called on the opening thread as each step starts (never for a new, empty index).
using SchemaUpdateReport = std::function<void(const SchemaUpdate&)>;

// "Updating the collection index: step 1 of 3 (distinct chat texts), 12 s": the window's
// dialog and the command line say the same.
QString schemaUpdateText(const SchemaUpdate& update, qint64 elapsedMs);

class CollectionIndex {
public:
    // The newest schema this program writes (PRAGMA user_version).
    static constexpr int SchemaVersion = 11;

    // Opens the index at path, creating it when missing, and brings its schema up to date.
    // Never fails: a file that is not a database, is damaged or was written by a newer
    // version is renamed aside ("<path>.broken-<n>", with its journal files) and a new index
    // is made at path; when nothing can be made there (a directory or another kind of file
    // at the path, a database another connection keeps locked, a folder that cannot be
    // written), the index of this run is a temporary one. message then says what happened
    // (empty when the index opened as it was). An index of an earlier version is brought up
    // to date here, which can take minutes for millions of chat lines: report hears of each
    // step (the program opens the index on a worker thread and shows them).
    static std::unique_ptr<CollectionIndex> open(const QString& path, QString& message,
                                                 const SchemaUpdateReport& report = {});

    // A private index for one run, in a temporary file deleted when it closes.
    static std::unique_ptr<CollectionIndex> openTemporary();

    ~CollectionIndex();

    // The file in use; empty for a temporary index.
    const QString& path() const { return m_path; }
    bool isTemporary() const { return m_path.isEmpty(); }

    // ---- Disk demos ----------------------------------------------------------------------

    // The demos kept for a directory (as walked).
    std::vector<StoredDemo> demosIn(const QByteArray& dir);
    // Keeps a demo file's row as a quick read made it, under its identity stamp. Its full
    // read is forgotten unless keepContent (the same identity read again).
    std::int64_t putDiskDemo(const QByteArray& dir, const QByteArray& name, const Stamp& stamp, bool settled,
                             std::int64_t rowSize, std::int64_t rowTime, QByteArrayView info, bool keepContent);
    void removeDemo(std::int64_t id);
    // The directories holding kept demos: root itself and every one below it.
    std::vector<QByteArray> directoriesBelow(const QByteArray& root);
    void removeDirectory(const QByteArray& dir);
    // A directory's rows as shown (index/ShownRows.h) when kept for this presentation; empty
    // when not (never kept, dropped by a change of one of its demos, another presentation).
    QByteArray shownRows(const QByteArray& dir, const QByteArray& presentation);
    // Keeps a folder's rows whole; the changes kept beside them are dropped.
    void putShownRows(const QByteArray& dir, const QByteArray& presentation, const QByteArray& rows);
    // The rows changed beside the kept ones of root and every folder below it, by folder.
    // A change of a disk demo of a folder with kept rows marks its row stale.
    std::vector<ShownChange> shownChangesBelow(const QByteArray& root);
    // Keeps one row of a folder beside its kept rows: an encoded row, or empty for a demo
    // that is gone.
    void putShownChange(const QByteArray& dir, const QByteArray& name, const QByteArray& row);
    // One disk demo as kept, by its directory and name.
    std::optional<StoredDemo> diskDemo(const QByteArray& dir, const QByteArray& name);
    // The index ids of the last catalogue built for root, in its order (varints, see
    // IndexedCatalogue.cpp); empty when none is kept.
    QByteArray shownOrder(const QByteArray& root);
    void putShownOrder(const QByteArray& root, const QByteArray& ids);
    // The catalogue last verified for root, whole and in its order (ShownCatalogue,
    // index/ShownRows.h) when kept for this presentation; empty when not. Only one demos
    // folder's is kept.
    QByteArray shownCatalogue(const QByteArray& root, const QByteArray& presentation);
    // Whether it is kept and nothing changed since it was written.
    bool shownCatalogueKept(const QByteArray& root, const QByteArray& presentation);
    // What changed since it was written: the exact times (ms, -1 when none) of the demos
    // whose full read changed, by index id; nothing when a demo was added, removed or its row
    // changed (the kept catalogue no longer holds), or when more than `most` changed.
    std::optional<std::vector<std::pair<std::int64_t, std::int64_t>>> shownCatalogueChanges(int most);
    // Keeps root's catalogue (the changes since the last one are in it); another folder's is
    // dropped.
    void putShownCatalogue(const QByteArray& root, const QByteArray& presentation, const QByteArray& rows);
    // Rows of the kept catalogue read again since it was written whole (by demo id; each
    // encoded as ShownRows.h encodes one row, stamp included).
    std::vector<std::pair<std::int64_t, QByteArray>> shownCataloguePatches();
    // Keeps these rows beside the kept catalogue and marks it whole again: only for rows of
    // demos whose writes, in the same group, were all that changed since it was checked.
    void putShownCataloguePatches(const std::vector<std::pair<std::int64_t, QByteArray>>& rows);

    // ---- Paks ----------------------------------------------------------------------------

    std::optional<StoredPak> pak(const QByteArray& folder, const QByteArray& name);
    // The pak's demo members in walk order.
    std::vector<StoredDemo> members(std::int64_t pakId);
    // Keeps a pak walked again: its stamp and its demo members in walk order; every member's
    // full read is forgotten. Returns the pak's id and the members' ids in their order.
    struct Member {
        QByteArray name;
        std::int64_t size = 0;
        std::uint32_t dosTime = 0;
        QByteArray info;
    };
    std::int64_t putPak(const QByteArray& folder, const QByteArray& name, const Stamp& stamp, bool settled,
                        const std::vector<Member>& members, std::vector<std::int64_t>* memberIds = nullptr);
    // A pak that turned out to be another version than its rows': walked again at the next
    // verification.
    void markPakUnsettled(std::int64_t pakId);
    // The names of the paks kept for a folder.
    std::vector<QByteArray> paksIn(const QByteArray& folder);
    void removePak(const QByteArray& folder, const QByteArray& name);

    // ---- Full reads ----------------------------------------------------------------------

    // The demos below root (disk) and in the paks of the folders that have not been read
    // whole, disk demos first (by path), then pak members (by pak and place).
    std::vector<PendingRead> pendingReads(const QByteArray& root, const std::vector<QByteArray>& pakFolders);
    // Keeps a demo's full read; settled says whether its identity was old enough to be
    // trusted when the read took it.
    void putContent(std::int64_t id, const DemoContent& content, bool settled);
    // A demo whose file turned out to be another version than its row's: its row is read
    // again at the next verification.
    void markUnsettled(std::int64_t id);
    // A full read's chat lines are kept at once but searched only once they are put into the
    // search tables, many demos together (sorted by text: each distinct text looked up once,
    // each text's lines written in one place). Puts the lines of up to mostDemos waiting
    // demos there; true when more wait. Full reads call it as they go and at their end;
    // a search calls it for everything first (search::Searcher).
    static constexpr int ChatBatchDemos = 1000;
    bool indexWaitingChat(int mostDemos = ChatBatchDemos);
    // Whether chat lines wait (kept before, or by another run stopped halfway).
    bool chatWaiting();
    // Demos whose lines this connection kept and did not put into the search tables yet.
    std::int64_t chatWaitingCount() const { return m_chatWaiting; }
    // The state and exact playing time (-1 when not known) the full read kept of one demo.
    std::pair<ReadState, std::int64_t> fullRead(std::int64_t id);
    // What the full read kept of one demo: its state, time, server and hash, its players and
    // chat lines (in time order). Nothing for an id the index does not hold.
    std::optional<DemoContent> content(std::int64_t id);

    // ---- Events (index/EventTables.cpp) --------------------------------------------------

    // The events kept for a demo; nothing when none are kept (never decoded, or dropped
    // since with a change of its file).
    std::optional<StoredEvents> events(std::int64_t id);
    // Keeps a demo's events (replacing any kept); nothing for an id the index no longer holds.
    void putEvents(std::int64_t id, const StoredEvents& events);

    // ---- Writing -------------------------------------------------------------------------

    // Commits the group of writes being gathered.
    void flush();

    // The number of demos kept (disk and pak members).
    std::int64_t demoCount();

    sqlite::Database& database() { return m_db; }

private:
    CollectionIndex(sqlite::Database db, QString path);
    void prepareStatements();
    // Each write goes inside the group; afterWrite ends the group when it is big or old.
    void beforeWrite();
    void afterWrite(int changes = 1);
    void forgetContent(std::int64_t id);
    // Runs a write taking only BLOB values (bound in their order) within the group.
    void putBlobs(sqlite::Statement& s, std::initializer_list<QByteArrayView> values);

    sqlite::Database m_db;
    QString m_path;
    bool m_inGroup = false;
    int m_groupWrites = 0;
    std::int64_t m_groupStartNs = 0;
    // The full-text documents of the group being gathered, by demo: written when it ends.
    struct PendingText {
        QByteArray server, players, chat;
    };
    std::map<std::int64_t, PendingText> m_texts;
    std::int64_t m_chatWaiting = 0;
    // The waiting lines of demos this connection kept, as putContent had them (plain texts
    // made and hashed), so indexWaitingChat need not read them back from chat; a cache of
    // chat_waiting, whose marks decide. At most StagedLines lines.
    std::map<std::int64_t, std::vector<ChatLineWriter::Line>> m_staged;
    std::size_t m_stagedLines = 0;
    std::int64_t m_dataVersion = 0;
    void dropStaged(std::int64_t id);
    qsizetype m_textBytes = 0;
    void putTexts(const std::map<std::int64_t, PendingText>& texts);

    struct Statements;
    std::unique_ptr<Statements> m_st;
};

} // namespace demoindex
