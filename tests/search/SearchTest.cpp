// Search inside demos over a real collection index: the fixtures' chat lines and players,
// the rules of the full-text expression, hostile text, filters, the index's upkeep of what
// it searches, the migration of an older index, duplicates.
#include "search/Search.h"

#include "catalogue/Catalogue.h"
#include "index/FullReads.h"
#include "index/IndexedCatalogue.h"
#include "index/SearchTables.h"
#include "support/Fixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <limits>

namespace {

using demoindex::CollectionIndex;
using demoindex::DemoContent;
using search::Match;
using search::Query;

// The lines of a result as "kind|line|gameMs" texts, in result order.
std::vector<std::string> linesOf(const search::Result& r)
{
    std::vector<std::string> out;
    for (const Match& m : r.matches)
        out.push_back(std::to_string(int(m.kind)) + "|" + m.line.toStdString() + "|" + std::to_string(m.gameMs));
    return out;
}

std::string line(Match::Kind kind, const char* text, std::int64_t ms = -1)
{
    return std::to_string(int(kind)) + "|" + text + "|" + std::to_string(ms);
}

// ---- The fixtures ------------------------------------------------------------------------------

class FixtureSearch : public ::testing::Test {
protected:
    void SetUp() override
    {
        REELCASTER_NEED_FIXTURES("demos");
        demos = tmp.filePath(QStringLiteral("demos"));
        ASSERT_TRUE(QDir().mkpath(demos));
        for (const char* name : {"udt_dm_68_team_chat.dm_68", "udt_dm_68_osp_chat.dm_68", "udt_dm3_tdm.dm3"})
            ASSERT_TRUE(QFile::copy(testsupport::fixtureFolder("demos") + QLatin1String(name),
                                    demos + QLatin1Char('/') + QLatin1String(name)));
        index = CollectionIndex::openTemporary();
        Catalogue list;
        QString failure;
        demoindex::BuildIndexedCatalogue(list, demos, {}, *index, demoindex::Trust::Verify, nullptr, &failure);
        ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
        demoindex::ReadPendingDemos(*index, demos, {});
        for (int i = 0; i < list.size(); ++i)
            ids[list.at(i).Caption] = list.at(i).IndexId;
    }

    QTemporaryDir tmp;
    QString demos;
    std::unique_ptr<CollectionIndex> index;
    std::map<QString, std::int64_t> ids;
};

TEST_F(FixtureSearch, ChatLinesAreFoundByTheirWordsWithSpeakerAndGameTime)
{
    // The lines as the demos' own chat and tchat commands give them: the speaker, the text,
    // a team line marked, the time from the first snapshot.
    const QString team = QStringLiteral("udt_dm_68_team_chat.dm_68");
    const QString osp = QStringLiteral("udt_dm_68_osp_chat.dm_68");
    struct Case {
        const char* chat;
        QString demo;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"stuff", osp, {line(Match::Kind::Chat, "00:05 myT: I'm saying stuff", 5775)}},
        {"\"that you care\"", osp, {line(Match::Kind::Chat, "00:12 myT: not that you care anyway", 12342)}},
        {"car*", osp, {line(Match::Kind::Chat, "00:12 myT: not that you care anyway", 12342)}},
        {"BYE", osp, {line(Match::Kind::Chat, "00:14 myT: bye!", 14916)}},
        {"b", team, {line(Match::Kind::Chat, "00:06 (team) sausage: b", 6600)}},
        {"e", team, {line(Match::Kind::Chat, "00:27 (team) sausage: e", 27225)}},
    };
    search::Searcher searcher(*index);
    for (const Case& c : cases) {
        Query q;
        q.chat = QString::fromUtf8(c.chat);
        const search::Result r = searcher.run(q);
        ASSERT_TRUE(r.error.isEmpty()) << c.chat << ": " << r.error.toStdString();
        std::vector<std::string> inDemo;
        for (const Match& m : r.matches)
            if (m.demoId == ids[c.demo])
                inDemo.push_back(linesOf({{m}, {}, false}).front());
        EXPECT_EQ(inDemo, c.lines) << c.chat;
    }
    // A phrase across two lines is no line's: nothing.
    Query across;
    across.chat = QStringLiteral("\"stuff not\"");
    EXPECT_TRUE(searcher.run(across).matches.empty());
    // The speaker narrows the chat lines.
    Query said;
    said.chat = QStringLiteral("b OR e"); // "OR" is a word here, not an operator: no line holds all three
    EXPECT_TRUE(searcher.run(said).matches.empty());
    said.chat = QStringLiteral("stuff");
    said.speaker = QStringLiteral("sausage");
    EXPECT_TRUE(searcher.run(said).matches.empty());
    said.speaker = QStringLiteral("MY");
    EXPECT_EQ(searcher.run(said).matches.size(), 1u);
    // The speaker alone: every line the speaker said.
    Query speaker;
    speaker.speaker = QStringLiteral("sausage");
    const search::Result all = searcher.run(speaker);
    ASSERT_EQ(all.matches.size(), 5u);
    EXPECT_EQ(all.matches.front().line, QStringLiteral("00:01 (team) sausage: a"));
    EXPECT_EQ(all.matches.front().gameMs, 1650);
}

TEST_F(FixtureSearch, PlayersAreFoundByPartOfTheirPlainNameOrTheirColouredName)
{
    search::Searcher searcher(*index);
    const std::int64_t tdm = ids[QStringLiteral("udt_dm3_tdm")];
    struct Case {
        const char* player;
        std::vector<std::string> lines; // the tdm demo's matches
    };
    const Case cases[] = {
        // "^4QIL^3-^7trixie" by part of its plain form, letter case ignored.
        {"qil-TRIX", {line(Match::Kind::Player, "QIL-trixie")}},
        // "^1nb^7-^1sir^7ex" by its plain form, and two of its fellows by a short part.
        {"nb-sirex", {line(Match::Kind::Player, "nb-sirex")}},
        {"ex", {line(Match::Kind::Player, "nb-sirex")}},
        // A text with colour codes: names holding those codes as typed.
        {"^1sir^7ex", {line(Match::Kind::Player, "nb-sirex")}},
        {"^2sir^7ex", {}},
        {"^4QIL", {line(Match::Kind::Player, "QIL-trixie")}},
        {"nobody-here", {}},
    };
    for (const Case& c : cases) {
        Query q;
        q.player = QString::fromUtf8(c.player);
        const search::Result r = searcher.run(q);
        ASSERT_TRUE(r.error.isEmpty()) << c.player;
        std::vector<std::string> inDemo;
        for (const Match& m : r.matches)
            if (m.demoId == tdm)
                inDemo.push_back(linesOf({{m}, {}, false}).front());
        EXPECT_EQ(inDemo, c.lines) << c.player;
    }
    // The player page's count: the exact name, colour codes kept.
    EXPECT_EQ(search::demosWithPlayer(*index, "^4QIL^3-^7trixie"), 1);
    EXPECT_EQ(search::demosWithPlayer(*index, "QIL-trixie"), 0);
    // Map and server of the demo's server information, by a part, letter case ignored.
    Query where;
    where.map = QStringLiteral("DM7");
    where.server = QStringLiteral("teamplay.net");
    const search::Result r = searcher.run(where);
    EXPECT_EQ(linesOf(r), (std::vector<std::string>{line(Match::Kind::Map, "q3dm7"),
                                                    line(Match::Kind::Server, "East Teamplay.Net Teams 2")}));
}

