#include "search/Search.h"

#include "catalogue/CatalogueBuilder.h"
#include "game/GameInterface.h"
#include "index/SearchTables.h"
#include "platform/NativeNames.h"

#include <sqlite3.h>

#include <QHash>
#include <QSet>

#include <algorithm>
#include <limits>
#include <map>
#include <set>
#include <tuple>

namespace search {

using demoindex::TermKind;

bool Query::isEmpty() const
{
    return player.isEmpty() && chat.isEmpty() && speaker.isEmpty() && map.isEmpty() && server.isEmpty() &&
           gameType.isEmpty() && !protocol && !since && !until && !minMs && !maxMs && any.isEmpty();
}

Query queryFor(const QString& text, Field field)
{
    Query q;
    switch (field) {
    case Field::Any: q.any = text; break;
    case Field::Player: q.player = text; break;
    case Field::Chat: q.chat = text; break;
    case Field::Map: q.map = text; break;
    case Field::Server: q.server = text; break;
    }
    return q;
}

namespace {

QString invalid(const QString& why)
{
    return QStringLiteral("not a valid search: %1").arg(why);
}

// A text without the game's colour codes, as PlainText makes it of a demo's bytes: a '^'
// followed by any character other than '^' selects a colour and both are left out.
QString plainOf(const QString& text)
{
    if (!text.contains(QLatin1Char(game::ColourEscape)))
        return text; // shared, not copied
    QString plain;
    plain.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char(game::ColourEscape) && i + 1 < text.size() &&
            text[i + 1] != QLatin1Char(game::ColourEscape)) {
            ++i;
            continue;
        }
        plain += text[i];
    }
    return plain;
}

// A chat line as the Match column shows it: "12:34 Speaker: text", a team line
// "12:34 (team) Speaker: text"; who and text without colour codes.
QString chatLineText(std::int64_t gameMs, bool teamOnly, const QString& who, const QString& text)
{
    const std::int64_t seconds = std::max<std::int64_t>(0, gameMs) / 1000;
    const std::int64_t minutes = seconds / 60;
    QString line;
    line.reserve(who.size() + text.size() + 16);
    char digits[24];
    int n = 0;
    for (std::int64_t m = minutes; m > 0 || n < 2; m /= 10)
        digits[n++] = char('0' + m % 10);
    while (n > 0)
        line += QLatin1Char(digits[--n]);
    line += QLatin1Char(':');
    line += QLatin1Char(char('0' + seconds % 60 / 10));
    line += QLatin1Char(char('0' + seconds % 10));
    line += QLatin1Char(' ');
    if (teamOnly)
        line += QLatin1String("(team) ");
    if (!who.isEmpty()) {
        line += who;
        line += QLatin1String(": ");
    }
    line += text;
    return line;
}

// A "part of" text of a name: trimmed; colour codes kept in `coloured` when it holds any.
struct PartText {
    QString plain;    // what the names are searched for
    QString coloured; // the text with its colour codes when it holds any, else empty
    bool set() const { return !plain.isEmpty() || !coloured.isEmpty(); }
};

bool partText(const QString& typed, PartText& part, QString& error)
{
    const QString text = typed.trimmed();
    part = {};
    if (text.isEmpty())
        return true;
    if (text.size() > MaxPartLength) {
        error = invalid(QStringLiteral("a name is at most %1 characters").arg(MaxPartLength));
        return false;
    }
    part.plain = plainOf(text);
    if (part.plain != text)
        part.coloured = text;
    return true;
}

// Whether a name (colour codes kept) holds the part: its plain form holds the plain text,
// letter case ignored; a part with colour codes must stand in the name with them.
bool nameHolds(const QString& name, const PartText& part)
{
    if (!part.coloured.isEmpty())
        return name.contains(part.coloured, Qt::CaseInsensitive);
    return plainOf(name).contains(part.plain, Qt::CaseInsensitive);
}

// A LIKE pattern of "part of" text: its % _ and \ escaped with '\'.
QString likePattern(const QString& text)
{
    QString p = QStringLiteral("%");
    for (const QChar c : text) {
        if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('\\'))
            p += QLatin1Char('\\');
        p += c;
    }
    return p + QLatin1Char('%');
}

// A quoted full-text string: the text between double quotes, its quotes doubled.
QString ftsString(const QString& text)
{
    QString s = text;
    s.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + s + QLatin1Char('"');
}

bool hasWordCharacter(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetterOrNumber(); });
}

// A matching line.
struct Hit {
    Match match;
};
using Lines = std::vector<Hit>;

