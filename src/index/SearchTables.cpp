#include "index/SearchTables.h"

#include "catalogue/CatalogueBuilder.h"
#include "catalogue/DemoFormats.h"
#include "catalogue/PakDemos.h"
#include "platform/NativeNames.h"

#include <QHash>

#include <algorithm>
#include <map>
#include <vector>

namespace demoindex {

// The search tables. demos gains the values a search filters on; map and server are
// declared NOCASE so their indexes serve look-ups that ignore letter case. search_terms
// keeps each distinct player name (plain form), map and server name once per kind (letter
// case ignored), with a trigram full-text index (search_terms_tri) for "part of" look-ups
// of three characters and more. chat_text holds one row per chat line (ChatTextStep); a
// chat row's deletion (its demo's, or a full read forgotten) deletes its text row.
const char* const SearchSchemaStep = R"sql(
ALTER TABLE demos ADD COLUMN map TEXT COLLATE NOCASE;
ALTER TABLE demos ADD COLUMN game_type TEXT;
ALTER TABLE demos ADD COLUMN protocol INTEGER;
ALTER TABLE demos ADD COLUMN server TEXT COLLATE NOCASE;
ALTER TABLE demos ADD COLUMN est_ms INTEGER;
ALTER TABLE demos ADD COLUMN recorded INTEGER;
CREATE INDEX demos_map ON demos(map) WHERE map IS NOT NULL;
CREATE INDEX demos_server ON demos(server) WHERE server IS NOT NULL;
CREATE TABLE search_terms (
  id INTEGER PRIMARY KEY,
  kind INTEGER NOT NULL,
  text TEXT NOT NULL COLLATE NOCASE,
  UNIQUE (kind, text)
);
CREATE VIRTUAL TABLE search_terms_tri USING fts5(text, content='search_terms', content_rowid='id',
  tokenize='trigram');
CREATE TRIGGER search_term_added AFTER INSERT ON search_terms BEGIN
  INSERT INTO search_terms_tri(rowid, text) VALUES (new.id, new.text);
END;
CREATE VIRTUAL TABLE chat_text USING fts5(text, columnsize=0);
CREATE TRIGGER chat_text_removed AFTER DELETE ON chat BEGIN
  DELETE FROM chat_text WHERE rowid = (old.demo_id << 20) | old.line;
END;
PRAGMA user_version = 4;
)sql";

// chat_text again, each row the whole chat line: its plain text (searched), and unindexed
// its game time, team flag and speaker (colour codes kept), so a match is read from its
// full-text row alone. The rowid is the demo's id shifted left by 20 bits plus the line's
// place (chatRowId): rows come in demo and line order.
const char* const ChatTextStep = R"sql(
DROP TABLE chat_text;
CREATE VIRTUAL TABLE chat_text USING fts5(text, game_ms UNINDEXED, team_only UNINDEXED, speaker UNINDEXED,
  columnsize=0);
PRAGMA user_version = 5;
)sql";

// Chat lines repeat ("gg", "gg wp"): each distinct plain text is kept once and searched
// once, and the lines that say it are read together (version 6: chat_texts of id and hash,
// chat_said clustered by the text holding the text's own row and then its lines). Made
// anew by ChatInlineStep.
const char* const ChatLinesStep = R"sql(
DROP TRIGGER chat_text_removed;
DROP TABLE chat_text;
CREATE TABLE chat_texts (id INTEGER PRIMARY KEY, hash INTEGER NOT NULL);
CREATE INDEX chat_texts_hash ON chat_texts(hash);
CREATE VIRTUAL TABLE chat_text USING fts5(text, content='', columnsize=0);
CREATE TABLE chat_said (
  text_id INTEGER NOT NULL,
  line_id INTEGER NOT NULL,
  game_ms INTEGER,
  team_only INTEGER,
  speaker TEXT,
  text TEXT,
  PRIMARY KEY (text_id, line_id)
) WITHOUT ROWID;
CREATE INDEX chat_said_line ON chat_said(line_id) WHERE line_id >= 0;
CREATE TRIGGER chat_text_removed AFTER DELETE ON chat BEGIN
  DELETE FROM chat_said WHERE line_id = (old.demo_id << 20) | old.line AND line_id >= 0;