// ---- The full-text expression ------------------------------------------------------------------

TEST(ChatExpression, KeepsWordsPhrasesAndPrefixesAndQuotesEverythingElse)
{
    struct Case {
        const char* typed;
        const char* expression; // empty: not valid
    };
    const Case cases[] = {
        {"gg", "\"gg\""},
        {"gg wp", "\"gg\" \"wp\""},
        {"\"gg wp\"", "\"gg wp\""},
        {"gg*", "\"gg\"*"},
        {"\"good g\"*", "\"good g\"*"},
        {"\"unbalanced phrase", "\"unbalanced phrase\""},
        {"say \"it\" now", "\"say\" \"it\" \"now\""},
        // The full-text syntax is words here: operators, columns, NEAR, carets, parentheses.
        {"NEAR(gg wp)", "\"NEAR(gg\" \"wp)\""},
        {"a OR b NOT c", "\"a\" \"OR\" \"b\" \"NOT\" \"c\""},
        {"chat: x", "\"chat:\" \"x\""},
        {"^gg +wp", "\"^gg\" \"+wp\""},
        {"it's", "\"it's\""},
        {"*gg", "\"*gg\""},
        {"'; DROP TABLE chat; --", "\"DROP\" \"TABLE\" \"chat;\""},
        // Nothing to look for.
        {"", ""},
        {"\"", ""},
        {"\"\"", ""},
        {"* ** -- ; '", ""},
    };
    for (const Case& c : cases) {
        QString error;
        const QString expression = search::ftsExpression(QString::fromUtf8(c.typed), &error);
        EXPECT_EQ(expression.toStdString(), c.expression) << c.typed;
        EXPECT_EQ(error.isEmpty(), *c.expression != '\0') << c.typed;
        if (!error.isEmpty()) {
            EXPECT_TRUE(error.startsWith(QStringLiteral("not a valid search: "))) << error.toStdString();
        }
    }
    QString error;
    EXPECT_TRUE(search::ftsExpression(QString(search::MaxChatLength + 1, QLatin1Char('a')), &error).isEmpty());
    EXPECT_TRUE(error.startsWith(QStringLiteral("not a valid search: ")));
    EXPECT_TRUE(search::ftsExpression(QStringLiteral("w ").repeated(search::MaxChatWords + 1), &error).isEmpty());
    EXPECT_FALSE(search::ftsExpression(QStringLiteral("w ").repeated(search::MaxChatWords), &error).isEmpty());
}

// ---- Generated demos ---------------------------------------------------------------------------

// An index with demos made by the test, through the index's own writes.
class GeneratedSearch : public ::testing::Test {
protected:
    std::int64_t addDemo(const QByteArray& name, const QByteArray& info, const DemoContent& content,
                         std::int64_t rowTime = 1700000000, std::int64_t size = 100000)
    {
        demoindex::Stamp stamp;
        stamp.regular = true;
        stamp.size = size;
        const std::int64_t id = index->putDiskDemo("/demos", name, stamp, true, size, rowTime, info, false);
        index->putContent(id, content, true);
        index->flush();
        return id;
    }
    static DemoContent content(std::vector<demoindex::PlayerEntry> players, std::vector<demoindex::ChatLine> chat,
                               std::int64_t durationMs = 600000, std::uint64_t hash = 0)
    {
        DemoContent c;
        c.state = demoindex::ReadState::Read;
        c.durationMs = durationMs;
        c.players = std::move(players);
        c.chat = std::move(chat);
        if (hash)
            c.hash = hash;
        return c;
    }
    void SetUp() override
    {
        index = CollectionIndex::openTemporary();
        duel = addDemo("duel.dm_68", "\\mapname\\Q3DM17\\g_gametype\\1\\protocol\\68\\sv_hostname\\^1Red ^7Arena\\",
                       content({{0, "^1Ana^7rki", 0, 20}, {1, "Visor", 0, 3}},
                               {{61000, false, "^1Ana^7rki", "^2gg wp"}, {75000, true, "Visor", "rocket at mega"},
                                {80000, false, "Visor", "'; DROP TABLE chat; --"}}),
                       1700000000);
        ctf = addDemo("ctf.dm3", "\\mapname\\q3ctf1\\g_gametype\\4\\protocol\\45\\sv_hostname\\Blue Base\\",
                      content({{0, "Doom", 1, 7}, {1, "Anarchy", 2, 1}}, {{5000, false, "Doom", "NEAR(gg \"quoted\""}},
                              1200000),
                      1600000000);
        unread = addDemo("unread.dm3", "\\mapname\\q3dm6\\g_gametype\\0\\protocol\\43\\", DemoContent{}, 1650000000,
                         1000000);
    }

    std::unique_ptr<CollectionIndex> index;
    std::int64_t duel = 0, ctf = 0, unread = 0;
};