// One read transaction around the statements of a search, unless the connection is inside a
// transaction already (the index's group of writes): each statement would otherwise take and
// give back the database's read lock on its own.
class ReadTransaction {
public:
    explicit ReadTransaction(sqlite::Database& db) : m_db(db), m_own(sqlite3_get_autocommit(db.handle()) != 0)
    {
        if (m_own)
            m_db.exec("BEGIN");
    }
    ~ReadTransaction()
    {
        if (m_own && sqlite3_get_autocommit(m_db.handle()) == 0) {
            try {
                m_db.exec("COMMIT");
            } catch (const sqlite::Error&) {
                // A read transaction ends all the same when the connection closes.
            }
        }
    }
    ReadTransaction(const ReadTransaction&) = delete;
    ReadTransaction& operator=(const ReadTransaction&) = delete;

private:
    sqlite::Database& m_db;
    bool m_own;
};
// The demos a part of a query matched, in id order, each with its matching lines.
using Hits = std::map<std::int64_t, Lines>;

// A chat line found, before it is made a Match: its texts are indexes into a run's
// distinct texts and speakers.
struct Said {
    std::int64_t lineId;
    std::int64_t gameMs;
    std::uint32_t text;
    std::uint32_t speaker;
    bool teamOnly;
};

// The distinct speakers of a run's chat lines: each one's plain name, and whether it
// holds the speaker part asked for.
struct Speakers {
    QHash<QString, std::uint32_t> index;
    std::vector<QString> plain;
    std::vector<bool> holds;
    std::uint32_t of(const QString& name, const PartText* who)
    {
        const auto it = index.constFind(name);
        if (it != index.constEnd())
            return *it;
        const auto at = std::uint32_t(plain.size());
        index.insert(name, at);
        plain.push_back(plainOf(name));
        holds.push_back(who && nameHolds(name, *who));
        return at;
    }
};

} // namespace

QString ftsExpression(const QString& text, QString* error)
{
    const auto fail = [&](const QString& why) {
        if (error)
            *error = invalid(why);
        return QString();
    };
    if (error)
        error->clear();
    if (text.size() > MaxChatLength)
        return fail(QStringLiteral("a chat text is at most %1 characters").arg(MaxChatLength));
    QStringList terms;
    const qsizetype n = text.size();
    qsizetype i = 0;
    const auto add = [&](const QString& term, bool prefix) {
        if (hasWordCharacter(term))
            terms << ftsString(term) + (prefix ? QStringLiteral("*") : QString());
    };
    while (i < n) {
        const QChar c = text[i];
        if (c.isSpace()) {
            ++i;
            continue;
        }
        if (c == QLatin1Char('"')) {
            // A phrase: to the closing quote, or to the end when none follows.
            qsizetype close = text.indexOf(QLatin1Char('"'), i + 1);
            const qsizetype end = close < 0 ? n : close;
            const QString phrase = text.mid(i + 1, end - i - 1);
            i = close < 0 ? n : close + 1;
            bool prefix = false;
            while (i < n && text[i] == QLatin1Char('*')) {
                prefix = true;
                ++i;
            }
            add(phrase, prefix);
            continue;
        }
        // A word: to the next blank or quote; trailing stars make it a prefix.
        qsizetype end = i;
        while (end < n && !text[end].isSpace() && text[end] != QLatin1Char('"'))
            ++end;
        QString word = text.mid(i, end - i);
        i = end;
        bool prefix = false;
        while (word.endsWith(QLatin1Char('*'))) {
            word.chop(1);
            prefix = true;
        }
        add(word, prefix);
    }
    if (terms.isEmpty())
        return fail(QStringLiteral("the chat text holds no word to look for"));
    if (terms.size() > MaxChatWords)
        return fail(QStringLiteral("a chat text has at most %1 words and phrases").arg(MaxChatWords));
    return terms.join(QLatin1Char(' '));
}

// ---- Searcher ------------------------------------------------------------------------------------

struct Searcher::Statements {
    sqlite::Statement termsTri, termsLike, playersOf, playersNamed, playersColoured, demosOfMap, demosOfServer;
    sqlite::Statement playersInOrder, chatTexts, chatText, chatSaid, chatInOrder, chatLine, chatOf, filter, filterOne;
};

