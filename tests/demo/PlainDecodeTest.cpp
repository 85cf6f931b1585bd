// The decoder on the plain formats' real recordings (.dm3 of the game's releases 1.09 to 1.17,
// .dm_48 of 1.27): every message read to the end marker, the same commands and snapshot
// times as the catalogue's own message read, and player states that are the game's (values
// the game gives, positions that move as the velocities say).
#include "CatalogueAgreement.h"
#include "DemoFixtures.h"
#include "demo/Demo.h"
#include "highlights/Events.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstring>
#include <map>
#include <set>

namespace {

using demotest::fixture;

float asFloat(std::int32_t bits)
{
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

struct Recording {
    const char* name;
    int protocol; // 0: a .dm3
    std::int64_t messages;
    std::size_t snapshots;
    std::size_t commands;
    std::int32_t firstServerTime;
    std::int32_t lastServerTime;
    std::size_t baselines;
    std::size_t entities; // entity states over all snapshots
};

const Recording Recordings[] = {
    {"demo001.dm3", 0, 1348, 1347, 15, 663450, 730750, 84, 24556},
    {"demo002.dm3", 0, 1401, 1400, 13, 503800, 573750, 27, 22835},
    // 15:17 of play; the catalogue's estimate from the file's size says 15:06.
    {"udt_dm3_duel.dm3", 0, 18232, 18231, 205, 202550, 1119550, 37, 154890},
    // 21:49 of play at 50 ms a snapshot; the size estimate (32:46) is far off for this one.
    {"udt_dm3_tdm.dm3", 0, 26161, 26160, 1963, 104454250, 105763250, 80, 356859},
    {"udt_dm_48_duel.dm_48", 48, 18330, 18329, 196, 37291550, 38208550, 91, 455228},
};

// Every plain recording decodes to its end marker without an error, one snapshot in every
// message after the game state with server times rising, and agrees with the catalogue's own
// message read (an independent reader of the commands and snapshot times).
TEST(PlainDecode, RealRecordingsDecodeToTheirEnd)
{
    REELCASTER_NEED_FIXTURES("demos");
    for (const Recording& r : Recordings) {
        SCOPED_TRACE(r.name);
        const QByteArray bytes = fixture(r.name);
        const demo::Demo d = demo::decode(bytes, r.protocol);
        EXPECT_TRUE(d.gameState);
        EXPECT_EQ(std::size_t(std::count(d.hasBaseline.begin(), d.hasBaseline.end(), true)), r.baselines);
        EXPECT_EQ(d.clientNum, -1) << "a plain game state names no client";
        EXPECT_TRUE(d.errors.empty()) << qPrintable(d.errors.empty() ? QString() : d.errors.front().text);
        EXPECT_EQ(d.end, demo::Demo::End::Marker);
        EXPECT_EQ(d.messages, r.messages);
        ASSERT_EQ(d.snapshots.size(), r.snapshots);
        EXPECT_EQ(d.commands.size(), r.commands);
        EXPECT_EQ(d.snapshots.front().serverTime, r.firstServerTime);
        EXPECT_EQ(d.snapshots.back().serverTime, r.lastServerTime);
        std::size_t entities = 0;
        for (std::size_t i = 0; i < d.snapshots.size(); ++i) {
            if (i > 0) {
                ASSERT_GT(d.snapshots[i].serverTime, d.snapshots[i - 1].serverTime) << i;
            }
            entities += d.snapshots[i].entityCount;
        }
        EXPECT_EQ(entities, r.entities);

        demotest::expectCatalogueAgrees(bytes, r.protocol, d);
    }
}

// The player states are the game's: the command time never after the snapshot's server time,
// a client number, animations (with the toggle bit 128 the game flips) and a view height in
// the game's ranges, and positions that follow the velocities: between snapshots of
// the same followed player a position moves by at most what its speed allows (a teleport or
// respawn, which toggles the teleport flag, aside). A field table with one width wrong reads
// the fields after it as noise and fails these.
TEST(PlainDecode, PlayerStatesAreTheGames)
{
    REELCASTER_NEED_FIXTURES("demos");
    constexpr int TeleportFlag = 4;
    for (const Recording& r : Recordings) {
        SCOPED_TRACE(r.name);
        const demo::Demo d = demo::decode(fixture(r.name), r.protocol);
        ASSERT_FALSE(d.snapshots.empty());
        int steps = 0, smooth = 0;
        for (std::size_t i = 0; i < d.snapshots.size(); ++i) {
            const demo::PlayerState& p = d.snapshots[i].player;
            const std::int32_t serverTime = d.snapshots[i].serverTime;
            ASSERT_LE(p[demo::PsCommandTime], serverTime) << i;
            ASSERT_GE(p[demo::PsClientNum], 0) << i;
            ASSERT_LT(p[demo::PsClientNum], demo::MaxClients) << i;
            ASSERT_LT(p[demo::PsWeapon], 16) << i;
            ASSERT_LT(p[demo::PsPmType], 8) << i;
            ASSERT_LT(p[demo::PsLegsAnim] & ~128, 40) << i;
            ASSERT_LT(p[demo::PsTorsoAnim] & ~128, 40) << i;
            ASSERT_LE(std::abs(p[demo::PsViewHeight]), 64) << i;
            if (i == 0)
                continue;
            const demo::PlayerState& q = d.snapshots[i - 1].player;
            if (p[demo::PsClientNum] != q[demo::PsClientNum])
                continue;
            if ((p[demo::PsEFlags] ^ q[demo::PsEFlags]) & TeleportFlag)
                continue;
            const float dt = float(p[demo::PsCommandTime] - q[demo::PsCommandTime]) / 1000.0f;
            if (dt <= 0)
                continue;
            float moved = 0, speed = 0;
            for (int a = 0; a < 3; ++a) {
                const float step = asFloat(p.fields[std::size_t(demo::PsOrigin0 + a)]) - asFloat(q.fields[std::size_t(demo::PsOrigin0 + a)]);
                moved += step * step;
                const float v = std::max(std::fabs(asFloat(p.fields[std::size_t(demo::PsVelocity0 + a)])),
                                         std::fabs(asFloat(q.fields[std::size_t(demo::PsVelocity0 + a)])));
                speed += v * v;
            }
            ++steps;
            // Slack for the gravity and jump pads within one step.
            smooth += std::sqrt(moved) <= std::sqrt(speed) * dt + 50.0f;
        }
        EXPECT_GT(steps, int(d.snapshots.size() / 2));
        EXPECT_GE(smooth, steps * 99 / 100) << smooth << " of " << steps;
    }
}

// The entity states are the game's: each type one the game gives (an event entity's type is
// the event base plus its event), a player's entity numbered by its client, an item or a
// missile with a model or a weapon, the ground entity an entity or the world's number. A
// field table with a width wrong reads every field after it as noise and fails these.
TEST(PlainDecode, EntityStatesAreTheGames)
{
    REELCASTER_NEED_FIXTURES("demos");
    constexpr int Player = 1, Item = 2, Missile = 3;
    for (const Recording& r : Recordings) {
        SCOPED_TRACE(r.name);
        const demo::Demo d = demo::decode(fixture(r.name), r.protocol);
        const demo::GameNumbers& n = d.tables->numbers;
        std::map<int, int> types;
        for (const demo::Snapshot& s : d.snapshots) {
            for (std::uint32_t i = 0; i < s.entityCount; ++i) {
                const demo::EntityState& e = d.entity(s, i);
                const int type = e[demo::EsType];
                ASSERT_GE(type, 0) << e.number;
                ASSERT_LT(type & ~demo::EventToggleBits, n.entityEventsBase + 80) << e.number;
                ASSERT_LE(e[demo::EsGroundEntityNum], demo::EntityNumNone) << e.number;
                ++types[type > n.entityEventsBase ? n.entityEventsBase + 1 : type];
                if (type == Player) {
                    // A client's own entity, or a body the game left behind (numbered above the clients).
                    ASSERT_LT(e[demo::EsClientNum], demo::MaxClients);
                    if (e.number < demo::MaxClients) {
                        ASSERT_EQ(e[demo::EsClientNum], e.number);
                    }
                    ASSERT_LT(e[demo::EsWeapon], 16);
                }
                if (type == Item) {
                    ASSERT_GT(e[demo::EsModelIndex], 0) << e.number;
                }
                if (type == Missile) {
                    ASSERT_GT(e[demo::EsWeapon], 0) << e.number;
                }
            }
        }
        EXPECT_GT(types[Player], 0);
        EXPECT_GT(types[Item], 0);
        EXPECT_GT(types[n.entityEventsBase + 1], 0) << "event entities";
    }
}

// The last score table the server sent ("scores N red blue" and a run of numbers for each
// client, the client first and its score second): client -> score.
std::map<int, int> finalScores(const demo::Demo& d)
{
    for (auto it = d.commands.rbegin(); it != d.commands.rend(); ++it) {
        if (!it->text.startsWith("scores "))
            continue;
        const QList<QByteArray> words = it->text.simplified().split(' ');
        const int count = words.value(1).toInt();
        if (count <= 0)
            continue;
        const qsizetype stride = (words.size() - 4) / count;
        std::map<int, int> scores;
        for (int c = 0; c < count; ++c)
            scores[words.value(4 + c * stride).toInt()] = words.value(5 + c * stride).toInt();
        return scores;
    }
    return {};
}

// The obituaries of a match add up to its final score table: a frag counts one for the
// attacker, a death by one's own hand or the world's one less. A wrong obituary event
// number, or target and attacker the wrong way round, gives other counts.
TEST(PlainDecode, ObituariesAddUpToTheFinalScores)
{
    REELCASTER_NEED_FIXTURES("demos");
    const struct {
        const char* name;
        int protocol;
        int frags;  // obituaries after the match start
        std::map<int, int> scores; // the players' scores at the end
    } cases[] = {
        {"udt_dm3_duel.dm3", 0, 15, {{1, 2}, {3, 7}}},
        {"udt_dm_48_duel.dm_48", 48, 17, {{0, 14}, {1, 3}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const demo::Demo d = demo::decode(fixture(c.name), c.protocol);
        const std::vector<highlights::Event> events = highlights::findEvents(d);
        std::map<int, int> tally;
        int frags = 0;
        for (const highlights::Event& e : events) {
            if (e.kind == highlights::EventKind::MatchStart) {
                tally.clear();
                frags = 0;
            }
            if (e.kind != highlights::EventKind::Obituary)
                continue;
            ++frags;
            EXPECT_FALSE(e.what.contains("means ")) << e.what.constData();
            if (e.attacker == e.target || e.attacker >= demo::MaxClients)
                --tally[e.target];
            else
                ++tally[e.attacker];
        }
        EXPECT_EQ(frags, c.frags);
        EXPECT_EQ(tally, c.scores);
        const std::map<int, int> table = finalScores(d);
        for (const auto& [client, score] : c.scores)
            EXPECT_EQ(table.count(client) ? table.at(client) : -9999, score) << client;
    }
}

// A .dm3 power-up: the quad (item 28) a player's entity picks up in udt_dm3_tdm is listed
// with its name; the server's broadcast of a quad pick-up comes in the same snapshot.
TEST(PlainDecode, APowerUpPickUpIsListed)
{
    REELCASTER_NEED_FIXTURES("demos");
    const demo::Demo d = demo::decode(fixture("udt_dm3_tdm.dm3"), 0);
    std::vector<highlights::Event> powerups;
    for (const highlights::Event& e : highlights::findEvents(d))
        if (e.kind == highlights::EventKind::Powerup)
            powerups.push_back(e);
    ASSERT_EQ(powerups.size(), 1u);
    EXPECT_EQ(powerups[0].serverTime, 104950200);
    EXPECT_EQ(powerups[0].who, "^14^7Power3D");
    EXPECT_EQ(powerups[0].what, "Quad Damage");
    const demo::GameNumbers& n = d.tables->numbers;
    bool broadcast = false;
    for (const demo::Snapshot& s : d.snapshots)
        for (std::uint32_t i = 0; s.serverTime == powerups[0].serverTime && i < s.entityCount; ++i)
            broadcast = broadcast || (d.entity(s, i)[demo::EsType] == n.entityEventsBase + n.evItemPickup &&
                                      d.entity(s, i)[demo::EsEventParm] == n.powerups[0].index);
    EXPECT_TRUE(broadcast);
}

// An obituary's means of death is the weapon the attacker held: the game's weapon numbers
// (gauntlet 1 to BFG 9) against the means of death of each (shotgun 1, gauntlet 2,
// machinegun 3, grenade 4/5, rocket 6/7, plasma 8/9, railgun 10, lightning 11, BFG 12/13).
TEST(PlainDecode, MeansOfDeathAreTheAttackersWeapons)
{
    REELCASTER_NEED_FIXTURES("demos");
    const std::map<int, int> weaponOf = {{1, 3}, {2, 1}, {3, 2}, {4, 4}, {5, 4}, {6, 5}, {7, 5},
                                         {8, 8}, {9, 8}, {10, 7}, {11, 6}, {12, 9}, {13, 9}};
    for (const Recording& r : Recordings) {
        SCOPED_TRACE(r.name);
        const demo::Demo d = demo::decode(fixture(r.name), r.protocol);
        int checked = 0, agree = 0;
        for (std::size_t i = 1; i < d.snapshots.size(); ++i) {
            const demo::Snapshot& s = d.snapshots[i];
            for (std::uint32_t k = 0; k < s.entityCount; ++k) {
                const demo::EntityState& e = d.entity(s, k);
                if (e[demo::EsType] != d.tables->numbers.entityEventsBase + d.tables->numbers.evObituary)
                    continue;
                const demo::EntityState* before = d.findEntity(d.snapshots[i - 1], e.number);
                const int attacker = e[demo::EsOtherEntityNum2];
                if ((before && *before == e) || attacker == e[demo::EsOtherEntityNum] || attacker >= demo::MaxClients ||
                    !weaponOf.count(e[demo::EsEventParm]))
                    continue;
                int weapon = -1;
                if (attacker == s.player[demo::PsClientNum])
                    weapon = s.player[demo::PsWeapon];
                else if (const demo::EntityState* a = d.findEntity(d.snapshots[i - 1], attacker))
                    weapon = (*a)[demo::EsWeapon];
                if (weapon < 0)
                    continue;
                ++checked;
                agree += weapon == weaponOf.at(e[demo::EsEventParm]);
            }
        }
        // The attacker's weapon is the one of the snapshot before: a switch just after the
        // shot makes a few differ.
        EXPECT_GE(checked, 2);
        EXPECT_GE(agree * 100, checked * 85) << agree << " of " << checked;
    }
}

// The recorder's score in its player state follows the server's own score lines: each
// score a .dm_48 duel's recorder reaches is one the first or second place showed.
TEST(PlainDecode, RecorderScoreIsTheServersScore)
{
    REELCASTER_NEED_FIXTURES("demos");
    const demo::Demo d = demo::decode(fixture("udt_dm_48_duel.dm_48"), 48);
    std::set<QByteArray> placed, own;
    for (const highlights::Event& e : highlights::findEvents(d)) {
        if (e.kind != highlights::EventKind::Score)
            continue;
        if (e.who == "first place" || e.who == "second place")
            placed.insert(e.what);
        else if (e.what.startsWith("score "))
            own.insert(e.what.sliced(6));
    }
    ASSERT_GT(own.size(), 5u);
    for (const QByteArray& s : own)
        EXPECT_TRUE(placed.count(s)) << s.constData();
}

// A team game of the .dm3 format: its chat lines are told apart by the players of its game
// state, every speaker one of them.
TEST(PlainDecode, TeamGameChatNamesItsPlayers)
{
    REELCASTER_NEED_FIXTURES("demos");
    const demo::Demo d = demo::decode(fixture("udt_dm3_tdm.dm3"), 0);
    // The players of the game state and those who joined or were renamed later.
    std::set<QByteArray> players;
    const auto addPlayer = [&players](int index, const QByteArray& info) {
        if (index >= 544 && index < 544 + demo::MaxClients && info.startsWith("n\\"))
            players.insert(info.sliced(2, info.indexOf('\\', 2) - 2));
    };
    for (int c = 0; c < demo::MaxClients; ++c)
        addPlayer(544 + c, d.configStrings[std::size_t(544 + c)]);
    for (const demo::ConfigStringChange& c : d.configStringChanges)
        addPlayer(c.index, c.value);
    std::set<QByteArray> speakers;
    int chats = 0, teamChats = 0;
    for (const highlights::Event& e : highlights::findEvents(d)) {
        if (e.kind == highlights::EventKind::Chat)
            ++chats;
        else if (e.kind == highlights::EventKind::TeamChat)
            ++teamChats;
        else
            continue;
        speakers.insert(e.who);
    }
    EXPECT_EQ(chats, 48);
    EXPECT_EQ(teamChats, 267);
    EXPECT_GE(players.size(), 10u);
    EXPECT_GE(speakers.size(), 5u);
    for (const QByteArray& s : speakers)
        EXPECT_TRUE(players.count(s)) << s.constData();
}

} // namespace
