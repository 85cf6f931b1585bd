#include "index/SearchTables.h"

#include "catalogue/CatalogueBuilder.h"
#include "catalogue/DemoFormats.h"
#include "catalogue/PakDemos.h"
#include "platform/NativeNames.h"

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

SearchWriter::SearchWriter(sqlite::Database& db)
    : m_term(db.prepare(TermInsert)),
      m_chat(db.prepare(ChatTextInsert))
{
}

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

void SearchWriter::putContent(std::int64_t demoId, const DemoContent& content)
{
    for (const PlayerEntry& p : content.players)
        putTerm(TermKind::Player, QString::fromLatin1(PlainText(p.name)));
    const std::size_t lines = std::min<std::size_t>(content.chat.size(), std::size_t(MaxSearchedChatLine) + 1);
    for (std::size_t i = 0; i < lines; ++i) {
        m_chat.reset();
        const ChatLine& line = content.chat[i];
        m_chat.bind(1, chatRowId(demoId, std::int64_t(i)))
            .bindLatin1(2, PlainText(line.text))
            .bind(3, line.gameMs)
            .bind(4, line.teamOnly)
            .bindLatin1(5, line.speaker);
        m_chat.run();
    }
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

} // namespace demoindex
