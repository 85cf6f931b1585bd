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
// The step that made each chat_text row a whole chat line (text, game time, team flag,
// speaker) (version 5). Its table is made anew by ChatLinesStep: nothing to fill here.
extern const char* const ChatTextStep;

// The step that keeps each distinct chat text once (searched: chat_text) and reads every
// line that says it with the text, in one range of chat_said (version 6). Its tables are
// made anew by ChatInlineStep, which fills them: nothing to fill here.
extern const char* const ChatLinesStep;

// The step that keeps each distinct chat text in one row of chat_texts (rowid: the text's
// id) with one of the lines that say it (the first kept while its place is free), the other
// lines in chat_said; filled from the kept chat lines in one pass (fillChatInline).
extern const char* const ChatInlineStep;
void fillChatInline(sqlite::Database& db);

// The step that lets a full read keep its chat lines before they are searched: chat_waiting
// lists the demos whose lines are kept in chat but not yet in the search tables
// (CollectionIndex::indexWaitingChat puts them there in bulk).
extern const char* const ChatWaitingStep;

// Kinds of search_terms.
enum class TermKind : int { Player = 0, Map = 1, Server = 2 };

// A chat line's id (line_id of chat_texts and chat_said): the demo's id and the line's
// place, so lines come in demo and line order. Lines past MaxSearchedChatLine of one demo
// are kept but not searched.
constexpr int ChatLineBits = 20;
constexpr std::int64_t MaxSearchedChatLine = (std::int64_t(1) << ChatLineBits) - 1;
inline std::int64_t chatRowId(std::int64_t demoId, std::int64_t line) { return (demoId << ChatLineBits) | line; }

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

// Keeps chat lines with their distinct texts: a text seen before (the same plain text,
// letter case kept) is found by its hash and shared; a line goes into its text's row of
// chat_texts when that place is free, else into chat_said. Statements prepared once.
class ChatLineWriter {
public:
    explicit ChatLineWriter(sqlite::Database& db);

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
    // Keeps many lines at once: each distinct text among them is found or added once, its
    // first line (the lowest id) put in the text's row when that place is free, the others
    // written to chat_said in the order of its key (text, line), so each text's range is
    // written in one place. Reorders lines.
    void putAll(std::vector<Line>& lines);

private:
    // Finds the text (hash: its ContentHash) and keeps its first line of a put: a new text's
    // row holds it, a known text's free place takes it. The text's id, and whether the line
    // still belongs in chat_said (placed false) and whether chat_said held the text's lines.
    struct Placed {
        std::int64_t text = 0;
        bool placed = false;
        bool more = false;
    };
    Placed placeFirst(QByteArrayView plain, std::uint64_t hash, std::int64_t lineId, std::int64_t gameMs,
                      bool teamOnly, const QByteArray& speaker);
    void markMore(std::int64_t text);
    sqlite::Database& m_db;
    sqlite::Statement m_find, m_addText, m_addWords, m_fillPlace, m_addLine, m_markMore;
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