END;
PRAGMA user_version = 6;
)sql";

// Most chat texts are said once: a search of a word finds thousands of texts, each read
// by its id. chat_texts (a rowid table: its interior pages hold ids alone, so they stay in
// the page cache and a text costs one leaf page) keeps per distinct text its hash (XXH3 of
// the plain Latin-1 text, for finding it again), the text, and in place one line that says
// it (line_id, game_ms, team_only, speaker with colour codes; NULL once that line is
// deleted, filled again by the next line of the text); more is 1 once a line of the text
// went into chat_said. chat_said (WITHOUT ROWID, key text_id, line_id) holds the text's
// other lines, one range in line order. chat_text is the full-text index of the texts
// (contentless: a search reads ids alone). A chat row's deletion deletes its line from
// either table (through chat_texts_line, chat_said_line). Texts are never deleted: one no
// line says any more finds nothing. fillChatInline fills the tables and then makes their
// indexes (one sort each instead of an insert at a random place per line).
const char* const ChatInlineStep = R"sql(
DROP TRIGGER chat_text_removed;
DROP TABLE chat_said;
DROP TABLE chat_texts;
DROP TABLE chat_text;
CREATE TABLE chat_texts (
  id INTEGER PRIMARY KEY,
  hash INTEGER NOT NULL,
  text TEXT NOT NULL,
  line_id INTEGER,
  game_ms INTEGER,
  team_only INTEGER,
  speaker TEXT,
  more INTEGER NOT NULL DEFAULT 0
);
CREATE VIRTUAL TABLE chat_text USING fts5(text, content='', columnsize=0);
CREATE TABLE chat_said (
  text_id INTEGER NOT NULL,
  line_id INTEGER NOT NULL,
  game_ms INTEGER NOT NULL,
  team_only INTEGER NOT NULL,
  speaker TEXT NOT NULL,
  PRIMARY KEY (text_id, line_id)
) WITHOUT ROWID;
CREATE TRIGGER chat_text_removed AFTER DELETE ON chat BEGIN
  DELETE FROM chat_said WHERE line_id = (old.demo_id << 20) | old.line;
  UPDATE chat_texts SET line_id = NULL, game_ms = NULL, team_only = NULL, speaker = NULL
    WHERE line_id = (old.demo_id << 20) | old.line;
END;
PRAGMA user_version = 9;
)sql";

// A full read keeps its chat lines in chat at once and marks its demo in chat_waiting; the
// lines go into the search tables later, many demos at a time (sorted by text, each distinct
// text looked up once), before the next search and at the end of a run of full reads. The
// mark goes with its demo.
const char* const ChatWaitingStep = R"sql(
CREATE TABLE chat_waiting (demo_id INTEGER PRIMARY KEY REFERENCES demos(id) ON DELETE CASCADE);
PRAGMA user_version = 11;
)sql";

namespace {

constexpr const char* TermInsert = "INSERT OR IGNORE INTO search_terms(kind, text) VALUES (?1, ?2)";

QString plainOf(const QString& latin1Text)
{
    return QString::fromLatin1(PlainText(latin1Text.toLatin1()));
}

// A column's text, or empty when the row shows it as absent ("-1", "N/A").
QString known(const QString& text)
{
    return text == QLatin1String("-1") || text == QLatin1String("N/A") ? QString() : text;
}

} // namespace

