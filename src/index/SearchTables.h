#pragma once
#include "index/DemoContent.h"
#include "index/Sqlite.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// What the collection index keeps for search inside demos (src/search): per demo the
// values a search filters on (map, game type, protocol, server name, recording date,
// estimated length), the distinct player, map and server names with a trigram full-text
// index for "part of" searches, and the chat lines: each distinct text once with a
// full-text index, the lines that say it kept with it. Filled when a row or a full read is
// kept; the migration that adds them fills them from the kept rows.
// DESIGN.md ("Search") gives the schema.
namespace demoindex {

// The schema step that adds the search tables to an index of the version before it, and
// fills them from the rows the index holds (runs inside the step's transaction).
extern const char* const SearchSchemaStep;
void fillSearchTables(sqlite::Database& db);
// The step that makes each chat_text row a whole chat line (text, game time, team flag,
// speaker), filled from the kept chat lines.
extern const char* const ChatTextStep;
void fillChatText(sqlite::Database& db);

// The step that keeps each distinct chat text once (searched: chat_text) and reads every
// line that says it with the text, in one range of chat_said (version 6), filled from the
// kept chat lines.
extern const char* const ChatLinesStep;
void fillChatLines(sqlite::Database& db);

// The step that lets a full read keep its chat lines before they are searched: chat_waiting
// lists the demos whose lines are kept in chat but not yet in the search tables
// (CollectionIndex::indexWaitingChat puts them there in bulk).
extern const char* const ChatWaitingStep;

// Kinds of search_terms.
enum class TermKind : int { Player = 0, Map = 1, Server = 2 };

// A chat line's id in chat_said (line_id): the demo's id and the line's place, so lines
// come in demo and line order. Lines past MaxSearchedChatLine of one demo are kept but not
// searched. A distinct text's own row in chat_said has line_id ChatTextRow (first of its
// range) and holds the text.
constexpr int ChatLineBits = 20;
constexpr std::int64_t MaxSearchedChatLine = (std::int64_t(1) << ChatLineBits) - 1;
inline std::int64_t chatRowId(std::int64_t demoId, std::int64_t line) { return (demoId << ChatLineBits) | line; }
constexpr std::int64_t ChatTextRow = -1;

// The values of a kept row that searches filter on, made as the catalogue row shows them.
struct SearchColumns {
    QString map;                       // the Map column (lower case); empty when unknown
    QString gameType;                  // the Gametype column
    std::optional<int> protocol;       // the Protocol column's number, else the file name's format
    QString server;                    // the Hostname column without colour codes
    std::int64_t estimatedMs = 0;      // the row's estimated length
    std::optional<std::int64_t> recorded; // the row's date, seconds since the epoch
};
// caption: the row's caption; a pak member's rowTime is its DOS stamp (pakMember).
SearchColumns searchColumnsOf(const QString& caption, std::int64_t rowSize, std::int64_t rowTime, bool pakMember,
                              QByteArrayView info);

// Binds the search columns at first, first + 1, ... (map, game_type, protocol, server,
// est_ms, recorded) of a statement.
void bindSearchColumns(sqlite::Statement& s, int first, const SearchColumns& c);

// Keeps chat lines in chat_said and their distinct texts in chat_texts and chat_text:
// a text seen before (the same plain text, letter case kept) is found by its hash and
// shared. Statements prepared once.
class ChatLineWriter {
public:
    explicit ChatLineWriter(sqlite::Database& db);
    // plain: the line's text without colour codes (Latin-1); speaker as kept in chat.
    void put(std::int64_t lineId, QByteArrayView plain, std::int64_t gameMs, bool teamOnly, const QString& speaker);

    // A line to keep with putAll.
    struct Line {
        std::int64_t lineId = 0;
        std::uint64_t hash = 0; // ContentHash of plain
        QByteArray plain;       // Latin-1, without colour codes
        std::int64_t gameMs = 0;
        bool teamOnly = false;
        QByteArray speaker;     // Latin-1, colour codes kept
        std::int64_t textId = 0;
    };
    // Keeps many lines at once: each distinct text among them is found or added once, and
    // the lines are written in the order of chat_said's key (text, line), so each text's
    // range is written in one place. Reorders lines.
    void putAll(std::vector<Line>& lines);

private:
    std::int64_t textId(QByteArrayView plain, std::int64_t hash);
    sqlite::Database& m_db;
    sqlite::Statement m_find, m_addId, m_addText, m_addWords, m_addLine;
};

// The statements that keep search terms and chat rows, prepared once.
class SearchWriter {
public:
    explicit SearchWriter(sqlite::Database& db);
    // A name of a kind (kept once, letter case ignored); empty names are not kept.
    void putTerm(TermKind kind, const QString& text);
    void putTerms(const SearchColumns& c);
    // A full read's player names (its chat lines wait: CollectionIndex::indexWaitingChat).
    void putPlayers(const DemoContent& content);
    ChatLineWriter& chat() { return m_chat; }

private:
    sqlite::Statement m_term;
    ChatLineWriter m_chat;
};

} // namespace demoindex