namespace {

constexpr std::size_t NoLimit = std::numeric_limits<std::size_t>::max();
// The player rows read by name, with a demo limit, past which the players are read in demo
// order instead: so many rows hold a fair share of the demos, so the limit's demos come soon.
constexpr std::size_t ScanAfterRows = 20000;
// The chat lines read text by text, with a demo limit, past which the lines are read in
// line order instead: many texts each said in many demos (a word of many distinct lines)
// would otherwise be read whole, text by text, for the first demos.
constexpr std::size_t scanChatAfter(std::size_t demos) { return 4 * demos + 256; }

// The page cache of the index's connection while it is searched (KiB).
constexpr std::int64_t SearchCacheKiB = 65536;

constexpr const char* FilterConditions =
    "(?1 IS NULL OR recorded >= ?1) AND (?2 IS NULL OR recorded <= ?2) "
    "AND (?3 IS NULL OR coalesce(duration_ms, est_ms) >= ?3) AND (?4 IS NULL OR coalesce(duration_ms, est_ms) <= ?4) "
    "AND (?5 IS NULL OR protocol = ?5) AND (?6 IS NULL OR game_type = ?6 COLLATE NOCASE)";

} // namespace

Searcher::Searcher(demoindex::CollectionIndex& index) : m_index(index), m_st(std::make_unique<Statements>())
{
    sqlite::Database& db = index.database();
    Statements& s = *m_st;
    s.termsTri = db.prepare(
        // CROSS JOIN: the full-text look-up first, once (the planner would otherwise run it
        // once per kept name of the kind).
        "SELECT t.text FROM search_terms_tri f CROSS JOIN search_terms t ON t.id = f.rowid "
        "WHERE search_terms_tri MATCH ?2 AND t.kind = ?1");
    s.termsLike = db.prepare("SELECT text FROM search_terms WHERE kind = ?1 AND text LIKE ?2 ESCAPE '\\'");
    // The NOCASE index holds the plain name and the key (demo, entry): no table look-up, and
    // its rows come in demo and entry order.
    s.playersOf = db.prepare("SELECT demo_id, plain_name FROM players WHERE plain_name = ?1 COLLATE NOCASE");
    s.playersNamed = db.prepare(
        "SELECT demo_id, name FROM players WHERE plain_name = ?1 COLLATE NOCASE ORDER BY demo_id, entry");
    s.playersColoured = db.prepare("SELECT demo_id, name FROM players WHERE instr(lower(name), lower(?1)) > 0 "
                                   "ORDER BY demo_id, entry");
    s.demosOfMap = db.prepare("SELECT id, map FROM demos WHERE map = ?1");
    s.demosOfServer = db.prepare("SELECT id, server FROM demos WHERE server = ?1");
    // The distinct chat texts an expression finds (their ids alone: no row is read), then
    // each text's row (the text, the line kept in place, whether chat_said holds more) and,
    // when it does, the text's range of chat_said in line order.
    s.chatTexts = db.prepare("SELECT rowid FROM chat_text WHERE chat_text MATCH ?1");
    s.chatText = db.prepare("SELECT text, line_id, game_ms, team_only, speaker, more FROM chat_texts WHERE id = ?1");
    s.chatSaid = db.prepare(
        "SELECT line_id, game_ms, team_only, speaker FROM chat_said WHERE text_id = ?1 ORDER BY line_id");
    // Every searched chat line's text id in line order (the two tables' line indexes merged),
    // and a line's fields from chat.
    s.chatInOrder = db.prepare("SELECT line_id, id FROM chat_texts WHERE line_id IS NOT NULL "
                               "UNION ALL SELECT line_id, text_id FROM chat_said ORDER BY 1");
    s.chatLine = db.prepare("SELECT game_ms, team_only, speaker, text FROM chat WHERE demo_id = ?1 AND line = ?2");
    // Every player in demo and entry order (the table's own order).
    s.playersInOrder = db.prepare("SELECT demo_id, plain_name, name FROM players ORDER BY demo_id, entry");
    s.chatOf = db.prepare("SELECT line, game_ms, team_only, speaker, text FROM chat WHERE demo_id = ?1 ORDER BY line");
    s.filter = db.prepare((QByteArray("SELECT id FROM demos WHERE ") + FilterConditions + " ORDER BY id").constData());
    s.filterOne = db.prepare((QByteArray("SELECT id FROM demos WHERE id = ?7 AND ") + FilterConditions).constData());
    // A chat word finds thousands of texts said once, each one page of chat_texts read by
    // its id: the connection's page cache grows to SearchCacheKiB (pages are taken only as
    // they are read), so the pages of one search are still there for the next one when the
    // catalogue's reads of the index come between.
    if (const std::int64_t kib = -db.queryInt("PRAGMA cache_size"); kib > 0 && kib < SearchCacheKiB)
        db.exec(QByteArray("PRAGMA cache_size = -" + QByteArray::number(SearchCacheKiB)).constData());
}