SearchColumns searchColumnsOf(const QString& caption, std::int64_t rowSize, std::int64_t rowTime, bool pakMember,
                              QByteArrayView info)
{
    const DemoEntry row = MakeDemoRow(caption, QString(), rowSize, QDateTime(), info, IconDiskDemo);
    SearchColumns c;
    c.map = known(row.column(ColMap));
    c.gameType = known(row.column(ColGametype));
    bool ok = false;
    const int protocol = row.column(ColProtocol).toInt(&ok);
    if (ok && protocol > 0)
        c.protocol = protocol;
    else if (const int fromName = demoformat::ProtocolOfName(caption); fromName > 0)
        c.protocol = fromName;
    c.server = plainOf(known(row.column(ColHostname))).trimmed();
    c.estimatedMs = DemoRowSeconds(caption, rowSize) * 1000;
    if (!pakMember) {
        c.recorded = rowTime;
    } else {
        const QDateTime when = DosStampToDateTime(std::uint32_t(rowTime));
        if (when.isValid())
            c.recorded = when.toSecsSinceEpoch();
    }
    return c;
}

void bindSearchColumns(sqlite::Statement& s, int first, const SearchColumns& c)
{
    const auto text = [&](int at, const QString& t) {
        if (t.isEmpty())
            s.bindNull(at);
        else
            s.bindText(at, t);
    };
    text(first, c.map);
    text(first + 1, c.gameType);
    if (c.protocol)
        s.bind(first + 2, *c.protocol);
    else
        s.bindNull(first + 2);
    text(first + 3, c.server);
    s.bind(first + 4, c.estimatedMs);
    if (c.recorded)
        s.bind(first + 5, *c.recorded);
    else
        s.bindNull(first + 5);
}

namespace {

constexpr const char* ChatTextAdd = "INSERT INTO chat_texts(id, hash, text, line_id, game_ms, team_only, speaker) "
                                    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)";
constexpr const char* ChatWordsAdd = "INSERT INTO chat_text(rowid, text) VALUES (?1, ?2)";
constexpr const char* ChatLineAdd =
    "INSERT INTO chat_said(text_id, line_id, game_ms, team_only, speaker) VALUES (?1, ?2, ?3, ?4, ?5)";
constexpr const char* ChatMoreMark = "UPDATE chat_texts SET more = 1 WHERE id = ?1";

// Binds a speaker as kept in chat: a QString, or its Latin-1 bytes.
void bindSpeaker(sqlite::Statement& s, int at, const QString& speaker) { s.bindText(at, speaker); }
void bindSpeaker(sqlite::Statement& s, int at, const QByteArray& speaker) { s.bindLatin1(at, speaker); }

// Binds a line's fields (line_id, game_ms, team_only, speaker) at first, first + 1, ...
template <class Speaker>
void bindChatLine(sqlite::Statement& s, int first, std::int64_t lineId, std::int64_t gameMs, bool teamOnly,
                  const Speaker& speaker)
{
    s.bind(first, lineId).bind(first + 1, gameMs).bind(first + 2, teamOnly);
    bindSpeaker(s, first + 3, speaker);
}

// A new text with its first line: its row (id given: null for the next one) and its words.
template <class Speaker>
std::int64_t addChatText(sqlite::Database& db, sqlite::Statement& text, sqlite::Statement& words, std::int64_t id,
                         std::uint64_t hash, QByteArrayView plain, std::int64_t lineId, std::int64_t gameMs,
                         bool teamOnly, const Speaker& speaker)
{
    text.reset();
    if (id > 0)
        text.bind(1, id);
    else
        text.bindNull(1);
    text.bind(2, std::int64_t(hash)).bindLatin1(3, plain);
    bindChatLine(text, 4, lineId, gameMs, teamOnly, speaker);
    text.run();
    const std::int64_t kept = id > 0 ? id : db.lastInsertRowId();
    words.reset();
    words.bind(1, kept).bindLatin1(2, plain);
    words.run();
    return kept;
}

} // namespace

ChatLineWriter::ChatLineWriter(sqlite::Database& db)
    : m_db(db),
      m_find(db.prepare("SELECT id, line_id IS NULL, more FROM chat_texts WHERE hash = ?1 AND text = ?2")),
      m_addText(db.prepare(ChatTextAdd)),
      m_addWords(db.prepare(ChatWordsAdd)),
      m_fillPlace(db.prepare("UPDATE chat_texts SET line_id = ?2, game_ms = ?3, team_only = ?4, speaker = ?5 "
                             "WHERE id = ?1")),
      m_addLine(db.prepare(ChatLineAdd)),
      m_markMore(db.prepare(ChatMoreMark))
{
}