TEST_F(GeneratedSearch, HostileTextGivesResultsOrAClearMessage)
{
    search::Searcher searcher(*index);
    const QString longText(10000, QLatin1Char('x'));
    const QString longWords = QStringLiteral("gg ").repeated(3000);
    const QStringList hostile = {"\"",           "'",          ";",         "--",        "*",
                                 "NEAR(",        "NEAR(gg",    "\"gg wp",   "gg\"wp\"",  "'; DROP TABLE chat; --",
                                 "%",            "_",          "\\",        "^",         "^^",
                                 "a\"b'c;d--e*", "(((",        "col:umn",   "{x y}",     "gg AND",
                                 longText,       longWords,    "\0x"};
    const std::int64_t chatRows = index->database().queryInt("SELECT count(*) FROM chat");
    for (const QString& text : hostile) {
        for (search::Field field : {search::Field::Any, search::Field::Player, search::Field::Chat,
                                    search::Field::Map, search::Field::Server}) {
            const search::Result r = searcher.run(search::queryFor(text, field));
            if (!r.error.isEmpty()) {
                EXPECT_TRUE(r.error.startsWith(QStringLiteral("not a valid search: "))) << r.error.toStdString();
                EXPECT_FALSE(r.error.contains(QStringLiteral("SQL"), Qt::CaseInsensitive)) << r.error.toStdString();
                EXPECT_TRUE(r.matches.empty());
            }
        }
        Query speaker;
        speaker.speaker = text;
        speaker.chat = text;
        const search::Result r = searcher.run(speaker);
        EXPECT_TRUE(r.error.isEmpty() || r.error.startsWith(QStringLiteral("not a valid search: ")));
    }
    // Nothing was changed by the text.
    EXPECT_EQ(index->database().queryInt("SELECT count(*) FROM chat"), chatRows);
    // The text is searched for as it stands.
    const auto chat = [&](const char* text) { return linesOf(searcher.run(search::queryFor(QString::fromUtf8(text), search::Field::Chat))); };
    EXPECT_EQ(chat("'; DROP TABLE chat; --"), (std::vector<std::string>{line(Match::Kind::Chat, "01:20 Visor: '; DROP TABLE chat; --", 80000)}));
    EXPECT_EQ(chat("NEAR(gg"), (std::vector<std::string>{line(Match::Kind::Chat, "00:05 Doom: NEAR(gg \"quoted\"", 5000)}));
    EXPECT_EQ(chat("\"gg wp"), (std::vector<std::string>{line(Match::Kind::Chat, "01:01 Anarki: gg wp", 61000)}));
    EXPECT_EQ(chat("\"quoted gg\""), std::vector<std::string>{});
    EXPECT_EQ(searcher.run(search::queryFor(longText, search::Field::Chat)).error,
              QStringLiteral("not a valid search: a chat text is at most 1000 characters"));
    EXPECT_EQ(searcher.run(search::queryFor(longText, search::Field::Player)).error,
              QStringLiteral("not a valid search: a name is at most 256 characters"));
    // LIKE's wildcards in a short name are characters: no name holds "%" or "_".
    EXPECT_TRUE(searcher.run(search::queryFor(QStringLiteral("%"), search::Field::Player)).matches.empty());
    EXPECT_TRUE(searcher.run(search::queryFor(QStringLiteral("_"), search::Field::Player)).matches.empty());
}

TEST_F(GeneratedSearch, EveryPartMustHoldAndAnyIsEitherOne)
{
    search::Searcher searcher(*index);
    struct Case {
        const char* what;
        Query query;
        std::vector<std::string> lines;
    };
    const auto q = [](auto fill) {
        Query query;
        fill(query);
        return query;
    };
    const Case cases[] = {
        {"player and chat", q([](Query& x) { x.player = "visor"; x.chat = "mega"; }),
         {line(Match::Kind::Player, "Visor"), line(Match::Kind::Chat, "01:15 (team) Visor: rocket at mega", 75000)}},
        {"player and another demo's chat", q([](Query& x) { x.player = "visor"; x.chat = "quoted"; }), {}},
        {"map by part", q([](Query& x) { x.map = "dm1"; }), {line(Match::Kind::Map, "q3dm17")}},
        {"map of two characters", q([](Query& x) { x.map = "tf"; }), {line(Match::Kind::Map, "q3ctf1")}},
        {"server plain", q([](Query& x) { x.server = "red arena"; }), {line(Match::Kind::Server, "Red Arena")}},
        {"game type as shown", q([](Query& x) { x.map = "q3"; x.gameType = "capture the FLAG"; }), {line(Match::Kind::Map, "q3ctf1")}},
        {"protocol", q([](Query& x) { x.protocol = 43; }), {line(Match::Kind::Demo, "")}},
        {"exact length once read", q([](Query& x) { x.minMs = 1000000; x.maxMs = 1300000; }), {line(Match::Kind::Demo, "")}},
        {"estimated length until read", q([](Query& x) { x.minMs = 700000; x.maxMs = 800000; }), {line(Match::Kind::Demo, "")}},
        {"recorded since", q([](Query& x) { x.since = 1650000000; x.player = "a"; }),
         {line(Match::Kind::Player, "Anarki")}},
        {"recorded until", q([](Query& x) { x.until = 1650000000; x.player = "a"; }),
         {line(Match::Kind::Player, "Anarchy")}},
        {"any: player, map, server or chat", q([](Query& x) { x.any = "ar"; }),
         {line(Match::Kind::Player, "Anarki"), line(Match::Kind::Server, "Red Arena"), line(Match::Kind::Player, "Anarchy")}},
        {"any: a chat word", q([](Query& x) { x.any = "mega"; }),
         {line(Match::Kind::Chat, "01:15 (team) Visor: rocket at mega", 75000)}},
    };
    for (const Case& c : cases) {
        const search::Result r = searcher.run(c.query);
        EXPECT_TRUE(r.error.isEmpty()) << c.what << ": " << r.error.toStdString();
        EXPECT_EQ(linesOf(r), c.lines) << c.what;
    }
    // Which demo a filter-only match is.
    Query protocol;
    protocol.protocol = 43;
    EXPECT_EQ(searcher.run(protocol).matches.at(0).demoId, unread);
    // More matches than the limit: the first ones, and the result says so.
    Query everyone;
    everyone.player = QStringLiteral("a");
    const search::Result cut = searcher.run(everyone, 1);
    ASSERT_EQ(cut.matches.size(), 1u);
    EXPECT_TRUE(cut.truncated);
    EXPECT_FALSE(searcher.run(everyone).truncated);
    // The same for chat lines alone (the lines past the limit are not taken): "gg" in each demo.
    const Query gg = search::queryFor(QStringLiteral("gg"), search::Field::Chat);
    const search::Result first = searcher.run(gg, 1);
    ASSERT_EQ(first.matches.size(), 1u);
    EXPECT_EQ(first.matches[0].demoId, duel);
    EXPECT_TRUE(first.truncated);
    const search::Result both = searcher.run(gg, 2);
    EXPECT_EQ(both.matches.size(), 2u);
    EXPECT_FALSE(both.truncated);
}

TEST_F(GeneratedSearch, WhatIsSearchedFollowsTheDemosRows)
{
    search::Searcher searcher(*index);
    const auto found = [&](const char* chat) { return searcher.run(search::queryFor(QString::fromUtf8(chat), search::Field::Chat)).matches.size(); };
    ASSERT_EQ(found("mega"), 1u);
    // Read again with other lines: the old lines are gone, the new ones found.
    index->putContent(duel, content({{0, "Visor", 0, 3}}, {{1000, false, "Visor", "railgun"}}), true);
    index->flush();
    EXPECT_EQ(found("mega"), 0u);
    EXPECT_EQ(found("railgun"), 1u);
    // The file changed (kept again without its full read): its lines are no longer searched.
    demoindex::Stamp stamp;
    stamp.regular = true;
    index->putDiskDemo("/demos", "duel.dm_68", stamp, true, 5, 1, "\\mapname\\q3tourney2\\", false);
    index->flush();
    EXPECT_EQ(found("railgun"), 0u);
    // The map searched is the row's new one.
    EXPECT_TRUE(searcher.run(search::queryFor(QStringLiteral("q3dm17"), search::Field::Map)).matches.empty());
    EXPECT_EQ(searcher.run(search::queryFor(QStringLiteral("tourney"), search::Field::Map)).matches.size(), 1u);
    // A removed demo is found no more.
    index->removeDemo(ctf);
    index->flush();
    EXPECT_EQ(found("quoted"), 0u);
    EXPECT_EQ(index->database().queryInt("SELECT count(*) FROM chat_said"), 0);
    EXPECT_EQ(index->database().queryInt("SELECT count(*) FROM chat_texts WHERE line_id IS NOT NULL"), 0);
}

