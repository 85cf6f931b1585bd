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
#include <cstring>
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
};

const Recording Recordings[] = {
    {"demo001.dm3", 0, 1348, 1347, 15, 663450, 730750},
    {"demo002.dm3", 0, 1401, 1400, 13, 503800, 573750},
    // 15:17 of play; the catalogue's estimate from the file's size says 15:06.
    {"udt_dm3_duel.dm3", 0, 18232, 18231, 205, 202550, 1119550},
    // 21:49 of play at 50 ms a snapshot; the size estimate (32:46) is far off for this one.
    {"udt_dm3_tdm.dm3", 0, 26161, 26160, 1963, 104454250, 105763250},
    {"udt_dm_48_duel.dm_48", 48, 18330, 18329, 196, 37291550, 38208550},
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
        EXPECT_FALSE(d.entitiesDecoded);
        EXPECT_TRUE(d.errors.empty()) << qPrintable(d.errors.empty() ? QString() : d.errors.front().text);
        EXPECT_EQ(d.end, demo::Demo::End::Marker);
        EXPECT_EQ(d.messages, r.messages);
        ASSERT_EQ(d.snapshots.size(), r.snapshots);
        EXPECT_EQ(d.commands.size(), r.commands);
        EXPECT_EQ(d.snapshots.front().serverTime, r.firstServerTime);
        EXPECT_EQ(d.snapshots.back().serverTime, r.lastServerTime);
        for (std::size_t i = 1; i < d.snapshots.size(); ++i)
            ASSERT_GT(d.snapshots[i].serverTime, d.snapshots[i - 1].serverTime) << i;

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