Searcher::~Searcher() = default;

namespace {

// The parts of one run: the statements and what each part of the query found.
class Run {
public:
    Run(sqlite::Statement& termsTri, sqlite::Statement& termsLike) : m_tri(termsTri), m_like(termsLike) {}

    // The kept names of a kind that hold text (letter case ignored).
    std::vector<QString> terms(TermKind kind, const QString& text)
    {
        std::vector<QString> out;
        // Three characters and more: the trigram index; shorter texts: the distinct names.
        sqlite::Statement& s = text.size() >= 3 ? m_tri : m_like;
        s.reset();
        s.bind(1, int(kind)).bindText(2, text.size() >= 3 ? ftsString(text) : likePattern(text));
        while (s.step())
            out.push_back(s.text(0));
        s.reset();
        return out;
    }

private:
    sqlite::Statement& m_tri;
    sqlite::Statement& m_like;
};

void setDemoFilters(sqlite::Statement& s, const Query& q)
{
    const auto opt = [&](int at, const std::optional<std::int64_t>& v) {
        if (v)
            s.bind(at, *v);
        else
            s.bindNull(at);
    };
    opt(1, q.since);
    opt(2, q.until);
    opt(3, q.minMs);
    opt(4, q.maxMs);
    if (q.protocol)
        s.bind(5, *q.protocol);
    else
        s.bindNull(5);
    if (q.gameType.trimmed().isEmpty())
        s.bindNull(6);
    else
        s.bindText(6, q.gameType.trimmed());
}

} // namespace

Result Searcher::run(const Query& query, std::size_t limit)
{
    return search(query, limit, NoLimit);
}

Result Searcher::runDemos(const Query& query, std::size_t demoLimit)
{
    return search(query, NoLimit, demoLimit);
}