TEST_F(GeneratedSearch, APaksMembersAreSearchedByTheirRowsValues)
{
    // Each member keeps new map and server names: the ids given back are still the members'.
    demoindex::Stamp stamp;
    stamp.regular = true;
    std::vector<std::int64_t> ids;
    const std::int64_t pak = index->putPak("/base", "zz.pk3", stamp, true,
                                           {{"demos\\one.dm_68", 1000, 0x5A210000u, "\\mapname\\pakmap_one\\sv_hostname\\Pak One\\"},
                                            {"demos\\two.dm_68", 1000, 0x5A210000u, "\\mapname\\pakmap_two\\sv_hostname\\Pak Two\\"}},
                                           &ids);
    index->flush();
    const std::vector<demoindex::StoredDemo> members = index->members(pak);
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(ids, (std::vector<std::int64_t>{members[0].id, members[1].id}));
    search::Searcher searcher(*index);
    const search::Result r = searcher.run(search::queryFor(QStringLiteral("pakmap_t"), search::Field::Map));
    ASSERT_EQ(r.matches.size(), 1u);
    EXPECT_EQ(r.matches[0].demoId, members[1].id);
    // Its date is the DOS stamp's (2025-01-01).
    Query since;
    since.map = QStringLiteral("pakmap");
    since.since = 1735603200; // 2024-12-31
    since.until = 1735862400; // 2025-01-03
    EXPECT_EQ(searcher.run(since).matches.size(), 2u);
}

TEST_F(GeneratedSearch, DuplicatesAreGroupsOfTheSameContentLargestFirst)
{
    const DemoContent a = content({}, {}, 1000, 0x1111);
    const DemoContent b = content({}, {}, 1000, 0x2222);
    const std::int64_t a1 = addDemo("a1.dm3", "\\", a), b1 = addDemo("b1.dm3", "\\", b), a2 = addDemo("a2.dm3", "\\", a);
    const std::int64_t b2 = addDemo("b2.dm3", "\\", b), b3 = addDemo("b3.dm3", "\\", b);
    addDemo("single.dm3", "\\", content({}, {}, 1000, 0x3333));
    const std::vector<search::DuplicateGroup> groups = search::findDuplicates(*index);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].hash, 0x2222u);
    EXPECT_EQ(groups[0].demoIds, (std::vector<std::int64_t>{b1, b2, b3}));
    EXPECT_EQ(groups[1].demoIds, (std::vector<std::int64_t>{a1, a2}));
}

// A search for a list of demos stops after its limit of demos: what it gives must be the
// full search's first demos, each with every line the full search gives it.
TEST(SearchDemoLimit, GivesTheFullSearchsFirstDemosWithAllTheirLines)
{
    std::unique_ptr<CollectionIndex> index = CollectionIndex::openTemporary();
    // 2,300 demos of 10 players each (23,000 rows: "e" holds more names than the search reads
    // name by name), names in either letter case, some colour-coded; chat lines and maps.
    const int demos = 2300;
    for (int i = 0; i < demos; ++i) {
        demoindex::Stamp stamp;
        stamp.regular = true;
        stamp.size = 1000 + i;
        const QByteArray map = i % 7 == 0 ? "q3dm17" : i % 7 == 1 ? "q3tourney2" : "ztn3dm1";
        const std::int64_t id = index->putDiskDemo(
            "/demos", "d" + QByteArray::number(i) + ".dm_68", stamp, true, stamp.size, 1600000000 + i * 60,
            "\\mapname\\" + map + "\\g_gametype\\1\\protocol\\68\\sv_hostname\\Host " + QByteArray::number(i % 13) + "\\",
            false);
        DemoContent c;
        c.state = demoindex::ReadState::Read;
        c.durationMs = 600000;
        for (int p = 0; p < 10; ++p) {
            const int n = (i * 7 + p * 131) % 400;
            QByteArray name = (n % 5 == 0 ? "player" : "Player") + QByteArray::number(n);
            if (n % 3 == 0)
                name = "^" + QByteArray::number(n % 8) + name;
            c.players.push_back({p, name, p % 2 + 1, p});
        }
        for (int l = 0; l < 3; ++l)
            c.chat.push_back({l * 1000 + i, l == 1, c.players[std::size_t(l)].name,
                              l == 2 && i % 4 == 0 ? "gg" : "word" + QByteArray::number((i + l) % 50)});
        index->putContent(id, c, true);
    }
    index->flush();

    // Each demo's lines, as sorted texts (a demo's lines may come in another order).
    using Demos = std::vector<std::pair<std::int64_t, std::vector<std::string>>>;
    const auto demosOf = [](const search::Result& r, std::size_t most) {
        Demos out;
        for (const Match& m : r.matches) {
            if (out.empty() || out.back().first != m.demoId) {
                if (out.size() == most)
                    break;
                out.push_back({m.demoId, {}});
            }
            out.back().second.push_back(linesOf({{m}, {}, false}).front());
        }
        for (auto& d : out)
            std::sort(d.second.begin(), d.second.end());
        return out;
    };
    const auto query = [](void (*set)(Query&)) {
        Query q;
        set(q);
        return q;
    };
    const struct {
        const char* what;
        Query query;
    } cases[] = {
        {"a letter of most names", query([](Query& q) { q.player = QStringLiteral("e"); })},
        {"a part of some names", query([](Query& q) { q.player = QStringLiteral("ayer1"); })},
        {"a coloured name", query([](Query& q) { q.player = QStringLiteral("^3player"); })},
        {"a colour code alone", query([](Query& q) { q.player = QStringLiteral("^6"); })},
        {"a chat word", query([](Query& q) { q.chat = QStringLiteral("gg"); })},
        {"a chat prefix", query([](Query& q) { q.chat = QStringLiteral("word1*"); })},
        {"a speaker's lines", query([](Query& q) { q.chat = QStringLiteral("word*"); q.speaker = QStringLiteral("player2"); })},
        {"a map", query([](Query& q) { q.map = QStringLiteral("dm"); })},
        {"a server", query([](Query& q) { q.server = QStringLiteral("host 1"); })},
        {"any field", query([](Query& q) { q.any = QStringLiteral("dm1"); })},
        {"any, names and chat", query([](Query& q) { q.any = QStringLiteral("r1"); })},
        {"two parts", query([](Query& q) { q.player = QStringLiteral("e"); q.chat = QStringLiteral("gg"); })},
        {"a filter", query([](Query& q) { q.player = QStringLiteral("e"); q.since = 1600000000 + 100 * 60; })},
    };
    search::Searcher searcher(*index);
    for (const auto& c : cases) {
        const search::Result full = searcher.run(c.query, std::numeric_limits<std::size_t>::max());
        ASSERT_TRUE(full.error.isEmpty()) << c.what << ": " << full.error.toStdString();
        ASSERT_FALSE(full.matches.empty()) << c.what;
        const std::size_t fullDemos = demosOf(full, std::numeric_limits<std::size_t>::max()).size();
        for (const std::size_t limit : {std::size_t(1), std::size_t(40), std::size_t(2000), std::size_t(demos)}) {
            const search::Result some = searcher.runDemos(c.query, limit);
            ASSERT_TRUE(some.error.isEmpty()) << c.what << ": " << some.error.toStdString();
            EXPECT_EQ(demosOf(some, std::numeric_limits<std::size_t>::max()), demosOf(full, limit))
                << c.what << ", limit " << limit;
            EXPECT_EQ(some.truncated, fullDemos > limit) << c.what << ", limit " << limit;
        }
    }
}