ChatLineWriter::Placed ChatLineWriter::placeFirst(QByteArrayView plain, std::uint64_t hash, std::int64_t lineId,
                                                  std::int64_t gameMs, bool teamOnly, const QByteArray& speaker)
{
    m_find.reset();
    m_find.bind(1, std::int64_t(hash)).bindLatin1(2, plain);
    if (!m_find.step()) {
        m_find.reset();
        return {addChatText(m_db, m_addText, m_addWords, 0, hash, plain, lineId, gameMs, teamOnly, speaker), true,
                false};
    }
    const Placed found{m_find.int64(0), m_find.int64(1) != 0, m_find.int64(2) != 0};
    m_find.reset();
    if (found.placed) { // the text's place is free: the line takes it
        m_fillPlace.reset();
        m_fillPlace.bind(1, found.text);
        bindChatLine(m_fillPlace, 2, lineId, gameMs, teamOnly, speaker);
        m_fillPlace.run();
    }
    return found;
}

void ChatLineWriter::markMore(std::int64_t text)
{
    m_markMore.reset();
    m_markMore.bind(1, text).run();
}

void ChatLineWriter::putAll(std::vector<Line>& lines)
{
    // Equal texts together, each text's lines in line order: one look-up (or addition) per
    // distinct text, whose first line takes the text's place when it is free.
    std::sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) {
        if (a.hash != b.hash)
            return a.hash < b.hash;
        if (a.plain != b.plain)
            return a.plain < b.plain;
        return a.lineId < b.lineId;
    });
    for (std::size_t i = 0; i < lines.size();) {
        std::size_t end = i + 1;
        while (end < lines.size() && lines[end].hash == lines[i].hash && lines[end].plain == lines[i].plain)
            ++end;
        const Line& first = lines[i];
        const Placed p = placeFirst(first.plain, first.hash, first.lineId, first.gameMs, first.teamOnly, first.speaker);
        if (p.placed)
            lines[i++].textId = 0; // kept in the text's row
        if (i < end && !p.more)
            markMore(p.text);
        for (; i < end; ++i)
            lines[i].textId = p.text;
    }
    // The others into chat_said in its key's order (the lines kept in place first: skipped).
    std::sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) {
        return a.textId != b.textId ? a.textId < b.textId : a.lineId < b.lineId;
    });
    for (const Line& line : lines) {
        if (line.textId == 0)
            continue;
        m_addLine.reset();
        m_addLine.bind(1, line.textId);
        bindChatLine(m_addLine, 2, line.lineId, line.gameMs, line.teamOnly, line.speaker);
        m_addLine.run();
    }
}

SearchWriter::SearchWriter(sqlite::Database& db) : m_term(db.prepare(TermInsert)), m_chat(db) {}

namespace {

// A name of a kind through the statement of TermInsert.
void putTermWith(sqlite::Statement& term, TermKind kind, const QString& text)
{
    if (text.isEmpty())
        return;
    term.reset();
    term.bind(1, int(kind)).bindText(2, text);
    term.run();
}

void putTermsWith(sqlite::Statement& term, const SearchColumns& c)
{
    putTermWith(term, TermKind::Map, c.map);
    putTermWith(term, TermKind::Server, c.server);
}

} // namespace

void SearchWriter::putTerm(TermKind kind, const QString& text) { putTermWith(m_term, kind, text); }

void SearchWriter::putTerms(const SearchColumns& c) { putTermsWith(m_term, c); }

void SearchWriter::putPlayers(const DemoContent& content)
{
    for (const PlayerEntry& p : content.players)
        putTerm(TermKind::Player, QString::fromLatin1(PlainText(p.name)));
}

