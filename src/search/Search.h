#pragma once
#include "catalogue/DemoEntry.h"
#include "index/CollectionIndex.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// Search inside the demos of the collection index: by player, chat line, speaker, map,
// server, game type, protocol, recording date and length, any of them together (AND), and
// the groups of demos with the same content. No widgets: the window's search bar and
// reelcaster-cli's search and duplicates commands both use it. Every query is constant SQL
// with the user's text bound as parameters; chat text becomes a safe full-text expression
// (ftsExpression). DESIGN.md ("Search") gives the schema and the rules.
namespace search {

// The field chooser of the window's search bar.
enum class Field { Any, Player, Chat, Map, Server };

// One search: every part that is set must hold (AND). Texts are as the user typed them.
struct Query {
    QString player;   // part of a player's name: plain form (no colour codes), case ignored;
                      // a text holding colour codes matches names with those codes exactly
    QString chat;     // chat text: words, "a phrase", prefixes gg*
    QString speaker;  // part of the speaker's name, as player
    QString map;      // part of the map name, case ignored
    QString server;   // part of the server name (plain form), case ignored
    QString gameType; // game type as the catalogue's column shows it (exact, case ignored)
    std::optional<int> protocol;              // 43/45 for .dm3, else the format's number
    std::optional<std::int64_t> since, until; // recording date: seconds since the epoch, inclusive
    std::optional<std::int64_t> minMs, maxMs; // length range in ms (exact length when known)
    QString any;      // the search bar's "Any": a player, chat, map or server match (OR)
    bool isEmpty() const;
};

// The search bar's text in the chosen field.
Query queryFor(const QString& text, Field field);

// One matching line of one demo (a demo with three matching chat lines gives three).
struct Match {
    enum class Kind { Player, Chat, Map, Server, Demo };
    std::int64_t demoId = 0; // the demo's id in the collection index (DemoEntry::IndexId)
    Kind kind = Kind::Demo;  // Demo: the demo matched by its filters alone
    QString line;            // what matched as the "Match" column shows it: a player's name, or
                             // a chat line "12:34 Speaker: text" (team lines marked), the map, the server
    std::int64_t gameMs = -1; // a chat line's game time
};

struct Result {
    std::vector<Match> matches; // by demo (index order), then line
    QString error;              // "not a valid search: ..." for a query that cannot run; else empty
    bool truncated = false;     // more matches than the limit
};

// Runs queries against the index's database (one prepared statement set, kept).
class Searcher {
public:
    explicit Searcher(demoindex::CollectionIndex& index);
    ~Searcher();
    Searcher(const Searcher&) = delete;
    Searcher& operator=(const Searcher&) = delete;
    Result run(const Query& query, std::size_t limit = 20000);
    // The query for a list of demos: every matching line of the first demoLimit demos (index
    // order) and no more; truncated when more demos match. Reads only what those demos need
    // when the query is one part (one field, or "Any") without date, length or format filters.
    Result runDemos(const Query& query, std::size_t demoLimit);

private:
    Result search(const Query& query, std::size_t limit, std::size_t demoLimit);
    demoindex::CollectionIndex& m_index;
    struct Statements;
    std::unique_ptr<Statements> m_st;
};

// Demos with the same content hash, largest groups first; each group's ids in index order.
struct DuplicateGroup {
    std::uint64_t hash = 0;
    std::vector<std::int64_t> demoIds;
};
std::vector<DuplicateGroup> findDuplicates(demoindex::CollectionIndex& index);

// How many demos a player of this exact name (colour codes kept) was in (player pages).
std::int64_t demosWithPlayer(demoindex::CollectionIndex& index, const QByteArray& name);

// The catalogue row of a kept demo, made from the values the index keeps as a build makes
// it (IndexId set, DurationMs when read whole); nothing for an id the index does not hold.
std::optional<DemoEntry> demoRow(demoindex::CollectionIndex& index, std::int64_t id);

// demoRow for many demos: the statement prepared once.
class DemoRows {
public:
    explicit DemoRows(demoindex::CollectionIndex& index);
    ~DemoRows();
    DemoRows(const DemoRows&) = delete;
    DemoRows& operator=(const DemoRows&) = delete;
    std::optional<DemoEntry> row(std::int64_t id);

private:
    struct Statement;
    std::unique_ptr<Statement> m_s;
};

// The longest text a "part of" search takes (a name, map or server), and the most
// characters and words of a chat text; longer ones are not a valid search.
inline constexpr int MaxPartLength = 256;
inline constexpr int MaxChatLength = 1000;
inline constexpr int MaxChatWords = 32;

// The full-text expression of a user's chat text: every word quoted as a string, "phrases"
// kept, a trailing * kept as a prefix, nothing else of the full-text syntax. Empty when the
// text holds no word; error says why a text cannot be searched.
QString ftsExpression(const QString& text, QString* error = nullptr);

} // namespace search