// ---- Chat lines that repeat -------------------------------------------------------------------

// The chat lines the search tables hold: in their text's row or in chat_said.
const char* const SearchedLines =
    "SELECT (SELECT count(*) FROM chat_said) + (SELECT count(*) FROM chat_texts WHERE line_id IS NOT NULL)";

// Lines that repeat (in other colours and letter case), lines said once, team lines and
// speakers with colour codes; some demos removed or read anew, so some texts are said by
// no line any more.
void keepRepeatedChat(CollectionIndex& index)
{
    const QByteArray said[] = {"gg", "^2gg ^7wp", "GG WP", "gg wp", "nice shot", "^1nice ^3SHOT!", "lol"};
    const QByteArray speakers[] = {"^1Ana^7rki", "Visor", "^4Doom", "Sarge"};
    std::vector<std::int64_t> ids;
    for (int i = 0; i < 120; ++i) {
        demoindex::Stamp stamp;
        stamp.regular = true;
        stamp.size = 1000 + i;
        ids.push_back(index.putDiskDemo("/demos", "d" + QByteArray::number(i) + ".dm_68", stamp, true, stamp.size,
                                        1600000000 + i, "\\mapname\\q3dm17\\", false));
        DemoContent c;
        c.state = demoindex::ReadState::Read;
        for (int l = 0; l < 6; ++l) {
            const int n = i * 6 + l;
            const QByteArray text = n % 3 == 0 ? "word" + QByteArray::number(n) + " gg " + QByteArray::number(n % 11)
                                               : said[(n * 5) % 7];
            c.chat.push_back({std::int64_t(l) * 61000 + i, n % 4 == 0, speakers[n % 4], text});
        }
        index.putContent(ids.back(), c, true);
        if (i == 49)
            index.indexWaitingChat(); // a batch: the next one meets its texts kept
    }
    index.indexWaitingChat(); // the lines in their places before demos free some
    for (int i = 0; i < 120; i += 9)
        index.removeDemo(ids[std::size_t(i)]);
    for (int i = 2; i < 120; i += 9) {
        DemoContent c;
        c.state = demoindex::ReadState::Read;
        c.chat.push_back({1000, false, "Visor", "^5brand new gg"});
        // A text said before: in the place a removed demo's line left, or after its lines
        // (waiting: the search puts them there, a batch of its own).
        c.chat.push_back({2000, true, "Sarge", said[i % 7]});
        index.putContent(ids[std::size_t(i)], c, true);
    }
    index.flush();
}

// Chat texts and speakers searched over keepRepeatedChat's index.
const struct {
    const char* chat;
    const char* speaker;
} RepeatedChatCases[] = {{"gg", ""},         {"GG", ""},         {"\"gg wp\"", ""}, {"wp", "ana"},  {"nice shot", ""},
                         {"shot", "visor"},   {"word1*", ""},     {"wor*", ""},      {"lol", "doom"}, {"brand new", ""},
                         {"\"new gg\"", ""},  {"gg 7", ""},       {"word13", ""},    {"nothing", ""}, {"gg", "sarge"},
                         {"lol", ""},         {"SHOT", ""}};

TEST(SearchChatLines, FindsWhatAFullTextRowPerLineFinds)
{
    std::unique_ptr<CollectionIndex> index = CollectionIndex::openTemporary();
    keepRepeatedChat(*index);

    // The plain way: one full-text row per kept line, each match formatted from its line.
    sqlite::Database& db = index->database();
    db.exec("CREATE VIRTUAL TABLE temp.every_line USING fts5(text)");
    struct Line {
        std::int64_t demo;
        std::int64_t ms;
        bool team;
        QString who, text;
    };
    std::map<std::int64_t, Line> lines;
    {
        sqlite::Statement all = db.prepare("SELECT demo_id, line, game_ms, team_only, speaker, text FROM chat");
        sqlite::Statement put = db.prepare("INSERT INTO temp.every_line(rowid, text) VALUES (?1, ?2)");
        while (all.step()) {
            const std::int64_t row = demoindex::chatRowId(all.int64(0), all.int64(1));
            const QString text = QString::fromLatin1(demoindex::PlainText(all.text(5).toLatin1()));
            lines[row] = {all.int64(0), all.int64(2), all.int64(3) != 0,
                          QString::fromLatin1(demoindex::PlainText(all.text(4).toLatin1())), text};
            put.reset();
            put.bind(1, row).bindText(2, text);
            put.run();
        }
    }
    const auto plainWay = [&](const QString& chat, const QString& speaker) {
        std::vector<std::pair<std::int64_t, std::string>> out;
        sqlite::Statement find = db.prepare("SELECT rowid FROM temp.every_line WHERE every_line MATCH ?1 ORDER BY rowid");
        find.bindText(1, search::ftsExpression(chat));
        while (find.step()) {
            const Line& l = lines.at(find.int64(0));
            if (!speaker.isEmpty() && !l.who.contains(speaker, Qt::CaseInsensitive))
                continue;
            const std::int64_t s = l.ms / 1000;
            const QString text = QStringLiteral("%1:%2 %3%4: %5")
                                     .arg(s / 60, 2, 10, QLatin1Char('0'))
                                     .arg(s % 60, 2, 10, QLatin1Char('0'))
                                     .arg(l.team ? QStringLiteral("(team) ") : QString(), l.who, l.text);
            out.emplace_back(l.demo, line(Match::Kind::Chat, text.toUtf8().constData(), l.ms));
        }
        return out;
    };

    search::Searcher searcher(*index);
    for (const auto& c : RepeatedChatCases) {
        Query q;
        q.chat = QString::fromUtf8(c.chat);
        q.speaker = QString::fromUtf8(c.speaker);
        const auto expected = plainWay(q.chat, q.speaker);
        for (const std::size_t limit : {std::size_t(1), std::size_t(7), std::numeric_limits<std::size_t>::max()}) {
            const search::Result r = searcher.run(q, limit);
            ASSERT_TRUE(r.error.isEmpty()) << c.chat << ": " << r.error.toStdString();
            std::vector<std::pair<std::int64_t, std::string>> got;
            for (const Match& m : r.matches)
                got.emplace_back(m.demoId, linesOf(search::Result{{m}, {}, false}).front());
            const std::size_t shown = std::min(limit, expected.size());
            EXPECT_EQ(got, decltype(expected)(expected.begin(), expected.begin() + std::ptrdiff_t(shown)))
                << c.chat << " / " << c.speaker << ", limit " << limit;
            EXPECT_EQ(r.truncated, expected.size() > limit) << c.chat << ", limit " << limit;
        }
    }
    // Every kept line once in the search tables; a text whose lines went to chat_said says so.
    EXPECT_EQ(db.queryInt(SearchedLines), db.queryInt("SELECT count(*) FROM chat"));
    EXPECT_EQ(db.queryInt("SELECT count(*) FROM chat_said s JOIN chat_texts t ON t.id = s.text_id WHERE t.more = 0"), 0);
    // Places freed by removed demos were taken again by later lines.
    EXPECT_GT(db.queryInt("SELECT count(*) FROM chat_texts t WHERE t.line_id > "
                          "(SELECT min(s.line_id) FROM chat_said s WHERE s.text_id = t.id)"),
              0);
}