Result Searcher::search(const Query& query, std::size_t limit, std::size_t demoLimit)
{
    Result result;
    Statements& s = *m_st;
    Run runner(s.termsTri, s.termsLike);

    PartText player, speaker, map, server, any;
    QString error;
    if (!partText(query.player, player, error) || !partText(query.speaker, speaker, error) ||
        !partText(query.map, map, error) || !partText(query.server, server, error)) {
        result.error = error;
        return result;
    }
    QString chatExpr;
    if (!query.chat.trimmed().isEmpty()) {
        chatExpr = ftsExpression(query.chat, &error);
        if (chatExpr.isEmpty()) {
            result.error = error;
            return result;
        }
    }
    QString anyChat;
    if (!query.any.trimmed().isEmpty()) {
        if (query.any.size() > MaxChatLength) {
            result.error = invalid(QStringLiteral("a search text is at most %1 characters").arg(MaxChatLength));
            return result;
        }
        if (query.any.trimmed().size() <= MaxPartLength)
            partText(query.any, any, error);
        // In "Any" a text that holds no word searches the names alone.
        anyChat = ftsExpression(query.any);
    }
    const bool filters = query.since || query.until || query.minMs || query.maxMs || query.protocol ||
                         !query.gameType.trimmed().isEmpty();
    // A query of one part (no filters) with a demo limit: each of the part's streams of
    // lines (one per kept name, the chat text's lines) comes in demo order, so its first
    // demoLimit + 1 demos hold every line of the union's first demoLimit + 1 demos; the rest
    // need not be read.
    const int partCount = int(player.set()) + int(map.set()) + int(server.set()) +
                          int(!chatExpr.isEmpty() || speaker.set()) + int(!query.any.trimmed().isEmpty());
    const std::size_t streamDemos = demoLimit != NoLimit && partCount == 1 && !filters ? demoLimit + 1 : NoLimit;
    // Whether a stream's row of demo `id` is past its streamDemos demos (counting it when not).
    struct StreamCount {
        std::size_t demos = 0;
        std::int64_t last = -1;
        bool past(std::int64_t id, std::size_t most)
        {
            if (id == last)
                return false;
            if (demos == most)
                return true;
            ++demos;
            last = id;
            return false;
        }
    };

    try {
        // Chat lines kept but not yet in the search tables (a run of full reads under way or
        // stopped halfway) are put there first, so every kept line is found.
        while (m_index.indexWaitingChat()) {
        }
        ReadTransaction reading(m_index.database());
        // ---- The parts that name demos, each with its lines -------------------------------
        const auto playerHits = [&](const PartText& part, Hits& hits) {
            if (part.plain.isEmpty()) {
                // Colour codes alone: the names that hold them.
                s.playersColoured.reset();
                s.playersColoured.bindText(1, part.coloured);
                StreamCount count;
                while (s.playersColoured.step()) {
                    const QString name = s.playersColoured.text(1);
                    const std::int64_t id = s.playersColoured.int64(0);
                    if (count.past(id, streamDemos))
                        break;
                    hits[id].push_back({{id, Match::Kind::Player, plainOf(name), -1}});
                }
                s.playersColoured.reset();
                return;
            }
            const std::vector<QString> terms = runner.terms(TermKind::Player, part.plain);
            Hits found;
            std::size_t rows = 0;
            bool scan = false;
            for (const QString& term : terms) {
                // With colour codes the coloured names are checked; else the plain ones suffice.
                sqlite::Statement& of = part.coloured.isEmpty() ? s.playersOf : s.playersNamed;
                of.reset();
                of.bindText(1, term);
                StreamCount count;
                while (of.step()) {
                    const QString name = of.text(1);
                    if (!part.coloured.isEmpty() && !nameHolds(name, part))
                        continue;
                    const std::int64_t id = of.int64(0);
                    if (count.past(id, streamDemos))
                        break;
                    found[id].push_back({{id, Match::Kind::Player, part.coloured.isEmpty() ? name : plainOf(name), -1}});
                    ++rows;
                }
                of.reset();
                // Many names of many demos (the first letters of a name) with a demo limit:
                // the players are read in demo order instead, up to the limit.
                if (streamDemos != NoLimit && rows > ScanAfterRows) {
                    scan = true;
                    break;
                }
            }
            if (scan) {
                found.clear();
                QSet<QString> wanted;
                wanted.reserve(qsizetype(terms.size()));
                for (const QString& term : terms)
                    wanted.insert(term.toLower());
                s.playersInOrder.reset();
                StreamCount count;
                while (s.playersInOrder.step()) {
                    const QString plain = s.playersInOrder.text(1);
                    if (!wanted.contains(plain.toLower()) ||
                        (!part.coloured.isEmpty() && !nameHolds(s.playersInOrder.text(2), part)))
                        continue;
                    const std::int64_t id = s.playersInOrder.int64(0);
                    if (count.past(id, streamDemos))
                        break;
                    found[id].push_back({{id, Match::Kind::Player, plain, -1}});
                }
                s.playersInOrder.reset();
            }
            for (auto& [id, lines] : found) {
                Lines& to = hits[id];
                to.insert(to.end(), lines.begin(), lines.end());
            }
        };
        const auto columnHits = [&](TermKind kind, const PartText& part, Hits& hits) {
            sqlite::Statement& of = kind == TermKind::Map ? s.demosOfMap : s.demosOfServer;
            const Match::Kind matchKind = kind == TermKind::Map ? Match::Kind::Map : Match::Kind::Server;
            if (part.plain.isEmpty())
                return; // colour codes alone name no map or server (their plain names are kept)
            for (const QString& term : runner.terms(kind, part.plain)) {
                of.reset();
                of.bindText(1, term);
                StreamCount count;
                while (of.step() && !count.past(of.int64(0), streamDemos))
                    hits[of.int64(0)].push_back({{of.int64(0), matchKind, of.text(1), -1}});
                of.reset();
            }
        };
        // Chat lines of a full-text expression; only the lines whose speaker holds the
        // speaker part when one is given. At most `cap` lines are taken (the first ones, in
        // demo and line order).
        // Each distinct text's lines are one stream in line order: a stream stops where the
        // union's would (cap lines, streamDemos demos), the streams are merged by line, and
        // each text and speaker is made plain once.
        const auto chatHits = [&](const QString& expr, const PartText* who, Hits& hits, std::size_t cap) {
            std::vector<std::int64_t> textIds;
            s.chatTexts.reset();
            s.chatTexts.bindText(1, expr);
            while (s.chatTexts.step())
                textIds.push_back(s.chatTexts.int64(0));
            s.chatTexts.reset();
            std::sort(textIds.begin(), textIds.end()); // in rowid order already: a check
            std::vector<Said> said;
            std::vector<QString> texts;
            Speakers speakers;
            const std::size_t budget = streamDemos == NoLimit ? NoLimit : scanChatAfter(streamDemos);
            bool scan = false;
            for (const std::int64_t textId : textIds) {
                if (said.size() > budget) {
                    scan = true;
                    break;
                }
                s.chatText.reset();
                s.chatText.bind(1, textId);
                if (!s.chatText.step()) {
                    s.chatText.reset();
                    continue;
                }
                const auto text = std::uint32_t(texts.size());
                texts.push_back(plainOf(s.chatText.text(0)));
                std::size_t taken = 0;
                StreamCount count;
                // One line of the stream, in line order; false when the stream stops.
                const auto take = [&](std::int64_t lineId, std::int64_t gameMs, bool teamOnly, const QString& who_) {
                    if (taken == cap)
                        return false;
                    const std::uint32_t speaker = speakers.of(who_, who);
                    if (who && !speakers.holds[speaker])
                        return true;
                    if (count.past(lineId >> demoindex::ChatLineBits, streamDemos))
                        return false;
                    said.push_back({lineId, gameMs, text, speaker, teamOnly});
                    ++taken;
                    return true;
                };
                // The line kept in place comes where its id falls among the range's.
                const bool placed = !s.chatText.isNull(1);
                const std::int64_t placedId = placed ? s.chatText.int64(1) : 0;
                const std::int64_t placedMs = placed ? s.chatText.int64(2) : 0;
                const bool placedTeam = placed && s.chatText.int64(3) != 0;
                const QString placedWho = placed ? s.chatText.text(4) : QString();
                const bool more = s.chatText.int64(5) != 0;
                s.chatText.reset();
                bool pending = placed, going = true;
                if (more) {
                    s.chatSaid.reset();
                    s.chatSaid.bind(1, textId);
                    while (going && s.chatSaid.step()) {
                        const std::int64_t lineId = s.chatSaid.int64(0);
                        if (pending && placedId < lineId) {
                            pending = false;
                            going = take(placedId, placedMs, placedTeam, placedWho);
                            if (!going)
                                break;
                        }
                        going = take(lineId, s.chatSaid.int64(1), s.chatSaid.int64(2) != 0, s.chatSaid.text(3));
                    }
                    s.chatSaid.reset();
                }
                if (going && pending)
                    take(placedId, placedMs, placedTeam, placedWho);
            }
            if (scan) {
                // The lines in line order, each kept when its text is one found, up to the
                // demo limit; a line's fields from chat, its text made plain as it was kept.
                said.clear();
                texts.clear();
                s.chatInOrder.reset();
                std::size_t taken = 0;
                StreamCount count;
                while (taken < cap && s.chatInOrder.step()) {
                    if (!std::binary_search(textIds.begin(), textIds.end(), s.chatInOrder.int64(1)))
                        continue;
                    const std::int64_t lineId = s.chatInOrder.int64(0);
                    s.chatLine.reset();
                    s.chatLine.bind(1, lineId >> demoindex::ChatLineBits).bind(2, lineId & demoindex::MaxSearchedChatLine);
                    if (s.chatLine.step()) {
                        const std::uint32_t speaker = speakers.of(s.chatLine.text(2), who);
                        if (!who || speakers.holds[speaker]) {
                            if (count.past(lineId >> demoindex::ChatLineBits, streamDemos))
                                break;
                            texts.push_back(plainOf(
                                QString::fromLatin1(demoindex::PlainText(s.chatLine.text(3).toLatin1()))));
                            said.push_back({lineId, s.chatLine.int64(0), std::uint32_t(texts.size() - 1), speaker,
                                            s.chatLine.int64(1) != 0});
                            ++taken;
                        }
                    }
                    s.chatLine.reset();
                }
                s.chatLine.reset();
                s.chatInOrder.reset();
            } else if (textIds.size() > 1)
                std::sort(said.begin(), said.end(), [](const Said& a, const Said& b) { return a.lineId < b.lineId; });
            std::size_t taken = 0;
            StreamCount count;
            auto at = hits.end();
            for (const Said& line : said) {
                const std::int64_t id = line.lineId >> demoindex::ChatLineBits;
                if (taken == cap || count.past(id, streamDemos))
                    break;
                if (at == hits.end() || at->first != id)
                    at = hits.try_emplace(at, id);
                at->second.push_back({{id, Match::Kind::Chat,
                                       chatLineText(line.gameMs, line.teamOnly, speakers.plain[line.speaker], texts[line.text]),
                                       line.gameMs}});
                ++taken;
            }
        };
        // The lines said by a speaker: in the demos where a player of that name was.
        const auto speakerHits = [&](const PartText& who, Hits& hits) {
            Hits players;
            playerHits(who, players);
            for (const auto& [id, lines] : players) {
                s.chatOf.reset();
                s.chatOf.bind(1, id);
                while (s.chatOf.step()) {
                    const QString name = s.chatOf.text(3);
                    if (!nameHolds(name, who))
                        continue;
                    const std::int64_t ms = s.chatOf.int64(1);
                    hits[id].push_back({{id, Match::Kind::Chat,
                                         chatLineText(ms, s.chatOf.int64(2) != 0, plainOf(name), plainOf(s.chatOf.text(4))),
                                         ms}});
                }
                s.chatOf.reset();
            }
        };

        std::vector<Hits> parts;
        if (player.set()) {
            parts.emplace_back();
            playerHits(player, parts.back());
        }
        if (map.set()) {
            parts.emplace_back();
            columnHits(TermKind::Map, map, parts.back());
        }
        if (server.set()) {
            parts.emplace_back();
            columnHits(TermKind::Server, server, parts.back());
        }
        if (!chatExpr.isEmpty()) {
            // The chat text alone: every line it finds is a match, so the lines past the
            // limit need not be taken.
            const bool alone = parts.empty() && !speaker.set() && !map.set() && !server.set() &&
                               query.any.trimmed().isEmpty() && !filters;
            parts.emplace_back();
            chatHits(chatExpr, speaker.set() ? &speaker : nullptr, parts.back(),
                     alone && limit < std::numeric_limits<std::size_t>::max() ? limit + 1 : std::numeric_limits<std::size_t>::max());
        } else if (speaker.set()) {
            parts.emplace_back();
            speakerHits(speaker, parts.back());
        }
        if (!query.any.trimmed().isEmpty()) {
            Hits either;
            if (any.set()) {
                playerHits(any, either);
                columnHits(TermKind::Map, any, either);
                columnHits(TermKind::Server, any, either);
            }
            if (!anyChat.isEmpty())
                chatHits(anyChat, nullptr, either, std::numeric_limits<std::size_t>::max());
            parts.push_back(std::move(either));
        }

        // ---- Every part must hold: the demos of the first part found by all others --------
        std::vector<std::int64_t> ids;
        std::map<std::int64_t, Lines> lines;
        if (!parts.empty()) {
            std::sort(parts.begin(), parts.end(), [](const Hits& a, const Hits& b) { return a.size() < b.size(); });
            for (auto& [id, first] : parts.front()) {
                bool all = true;
                for (std::size_t p = 1; p < parts.size() && all; ++p)
                    all = parts[p].count(id) != 0;
                if (all)
                    ids.push_back(id);
            }
        }
        // ---- Filters on the demo's own values ------------------------------------------------
        if (filters) {
            if (parts.empty()) {
                s.filter.reset();
                setDemoFilters(s.filter, query);
                while (s.filter.step())
                    ids.push_back(s.filter.int64(0));
                s.filter.reset();
            } else {
                std::vector<std::int64_t> kept;
                for (const std::int64_t id : ids) {
                    s.filterOne.reset();
                    setDemoFilters(s.filterOne, query);
                    s.filterOne.bind(7, id);
                    if (s.filterOne.step())
                        kept.push_back(id);
                    s.filterOne.reset();
                }
                ids = std::move(kept);
            }
        }

        // ---- The matches: each demo's lines, by kind (players, map, server, chat) --------------
        const auto kindOrder = [](Match::Kind k) {
            switch (k) {
            case Match::Kind::Player: return 0;
            case Match::Kind::Map: return 1;
            case Match::Kind::Server: return 2;
            case Match::Kind::Chat: return 3;
            case Match::Kind::Demo: return 4;
            }
            return 4;
        };
        std::size_t demosShown = 0;
        for (const std::int64_t id : ids) {
            if (demosShown == demoLimit) {
                result.truncated = true;
                return result;
            }
            ++demosShown;
            if (parts.size() == 1) {
                // One part: its lines are the demo's, already in order (one kind, or "Any"'s
                // kinds put in order below).
                Lines& one = parts.front().find(id)->second;
                if (one.size() > 1 && !std::is_sorted(one.begin(), one.end(), [&](const Hit& a, const Hit& b) {
                        return kindOrder(a.match.kind) < kindOrder(b.match.kind);
                    }))
                    std::stable_sort(one.begin(), one.end(), [&](const Hit& a, const Hit& b) {
                        return kindOrder(a.match.kind) < kindOrder(b.match.kind);
                    });
                for (Hit& hit : one) {
                    if (result.matches.size() >= limit) {
                        result.truncated = true;
                        return result;
                    }
                    result.matches.push_back(std::move(hit.match));
                }
                continue;
            }
            Lines demoLines;
            for (const Hits& part : parts) {
                const auto it = part.find(id);
                if (it != part.end())
                    demoLines.insert(demoLines.end(), it->second.begin(), it->second.end());
            }
            if (parts.empty())
                demoLines.push_back({{id, Match::Kind::Demo, QString(), -1}});
            if (demoLines.size() > 1)
                std::stable_sort(demoLines.begin(), demoLines.end(), [&](const Hit& a, const Hit& b) {
                    return kindOrder(a.match.kind) < kindOrder(b.match.kind);
                });
            // A line found by two parts (a name searched as player and as "Any") shows once.
            std::set<std::tuple<int, std::int64_t, QString>> seen;
            for (Hit& hit : demoLines) {
                if (parts.size() > 1 && !seen.insert({kindOrder(hit.match.kind), hit.match.gameMs, hit.match.line}).second)
                    continue;
                if (result.matches.size() >= limit) {
                    result.truncated = true;
                    return result;
                }
                result.matches.push_back(std::move(hit.match));
            }
        }
    } catch (const sqlite::Error& e) {
        result.matches.clear();
        result.truncated = false;
        result.error = invalid(QString::fromUtf8(e.what()));
    }
    return result;
}