void fillSearchTables(sqlite::Database& db)
{
    // Filling the new columns updates every demo, which would mark every demo's shown row
    // as changed (the triggers of version 3); the folders' rows and their marks are kept
    // aside and put back, as nothing they show changes.
    db.exec("CREATE TEMP TABLE kept_shown_rows AS SELECT * FROM shown_rows; "
            "CREATE TEMP TABLE kept_shown_changes AS SELECT * FROM shown_changes");
    // The names alone: chat_text is made anew by the next step (ChatTextStep).
    sqlite::Statement term = db.prepare(TermInsert);
    {
        sqlite::Statement rows = db.prepare("SELECT id, pak_id, name, row_size, row_time, info FROM demos");
        sqlite::Statement put = db.prepare(
            "UPDATE demos SET map = ?2, game_type = ?3, protocol = ?4, server = ?5, est_ms = ?6, recorded = ?7 "
            "WHERE id = ?1");
        while (rows.step()) {
            const bool member = !rows.isNull(1);
            QString name = platform::decodeName(rows.blob(2));
            const QString caption = member ? PakDemoCaption(name) : DemoFileCaption(name);
            const QByteArray info = rows.blob(5);
            const SearchColumns c = searchColumnsOf(caption, rows.int64(3), rows.int64(4), member, info);
            put.reset();
            put.bind(1, rows.int64(0));
            bindSearchColumns(put, 2, c);
            put.run();
            putTermsWith(term, c);
        }
    }
    {
        sqlite::Statement names = db.prepare("SELECT DISTINCT plain_name FROM players");
        while (names.step())
            putTermWith(term, TermKind::Player, names.text(0));
    }
    db.exec("INSERT OR REPLACE INTO shown_rows SELECT * FROM kept_shown_rows; DROP TABLE kept_shown_rows; "
            "DELETE FROM shown_changes; INSERT INTO shown_changes SELECT * FROM kept_shown_changes; "
            "DROP TABLE kept_shown_changes");
}

namespace {

// Texts by their hash while the chat lines are filled in: an open-addressing table of
// (hash, id) pairs, 12 bytes a slot, at most three quarters full. Ids are the texts' rowids
// (from 1; 32 bits hold them: an index of 4 billion distinct texts would be hundreds of
// GB); a hash two texts share keeps the first, the other is found by its text (rare).
class TextIds {
public:
    // The id kept for hash, or 0.
    std::int64_t find(std::uint64_t hash) const
    {
        if (m_ids.empty())
            return 0;
        for (std::size_t at = slot(hash);; at = (at + 1) & (m_ids.size() - 1)) {
            if (m_ids[at] == 0)
                return 0;
            if (m_hashes[at] == hash)
                return m_ids[at];
        }
    }
    void add(std::uint64_t hash, std::int64_t id)
    {
        if ((m_count + 1) * 4 > m_ids.size() * 3)
            grow();
        place(hash, std::uint32_t(id));
        ++m_count;
    }

private:
    std::size_t slot(std::uint64_t hash) const { return std::size_t(hash * 0x9E3779B97F4A7C15ull >> 20) & (m_ids.size() - 1); }
    void place(std::uint64_t hash, std::uint32_t id)
    {
        std::size_t at = slot(hash);
        while (m_ids[at] != 0)
            at = (at + 1) & (m_ids.size() - 1);
        m_hashes[at] = hash;
        m_ids[at] = id;
    }
    void grow()
    {
        std::vector<std::uint64_t> hashes(std::max<std::size_t>(1024, m_ids.size() * 2));
        std::vector<std::uint32_t> ids(hashes.size());
        hashes.swap(m_hashes);
        ids.swap(m_ids);
        for (std::size_t i = 0; i < ids.size(); ++i)
            if (ids[i] != 0)
                place(hashes[i], ids[i]);
    }
    std::vector<std::uint64_t> m_hashes;
    std::vector<std::uint32_t> m_ids;
    std::size_t m_count = 0;
};

} // namespace