// A run of full reads keeps each demo's chat lines at once and puts them into the search
// tables in batches. Stopped halfway, it leaves lines waiting: a search right after finds
// every kept line (a demo removed meanwhile takes its waiting lines with it), and the next
// run reads only the demos left and leaves nothing waiting.
TEST(WaitingChat, ASearchAfterAStopHalfwayFindsEveryKeptLineAndTheNextRunReadsTheRest)
{
    REELCASTER_NEED_FIXTURES("demos");
    const char* const names[] = {"udt_dm3_tdm.dm3", "udt_dm_68_osp_chat.dm_68", "udt_dm_68_team_chat.dm_68"};
    constexpr int Copies = 4, Demos = Copies * 3;
    struct StopPoint {
        const char* name;
        int after;      // demos kept before the stop
        bool reopened;  // the search runs on the index opened again (the lines read back from chat)
    };
    for (const StopPoint stop :
         {StopPoint{"after_the_first", 1, false}, StopPoint{"halfway", Demos / 2, false},
          StopPoint{"before_the_last", Demos - 1, true}, StopPoint{"never", Demos + 1, false}}) {
        SCOPED_TRACE(stop.name);
        QTemporaryDir tmp;
        const QString demos = tmp.filePath(QStringLiteral("demos"));
        ASSERT_TRUE(QDir().mkpath(demos));
        for (int c = 0; c < Copies; ++c)
            for (const char* name : names)
                ASSERT_TRUE(QFile::copy(testsupport::fixtureFolder("demos") + QLatin1String(name),
                                        demos + QStringLiteral("/%1 %2").arg(c).arg(QLatin1String(name))));
        QThread::msleep(150); // the copies' stamps old enough to be trusted: read once
        const QString path = tmp.filePath(QStringLiteral("index.sqlite"));
        // Kept chat rows that no search table holds (a waiting line the search would miss).
        const char* const unsearched =
            "SELECT count(*) FROM chat c WHERE NOT EXISTS (SELECT 1 FROM chat_said s "
            "WHERE s.line_id = (c.demo_id << 20) | c.line) AND NOT EXISTS (SELECT 1 FROM chat_texts t "
            "WHERE t.line_id = (c.demo_id << 20) | c.line)";
        // The demos whose lines a chat search finds, by file name.
        const auto foundIn = [](CollectionIndex& index, const char* chat) {
            search::Searcher searcher(index);
            Query q;
            q.chat = QString::fromUtf8(chat);
            const search::Result r = searcher.run(q);
            std::set<QByteArray> names;
            sqlite::Statement name = index.database().prepare("SELECT name FROM demos WHERE id = ?1");
            for (const Match& m : r.matches) {
                name.reset();
                name.bind(1, m.demoId);
                if (name.step())
                    names.insert(name.blob(0));
            }
            return names;
        };
        // The file names of the demos read whole that end with suffix.
        const auto readDemos = [](CollectionIndex& index, const char* suffix) {
            std::set<QByteArray> names;
            sqlite::Statement read = index.database().prepare("SELECT name FROM demos WHERE state <> 0");
            while (read.step())
                if (read.blob(0).endsWith(suffix))
                    names.insert(read.blob(0));
            return names;
        };

        std::int64_t firstRun = 0;
        std::int64_t removed = 0;
        {
            QString message;
            auto index = CollectionIndex::open(path, message);
            Catalogue list;
            demoindex::BuildIndexedCatalogue(list, demos, {}, *index, demoindex::Trust::Verify);
            const demoindex::FullReadCounts counts = demoindex::ReadPendingDemos(
                *index, demos, {}, [&](std::int64_t done, std::int64_t) { return done < stop.after; });
            firstRun = counts.read + counts.partial + counts.unreadable;
            EXPECT_EQ(firstRun, std::min(stop.after, Demos));
            const bool stopped = stop.after < Demos;
            EXPECT_EQ(index->database().queryInt("SELECT count(*) FROM chat_waiting") > 0, stopped);
            EXPECT_EQ(index->database().queryInt(unsearched) > 0, stopped);
            if (stop.after == Demos / 2) {
                // A read demo removed while its lines wait: they go with it.
                removed = index->database().queryInt("SELECT min(demo_id) FROM chat_waiting");
                index->removeDemo(removed);
                index->flush();
            }
            if (stop.reopened) {
                index.reset();
                index = CollectionIndex::open(path, message);
            }
            auto& db = index->database();
            // A search right after finds the lines of every demo read.
            EXPECT_EQ(foundIn(*index, "\"ok lets go\""), readDemos(*index, "tdm.dm3"));
            EXPECT_EQ(foundIn(*index, "stuff"), readDemos(*index, "osp_chat.dm_68"));
            EXPECT_EQ(foundIn(*index, "e"), readDemos(*index, "team_chat.dm_68"));
            EXPECT_EQ(db.queryInt("SELECT count(*) FROM chat_waiting"), 0);
            EXPECT_EQ(db.queryInt(unsearched), 0);
            EXPECT_EQ(db.queryInt(SearchedLines),
                      db.queryInt("SELECT count(*) FROM chat"));
            if (removed) {
                sqlite::Statement lines = db.prepare(
                    "SELECT (SELECT count(*) FROM chat_said WHERE line_id >> 20 = ?1) + "
                    "(SELECT count(*) FROM chat_texts WHERE line_id >> 20 = ?1)");
                lines.bind(1, removed);
                ASSERT_TRUE(lines.step());
                EXPECT_EQ(lines.int64(0), 0) << "no line of the removed demo";
            }
        }
        // The next run: only the demos left are read, and nothing waits at its end, searched or not.
        QString message;
        auto index = CollectionIndex::open(path, message);
        Catalogue list;
        demoindex::BuildIndexedCatalogue(list, demos, {}, *index, demoindex::Trust::Verify);
        const demoindex::FullReadCounts counts = demoindex::ReadPendingDemos(*index, demos, {});
        EXPECT_EQ(counts.read + counts.partial + counts.unreadable, Demos - firstRun + (removed ? 1 : 0))
            << "nothing read in the first run is read again (but the removed demo, kept anew)";
        auto& db = index->database();
        EXPECT_EQ(db.queryInt("SELECT count(*) FROM chat_waiting"), 0);
        EXPECT_EQ(db.queryInt(unsearched), 0);
        EXPECT_EQ(db.queryInt(SearchedLines),
                  db.queryInt("SELECT count(*) FROM chat"));
        EXPECT_EQ(foundIn(*index, "\"ok lets go\"").size(), std::size_t(Copies));
        EXPECT_EQ(foundIn(*index, "stuff").size(), std::size_t(Copies));
        EXPECT_EQ(foundIn(*index, "e").size(), std::size_t(Copies));
    }
}