// ---- Duplicates, player pages, rows -------------------------------------------------------------

std::vector<DuplicateGroup> findDuplicates(demoindex::CollectionIndex& index)
{
    sqlite::Statement s = index.database().prepare(
        "SELECT content_hash, id FROM demos WHERE content_hash IN "
        "(SELECT content_hash FROM demos WHERE content_hash IS NOT NULL GROUP BY content_hash HAVING count(*) > 1) "
        "ORDER BY content_hash, id");
    std::vector<DuplicateGroup> groups;
    while (s.step()) {
        const std::uint64_t hash = std::uint64_t(s.int64(0));
        if (groups.empty() || groups.back().hash != hash)
            groups.push_back({hash, {}});
        groups.back().demoIds.push_back(s.int64(1));
    }
    std::stable_sort(groups.begin(), groups.end(), [](const DuplicateGroup& a, const DuplicateGroup& b) {
        if (a.demoIds.size() != b.demoIds.size())
            return a.demoIds.size() > b.demoIds.size();
        return a.demoIds.front() < b.demoIds.front();
    });
    return groups;
}

std::int64_t demosWithPlayer(demoindex::CollectionIndex& index, const QByteArray& name)
{
    sqlite::Statement s = index.database().prepare(
        "SELECT count(DISTINCT demo_id) FROM players WHERE plain_name = ?1 COLLATE NOCASE AND name = ?2");
    s.bindLatin1(1, demoindex::PlainText(name)).bindLatin1(2, name);
    return s.step() ? s.int64(0) : 0;
}

