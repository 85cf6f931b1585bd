#pragma once
#include "index/DemoContent.h"
#include "index/Sqlite.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <optional>

// What the collection index keeps for search inside demos (src/search): per demo the
// values a search filters on (map, game type, protocol, server name, recording date,
// estimated length), the distinct player, map and server names with a trigram full-text
// index for "part of" searches, and one full-text row per chat line. Filled when a row or
// a full read is kept; the migration that adds them fills them from the kept rows.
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

// Kinds of search_terms.
enum class TermKind : int { Player = 0, Map = 1, Server = 2 };

// The chat line's row in chat_text: the demo's id and the line's place. Lines past
// MaxSearchedChatLine of one demo are kept but not searched.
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

// The statements that keep search terms and chat rows, prepared once.
class SearchWriter {
public:
    explicit SearchWriter(sqlite::Database& db);
    // A name of a kind (kept once, letter case ignored); empty names are not kept.
    void putTerm(TermKind kind, const QString& text);
    void putTerms(const SearchColumns& c);
    // A full read's players and chat lines (plain texts); the demo's earlier lines are gone
    // (deleting its chat rows deleted them).
    void putContent(std::int64_t demoId, const DemoContent& content);

private:
    sqlite::Statement m_term, m_chat;
};

} // namespace demoindex