// Two connections to one index (the window and the command line): lines one connection
// holds ready for the search tables are not the ones searched once the other read the demo
// again meanwhile.
TEST(WaitingChat, ADemoReadAgainByAnotherConnectionIsSearchedWithItsNewLines)
{
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("index.sqlite"));
    const auto said = [](std::initializer_list<const char*> texts) {
        DemoContent c;
        c.state = demoindex::ReadState::Read;
        c.players = {{0, "Visor", 0, 1}};
        std::int64_t ms = 1000;
        for (const char* text : texts)
            c.chat.push_back({ms += 1000, false, "Visor", text});
        return c;
    };
    const auto found = [](CollectionIndex& index, const char* chat) {
        search::Searcher searcher(index);
        Query q;
        q.chat = QString::fromUtf8(chat);
        return searcher.run(q).matches.size();
    };
    QString message;
    auto first = CollectionIndex::open(path, message);
    demoindex::Stamp stamp;
    stamp.regular = true;
    const std::int64_t id = first->putDiskDemo("/demos", "duel.dm_68", stamp, true, 5, 1, "\\mapname\\q3dm6\\", false);
    first->putContent(id, said({"railgun", "mega", "armor"}), true);
    first->flush(); // its lines wait
    {
        auto second = CollectionIndex::open(path, message);
        EXPECT_EQ(found(*second, "mega"), 1u);
        second->putContent(id, said({"rocket"}), true); // read again: other lines, waiting
        second->flush();
    }
    EXPECT_EQ(found(*first, "mega"), 0u);
    EXPECT_EQ(found(*first, "railgun"), 0u);
    EXPECT_EQ(found(*first, "rocket"), 1u);
    EXPECT_EQ(first->database().queryInt(SearchedLines), 1);
}

// What versions 10 and 11 added (the kept catalogue's rows read again, chat lines waiting
// for the search tables), dropped to go back to version 9.
const std::string NewerThan9 = "DROP TABLE shown_catalogue_patches; DROP TABLE chat_waiting; ";

// The chat tables as version 8 wrote them (each text's own row in chat_said, then its lines),
// in place of the newest ones; what they hold is made anew from chat by the migration.
std::string version8ChatTables()
{
    return "DROP TRIGGER chat_text_removed; DROP TABLE chat_text; DROP TABLE chat_said; DROP TABLE chat_texts; "
        "CREATE TABLE chat_texts (id INTEGER PRIMARY KEY, hash INTEGER NOT NULL); "
        "CREATE INDEX chat_texts_hash ON chat_texts(hash); "
        "CREATE VIRTUAL TABLE chat_text USING fts5(text, content='', columnsize=0); "
        "CREATE TABLE chat_said (text_id INTEGER NOT NULL, line_id INTEGER NOT NULL, game_ms INTEGER, "
        "team_only INTEGER, speaker TEXT, text TEXT, PRIMARY KEY (text_id, line_id)) WITHOUT ROWID; "
        "CREATE INDEX chat_said_line ON chat_said(line_id) WHERE line_id >= 0; "
        "INSERT INTO chat_texts(id, hash) VALUES (1, 0); INSERT INTO chat_text(rowid, text) VALUES (1, 'ready?'); "
        "INSERT INTO chat_said(text_id, line_id, text) VALUES (1, -1, 'ready?'); "
        "INSERT INTO chat_said SELECT 1, (demo_id << 20) | line, game_ms, team_only, speaker, NULL FROM chat; "
        "CREATE TRIGGER chat_text_removed AFTER DELETE ON chat BEGIN "
        "DELETE FROM chat_said WHERE line_id = (old.demo_id << 20) | old.line AND line_id >= 0; END; ";
}