struct DemoRows::Statement {
    sqlite::Statement s;
};

DemoRows::DemoRows(demoindex::CollectionIndex& index)
    : m_s(std::make_unique<Statement>(Statement{index.database().prepare(
          "SELECT d.pak_id, d.dir, d.name, d.row_size, d.row_time, d.info, d.state, d.duration_ms, p.folder, p.name "
          "FROM demos d LEFT JOIN paks p ON p.id = d.pak_id WHERE d.id = ?1")}))
{
}

DemoRows::~DemoRows() = default;

std::optional<DemoEntry> demoRow(demoindex::CollectionIndex& index, std::int64_t id)
{
    return DemoRows(index).row(id);
}

std::optional<DemoEntry> DemoRows::row(std::int64_t id)
{
    sqlite::Statement& s = m_s->s;
    s.reset();
    s.bind(1, id);
    if (!s.step())
        return std::nullopt;
    DemoEntry row;
    const QByteArray info = s.blob(5);
    if (s.isNull(0)) {
        row = DiskDemoRow(platform::decodeName(s.blob(2)), platform::decodeName(s.blob(1)), s.int64(3), s.int64(4), info);
    } else {
        KnownRows::PakMember member;
        member.name = platform::decodeName(s.blob(2));
        member.size = s.int64(3);
        member.dosTime = std::uint32_t(s.int64(4));
        member.info = info;
        row = PakDemoRow(platform::decodeName(s.blob(8)) + QLatin1Char('/') + platform::decodeName(s.blob(9)), member);
    }
    row.IndexId = id;
    const auto state = demoindex::ReadState(s.int32(6));
    if ((state == demoindex::ReadState::Read || state == demoindex::ReadState::Partial) && !s.isNull(7))
        row.DurationMs = s.int64(7);
    s.reset();
    return row;
}

} // namespace search
