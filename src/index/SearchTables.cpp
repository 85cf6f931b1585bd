#include "index/SearchTables.h"

#include "catalogue/CatalogueBuilder.h"
#include "catalogue/DemoFormats.h"
#include "catalogue/PakDemos.h"
#include "platform/NativeNames.h"

#include <algorithm>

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
// once, and the lines that say it are read together. chat_texts gives a text its id and
// keeps its hash (XXH3 of the plain Latin-1 text) for finding it again; chat_text is the
// full-text index of the distinct texts (contentless: a search reads ids alone); chat_said
// holds, clustered by the text, the text's own row (line_id -1, the text) and then each
// line that says it (its line_id, game time, team flag and speaker, colour codes kept), so
// a text's lines are one range read in demo and line order. A chat row's deletion deletes
// its line (chat_said_line). Texts are never deleted: one no line says any more finds
// nothing.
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

// A full read keeps its chat lines in chat at once and marks its demo in chat_waiting; the
// lines go into the search tables later, many demos at a time (sorted by text, each distinct
// text looked up once), before the next search and at the end of a run of full reads. The
// mark goes with its demo.
const char* const ChatWaitingStep = R"sql(
CREATE TABLE chat_waiting (demo_id INTEGER PRIMARY KEY REFERENCES demos(id) ON DELETE CASCADE);
PRAGMA user_version = 9;
)sql";

namespace {

constexpr const char* TermInsert = "INSERT OR IGNORE INTO search_terms(kind, text) VALUES (?1, ?2)";
constexpr const char* ChatTextInsert =
    "INSERT INTO chat_text(rowid, text, game_ms, team_only, speaker) VALUES (?1, ?2, ?3, ?4, ?5)";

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

ChatLineWriter::ChatLineWriter(sqlite::Database& db)
    : m_db(db),
      m_find(db.prepare("SELECT t.id FROM chat_texts t JOIN chat_said s ON s.text_id = t.id AND s.line_id = -1 "
                        "WHERE t.hash = ?1 AND s.text = ?2")),
      m_addId(db.prepare("INSERT INTO chat_texts(hash) VALUES (?1)")),
      m_addText(db.prepare("INSERT INTO chat_said(text_id, line_id, text) VALUES (?1, -1, ?2)")),
      m_addWords(db.prepare("INSERT INTO chat_text(rowid, text) VALUES (?1, ?2)")),
      m_addLine(db.prepare(
          "INSERT INTO chat_said(text_id, line_id, game_ms, team_only, speaker) VALUES (?1, ?2, ?3, ?4, ?5)"))
{
}

std::int64_t ChatLineWriter::textId(QByteArrayView plain, std::int64_t hash)
{
    m_find.reset();
    m_find.bind(1, hash).bindLatin1(2, plain);
    const std::int64_t found = m_find.step() ? m_find.int64(0) : 0;
    m_find.reset();
    if (found)
        return found;
    m_addId.reset();
    m_addId.bind(1, hash);
    m_addId.run();
    const std::int64_t id = m_db.lastInsertRowId();
    m_addText.reset();
    m_addText.bind(1, id).bindLatin1(2, plain);
    m_addText.run();
    m_addWords.reset();
    m_addWords.bind(1, id).bindLatin1(2, plain);
    m_addWords.run();
    return id;
}

void ChatLineWriter::put(std::int64_t lineId, QByteArrayView plain, std::int64_t gameMs, bool teamOnly,
                         const QString& speaker)
{
    const std::int64_t text = textId(plain, std::int64_t(ContentHash(plain)));
    m_addLine.reset();
    m_addLine.bind(1, text).bind(2, lineId).bind(3, gameMs).bind(4, teamOnly).bindText(5, speaker);
    m_addLine.run();
}

void ChatLineWriter::putAll(std::vector<Line>& lines)
{
    // Equal texts together: one look-up (or addition) per distinct text.
    std::sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) {
        if (a.hash != b.hash)
            return a.hash < b.hash;
        return a.plain < b.plain;
    });
    for (std::size_t i = 0; i < lines.size();) {
        std::size_t end = i + 1;
        while (end < lines.size() && lines[end].hash == lines[i].hash && lines[end].plain == lines[i].plain)
            ++end;
        const std::int64_t id = textId(lines[i].plain, std::int64_t(lines[i].hash));
        for (; i < end; ++i)
            lines[i].textId = id;
    }
    // Then in the key's order.
    std::sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) {
        return a.textId != b.textId ? a.textId < b.textId : a.lineId < b.lineId;
    });
    for (const Line& line : lines) {
        m_addLine.reset();
        m_addLine.bind(1, line.textId)
            .bind(2, line.lineId)
            .bind(3, line.gameMs)
            .bind(4, line.teamOnly)
            .bindLatin1(5, line.speaker);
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

void fillChatText(sqlite::Database& db)
{
    sqlite::Statement chat =
        db.prepare("SELECT demo_id, line, text, game_ms, team_only, speaker FROM chat WHERE line <= ?1");
    sqlite::Statement put = db.prepare(ChatTextInsert);
    chat.bind(1, MaxSearchedChatLine);
    while (chat.step()) {
        put.reset();
        put.bind(1, chatRowId(chat.int64(0), chat.int64(1)))
            .bindLatin1(2, PlainText(chat.text(2).toLatin1()))
            .bind(3, chat.int64(3))
            .bind(4, chat.int64(4))
            .bindText(5, chat.text(5));
        put.run();
    }
}

void fillChatLines(sqlite::Database& db)
{
    sqlite::Statement chat =
        db.prepare("SELECT demo_id, line, text, game_ms, team_only, speaker FROM chat WHERE line <= ?1");
    ChatLineWriter put(db);
    chat.bind(1, MaxSearchedChatLine);
    while (chat.step())
        put.put(chatRowId(chat.int64(0), chat.int64(1)), PlainText(chat.text(2).toLatin1()), chat.int64(3),
                chat.int64(4) != 0, chat.text(5));
}

} // namespace demoindex