TEST(SearchMigration, AnIndexOfAnEarlierVersionIsFilledFromItsKeptRows)
{
    // Each earlier version as it wrote the index, from the newest one's tables: version 5
    // kept one full-text row per chat line with its fields.
    const std::string noEvents =
        "DROP TRIGGER shown_catalogue_insert; DROP TRIGGER shown_catalogue_delete; DROP TRIGGER shown_catalogue_row; "
        "DROP TRIGGER shown_catalogue_read; DROP TABLE shown_catalogue; DROP TABLE shown_catalogue_changes; "
        "DROP TRIGGER events_forget; DROP TABLE events; DROP TABLE event_reads; " + NewerThan9;
    const std::string version5 =
        "DROP TRIGGER chat_text_removed; DROP TABLE chat_text; DROP TABLE chat_said; DROP TABLE chat_texts; "
        "CREATE VIRTUAL TABLE chat_text USING fts5(text, game_ms UNINDEXED, team_only UNINDEXED, speaker UNINDEXED, "
        "columnsize=0); "
        "INSERT INTO chat_text(rowid, text, game_ms, team_only, speaker) "
        "SELECT (demo_id << 20) | line, 'ready?', game_ms, team_only, speaker FROM chat; "
        "CREATE TRIGGER chat_text_removed AFTER DELETE ON chat BEGIN "
        "DELETE FROM chat_text WHERE rowid = (old.demo_id << 20) | old.line; END; ";
    const struct {
        int version;
        std::string sql;
    } earlier[] = {
        {5, noEvents + version5 + "PRAGMA user_version = 5"},
        {3, noEvents + version5 + "DROP TRIGGER chat_text_removed; DROP TRIGGER search_term_added; DROP TABLE chat_text; "
            "DROP TABLE search_terms_tri; DROP TABLE search_terms; DROP INDEX demos_map; DROP INDEX demos_server; "
            "ALTER TABLE demos DROP COLUMN map; ALTER TABLE demos DROP COLUMN game_type; "
            "ALTER TABLE demos DROP COLUMN protocol; ALTER TABLE demos DROP COLUMN server; "
            "ALTER TABLE demos DROP COLUMN est_ms; ALTER TABLE demos DROP COLUMN recorded; "
            "PRAGMA user_version = 3"},
        // Version 4: chat_text held the plain text alone.
        {4, noEvents + version5 + "DROP TABLE chat_text; CREATE VIRTUAL TABLE chat_text USING fts5(text, columnsize=0); "
            "INSERT INTO chat_text(rowid, text) SELECT (demo_id << 20) | line, 'ready?' FROM chat; "
            "PRAGMA user_version = 4"},
        // Version 8: the distinct texts' lines all in chat_said after the text's own row.
        {8, NewerThan9 + version8ChatTables() + "PRAGMA user_version = 8"},
        // Version 9: the newest chat tables, nothing waiting for them.
        {9, NewerThan9 + "PRAGMA user_version = 9"},
        // Version 6: no events and no kept catalogue.
        {6, noEvents + version8ChatTables() + "PRAGMA user_version = 6"},
    };
    for (const auto& before : earlier) {
        SCOPED_TRACE(before.version);
        QTemporaryDir tmp;
        const QString path = tmp.filePath(QStringLiteral("index.sqlite"));
        std::int64_t id = 0;
        {
            QString message;
            auto index = CollectionIndex::open(path, message);
            demoindex::Stamp stamp;
            stamp.regular = true;
            id = index->putDiskDemo("/demos", "old.dm_68", stamp, true, 5000, 1700000000,
                                    "\\mapname\\q3dm13\\sv_hostname\\^3Old ^7Server\\g_gametype\\3\\", false);
            DemoContent c;
            c.state = demoindex::ReadState::Read;
            c.players = {{0, "^5Sarge", 1, 2}};
            c.chat = {{2000, false, "^5Sarge", "^3ready?"}};
            index->putContent(id, c, true);
            index->indexWaitingChat(); // its lines searched, as a run of full reads leaves them
            index->putShownRows("/demos", "presentation", "rows");
        }
        {
            sqlite::Database db = sqlite::Database::open(path);
            db.exec(before.sql.c_str());
        }
        QString message;
        auto index = CollectionIndex::open(path, message);
        EXPECT_TRUE(message.isEmpty()) << message.toStdString();
        EXPECT_EQ(index->database().queryInt("PRAGMA user_version"), CollectionIndex::SchemaVersion);
        // The shown rows are kept: nothing they show changed.
        EXPECT_EQ(index->shownRows("/demos", "presentation"), QByteArray("rows"));
        search::Searcher searcher(*index);
        Query q;
        q.player = QStringLiteral("sarge");
        q.chat = QStringLiteral("ready");
        q.map = QStringLiteral("dm13");
        q.server = QStringLiteral("old server");
        q.gameType = QStringLiteral("team deathmatch");
        q.protocol = 68;
        q.since = 1700000000;
        const search::Result r = searcher.run(q);
        EXPECT_TRUE(r.error.isEmpty()) << r.error.toStdString();
        EXPECT_EQ(linesOf(r), (std::vector<std::string>{line(Match::Kind::Player, "Sarge"), line(Match::Kind::Map, "q3dm13"),
                                                        line(Match::Kind::Server, "Old Server"),
                                                        line(Match::Kind::Chat, "00:02 Sarge: ready?", 2000)}));
        EXPECT_EQ(r.matches.at(0).demoId, id);
    }
}

TEST(SearchMigration, ChatLinesOfVersion8AreFoundAsBefore)
{
    // Repeated texts, places freed by removed demos and filled again: the lines made anew
    // from chat give every search's matches in the same order, with or without limits.
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("index.sqlite"));
    const auto searchAll = [](CollectionIndex& index) {
        search::Searcher searcher(index);
        std::vector<std::vector<std::string>> out;
        for (const auto& c : RepeatedChatCases) {
            Query q;
            q.chat = QString::fromUtf8(c.chat);
            q.speaker = QString::fromUtf8(c.speaker);
            for (const search::Result& r : {searcher.run(q), searcher.run(q, 5), searcher.runDemos(q, 3)}) {
                out.push_back(linesOf(r));
                for (const Match& m : r.matches)
                    out.back().push_back(std::to_string(m.demoId));
                out.back().push_back(r.truncated ? "truncated" : "whole");
            }
        }
        return out;
    };
    std::vector<std::vector<std::string>> before;
    {
        QString message;
        auto index = CollectionIndex::open(path, message);
        keepRepeatedChat(*index);
        before = searchAll(*index);
    }
    {
        sqlite::Database db = sqlite::Database::open(path);
        db.exec((NewerThan9 + version8ChatTables() + "PRAGMA user_version = 8").c_str());
    }
    QString message;
    auto index = CollectionIndex::open(path, message);
    ASSERT_TRUE(index) << message.toStdString();
    EXPECT_EQ(searchAll(*index), before);
    EXPECT_GT(index->database().queryInt("SELECT count(*) FROM chat_said"), 0);
    // Written on: a line of a known text and a new one are found.
    DemoContent c;
    c.state = demoindex::ReadState::Read;
    c.chat = {{3000, false, "Visor", "lol"}, {4000, false, "Visor", "fresh words"}};
    demoindex::Stamp stamp;
    stamp.regular = true;
    const std::int64_t id = index->putDiskDemo("/demos", "later.dm_68", stamp, true, 7, 1, "\\mapname\\q3dm6\\", false);
    index->putContent(id, c, true);
    index->flush();
    search::Searcher searcher(*index);
    EXPECT_EQ(searcher.run(search::queryFor(QStringLiteral("fresh"), search::Field::Chat)).matches.size(), 1u);
    const search::Result lol = searcher.run(search::queryFor(QStringLiteral("lol"), search::Field::Chat));
    ASSERT_FALSE(lol.matches.empty());
    EXPECT_EQ(lol.matches.back().demoId, id);
    EXPECT_EQ(lol.matches.back().line, QStringLiteral("00:03 Visor: lol"));
}

} // namespace