void fillChatInline(sqlite::Database& db)
{
    // One pass over the kept lines in demo and line order: a new text is appended to
    // chat_texts (ids in order) with its line in place, a repeated one's line goes to
    // chat_said (in batches sorted by its key). The texts are found by hash in memory, each
    // hash's first text checked by reading it back (a rowid look-up). A larger page cache
    // for the step keeps the pages being written to.
    const std::int64_t cacheSize = db.queryInt("PRAGMA cache_size");
    db.exec("PRAGMA cache_size = -131072");
    {
        sqlite::Statement chat =
            db.prepare("SELECT demo_id, line, text, game_ms, team_only, speaker FROM chat WHERE line <= ?1");
        chat.bind(1, MaxSearchedChatLine);
        sqlite::Statement addText = db.prepare(ChatTextAdd), addWords = db.prepare(ChatWordsAdd),
                          addLine = db.prepare(ChatLineAdd), markMore = db.prepare(ChatMoreMark),
                          textOf = db.prepare("SELECT text FROM chat_texts WHERE id = ?1");
        // The lines of texts said before, put into chat_said in key order a batch at a time
        // (each batch one pass along the table instead of an insert at a random place each).
        struct Repeated {
            std::int64_t textId, lineId, gameMs;
            std::uint32_t speaker;
            bool teamOnly;
        };
        constexpr std::size_t RepeatedBatch = std::size_t(1) << 20;
        std::vector<Repeated> repeated;
        QHash<QString, std::uint32_t> speakerIds;
        std::vector<QString> speakers;
        const auto putRepeated = [&] {
            std::sort(repeated.begin(), repeated.end(), [](const Repeated& a, const Repeated& b) {
                return a.textId != b.textId ? a.textId < b.textId : a.lineId < b.lineId;
            });
            for (const Repeated& r : repeated) {
                addLine.reset();
                addLine.bind(1, r.textId);
                bindChatLine(addLine, 2, r.lineId, r.gameMs, r.teamOnly, speakers[r.speaker]);
                addLine.run();
            }
            repeated.clear();
        };
        TextIds byHash;
        std::map<QByteArray, std::int64_t> collided; // texts whose hash an earlier text has
        std::vector<bool> hasMore(1, false);
        std::int64_t next = 1;
        while (chat.step()) {
            const QByteArray plain = PlainText(chat.text(2).toLatin1());
            const std::uint64_t hash = ContentHash(plain);
            const std::int64_t lineId = chatRowId(chat.int64(0), chat.int64(1));
            const std::int64_t gameMs = chat.int64(3);
            const bool teamOnly = chat.int64(4) != 0;
            const QString speaker = chat.text(5);
            std::int64_t id = byHash.find(hash);
            if (id) {
                textOf.reset();
                textOf.bind(1, id);
                const bool same = textOf.step() && textOf.text(0).toLatin1() == plain;
                textOf.reset();
                if (!same) {
                    const auto it = collided.find(plain);
                    id = it == collided.end() ? 0 : it->second;
                    if (!id)
                        collided.emplace(plain, next);
                }
            } else {
                byHash.add(hash, next);
            }
            if (!id) {
                addChatText(db, addText, addWords, next, hash, plain, lineId, gameMs, teamOnly, speaker);
                hasMore.push_back(false);
                ++next;
                continue;
            }
            const auto known = speakerIds.constFind(speaker);
            std::uint32_t who = 0;
            if (known != speakerIds.constEnd()) {
                who = *known;
            } else {
                who = std::uint32_t(speakers.size());
                speakerIds.insert(speaker, who);
                speakers.push_back(speaker);
            }
            repeated.push_back({id, lineId, gameMs, who, teamOnly});
            if (repeated.size() == RepeatedBatch)
                putRepeated();
            if (!hasMore[std::size_t(id)]) {
                hasMore[std::size_t(id)] = true;
                markMore.reset();
                markMore.bind(1, id).run();
            }
        }
        putRepeated();
    }
    db.exec("CREATE INDEX chat_texts_hash ON chat_texts(hash); "
            "CREATE INDEX chat_texts_line ON chat_texts(line_id) WHERE line_id IS NOT NULL; "
            "CREATE INDEX chat_said_line ON chat_said(line_id)");
    db.exec(QByteArray("PRAGMA cache_size = " + QByteArray::number(cacheSize)).constData());
}

} // namespace demoindex
