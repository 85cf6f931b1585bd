// Cutting clips out of demos (highlights/Cut.h): what our decoder reads back from a clip is,
// snapshot by snapshot, what it reads from the source in that range; the game state is the
// source's as of the clip's start; every value survives the writer bit for bit; a bad range
// or input gives a message and no clip.
#include "DemoFixtures.h"
#include "catalogue/ModernDemo.h"
#include "demo/Demo.h"
#include "demo/MessageWriter.h"
#include "highlights/Cut.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>

namespace {

using demotest::fixture;

constexpr std::int64_t Forever = std::int64_t(1) << 40;

// The configuration strings as of the source's snapshot `first`: the game state's with the
// changes of the commands that came before it.
std::vector<QByteArray> stringsAt(const demo::Demo& d, std::size_t first)
{
    std::vector<QByteArray> strings = d.configStrings;
    for (const demo::ConfigStringChange& c : d.configStringChanges)
        if (d.commands[c.command].snapshotsBefore < first)
            strings[std::size_t(c.index)] = c.value;
    return strings;
}

// A game state of the writer's: configuration string 0, the baseline of entity
// `baseline->number` when given, client 0 (where the format names one).
QByteArray gameStateMessage(const demo::ProtocolTables& tables, const demo::EntityState* baseline)
{
    demo::MessageWriter w(tables);
    if (tables.leadingAcknowledge)
        w.longValue(0);
    w.byte(modern::OpGameState);
    w.longValue(0);
    w.byte(modern::OpConfigString);
    w.shortValue(0);
    w.string("\\mapname\\edge");
    if (baseline) {
        w.byte(modern::OpBaseline);
        w.entityDelta(demo::EntityState(), *baseline, true);
    }
    w.gameStateEnd(0, 1234);
    w.messageEnd();
    return w.bytes();
}

// The clip `c` read back holds the source's snapshots first.. (as many as the clip has),
// with every state equal, and the game state as of the source's snapshot `first`.
void expectSameSnapshots(const demo::Demo& s, std::size_t first, const demo::Demo& c)
{
    ASSERT_TRUE(c.gameState);
    EXPECT_TRUE(c.errors.empty()) << qPrintable(c.errors.empty() ? QString() : c.errors.front().text);
    EXPECT_EQ(c.end, demo::Demo::End::Marker);
    ASSERT_FALSE(c.snapshots.empty());
    ASSERT_LE(first + c.snapshots.size(), s.snapshots.size());
    EXPECT_EQ(c.snapshots.front().deltaSequence, -1) << "the first snapshot is complete";
    for (std::size_t j = 0; j < c.snapshots.size(); ++j) {
        const demo::Snapshot& a = s.snapshots[first + j];
        const demo::Snapshot& b = c.snapshots[j];
        SCOPED_TRACE(testing::Message() << "snapshot " << first + j << " at server time " << a.serverTime);
        ASSERT_EQ(b.serverTime, a.serverTime);
        EXPECT_EQ(b.flags, a.flags);
        EXPECT_EQ(b.areaMaskBytes, a.areaMaskBytes);
        EXPECT_EQ(b.areaMask, a.areaMask);
        EXPECT_TRUE(b.player == a.player);
        ASSERT_EQ(b.entityCount, a.entityCount);
        for (std::uint32_t e = 0; e < a.entityCount; ++e)
            ASSERT_TRUE(c.entity(b, e) == s.entity(a, e)) << "entity " << s.entity(a, e).number;
    }
    EXPECT_TRUE(c.configStrings == stringsAt(s, first));
    EXPECT_TRUE(c.baselines == s.baselines);
    EXPECT_TRUE(c.hasBaseline == s.hasBaseline);
    EXPECT_EQ(c.clientNum, s.clientNum);
    EXPECT_EQ(c.checksumFeed, s.checksumFeed);
    // The clip's commands run on from its game state's sequence.
    for (std::size_t i = 0; i < c.commands.size(); ++i)
        EXPECT_EQ(c.commands[i].sequence, c.gameStateCommandSequence + std::int32_t(i) + 1);
}

// Every recording the decoder reads (the plain .dm3 and .dm_48 fixtures, the .dm_68 ones,
// OpenArena's ten pak demos): a clip of all of it is the same demo to the decoder, every
// command included with its own sequence number.
TEST(DemoCut, AClipOfTheWholeDemoReadsBackTheSame)
{
    struct Case {
        const char* name;
        int protocol;
        QByteArray bytes;
    };
    std::vector<Case> cases;
    for (const char* name : {"demo001.dm3", "demo002.dm3", "udt_dm3_duel.dm3", "udt_dm3_tdm.dm3"})
        cases.push_back({name, 0, fixture(name)});
    cases.push_back({"udt_dm_48_duel.dm_48", 48, fixture("udt_dm_48_duel.dm_48")});
    for (const char* name : {"udt_dm_68_cpma_core_gameplay_dev.dm_68", "udt_dm_68_cpma_player_name_with_colon_space.dm_68",
                             "udt_dm_68_osp_chat.dm_68", "udt_dm_68_osp_gameplay_types.dm_68", "udt_dm_68_team_chat.dm_68"})
        cases.push_back({name, 68, fixture(name)});
    cases.push_back({"demo088-test1.dm_71 (OpenArena's pak)", 71, demotest::openArenaDemo()});
    for (const char* name : {"flyby_compromise", "flyby_hydronex", "flyby_oaspirit", "flyby_oa_dm3", "flyby_suspended",
                             "stress_bases3", "stress_q3dm6ishv2", "stress_sago", "stress_schism"})
        cases.push_back(
            {name, 70, demotest::openArenaPakDemo("pak6-misc.pk3", QStringLiteral("demos\\%1.dm_70").arg(QLatin1String(name)))});
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        if (k.bytes.isEmpty()) {
            std::cout << "not at hand: " << k.name << std::endl;
            continue;
        }
        const demo::Demo s = demo::decode(k.bytes, k.protocol);
        ASSERT_TRUE(s.errors.empty());
        const highlights::CutResult clip = highlights::cutDemo(k.bytes, k.protocol, 0, Forever);
        ASSERT_TRUE(clip.error.isEmpty()) << qPrintable(clip.error);
        EXPECT_EQ(std::size_t(clip.snapshots), s.snapshots.size());
        EXPECT_EQ(clip.firstServerTime, s.snapshots.front().serverTime);
        EXPECT_EQ(clip.lastServerTime, s.snapshots.back().serverTime);
        const demo::Demo c = demo::decode(clip.demo, k.protocol);
        expectSameSnapshots(s, 0, c);
        ASSERT_EQ(c.snapshots.size(), s.snapshots.size());
        EXPECT_EQ(c.gameStateCommandSequence, s.gameStateCommandSequence);
        ASSERT_EQ(c.commands.size(), s.commands.size());
        for (std::size_t i = 0; i < s.commands.size(); ++i) {
            EXPECT_EQ(c.commands[i].sequence, s.commands[i].sequence);
            EXPECT_EQ(c.commands[i].text, s.commands[i].text);
            EXPECT_EQ(c.commands[i].serverTime, s.commands[i].serverTime);
        }
    }
}

// A clip from the middle of a match: its first snapshot stands alone though the source's
// deltas from one before it, the following ones are re-encoded where their base was cut
// away, and the game state carries the configuration strings changed before the start.
TEST(DemoCut, AClipFromTheMiddleHoldsTheSourcesStates)
{
    const struct {
        const char* name;
        int protocol;
        std::int64_t fromMs, toMs;
    } cases[] = {
        {"udt_dm_68_team_chat.dm_68", 68, 10000, 20000},
        {"udt_dm_68_osp_gameplay_types.dm_68", 68, 15000, 25000},
        // The plain formats: a stretch with frags in it.
        {"udt_dm3_duel.dm3", 0, 110000, 125000},
        {"udt_dm_48_duel.dm_48", 48, 60000, 70000},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const QByteArray bytes = fixture(k.name);
        if (bytes.isEmpty())
            GTEST_SKIP() << "fixtures not at hand";
        const demo::Demo s = demo::decode(bytes, k.protocol);
        const std::int32_t t0 = s.snapshots.front().serverTime;
        std::size_t first = 0, end = 0;
        while (s.snapshots[first].serverTime - t0 < k.fromMs)
            ++first;
        for (end = first; end < s.snapshots.size() && s.snapshots[end].serverTime - t0 <= k.toMs; ++end) {
        }
        ASSERT_GT(s.snapshots[first].deltaSequence, -1) << "the source's snapshot deltas from an earlier one";

        const highlights::CutResult clip = highlights::cutDemo(bytes, k.protocol, k.fromMs, k.toMs);
        ASSERT_TRUE(clip.error.isEmpty()) << qPrintable(clip.error);
        EXPECT_EQ(std::size_t(clip.snapshots), end - first);
        EXPECT_EQ(clip.firstServerTime, s.snapshots[first].serverTime);
        EXPECT_EQ(clip.lastServerTime, s.snapshots[end - 1].serverTime);
        const demo::Demo c = demo::decode(clip.demo, k.protocol);
        expectSameSnapshots(s, first, c);
        EXPECT_EQ(c.snapshots.size(), end - first);
        EXPECT_TRUE(stringsAt(s, first) != s.configStrings) << "a change before the start shows in the game state";
        // The commands the game runs from the first snapshot to the last, their texts in order.
        std::vector<QByteArray> expected;
        for (const demo::ServerCommand& command : s.commands)
            if (command.snapshotsBefore >= first && command.snapshotsBefore < end)
                expected.push_back(command.text);
        std::vector<QByteArray> got;
        for (const demo::ServerCommand& command : c.commands)
            got.push_back(command.text);
        EXPECT_EQ(got, expected);
        EXPECT_FALSE(expected.empty());
    }
}

void everyValueSurvives(int protocol);

// Values at the edges of what a field holds: a negative zero and numbers just in and out of
// the small-number range of the floats, the widest integers, the signed player fields, the
// arrays; written by the program's message writer, read by the decoder, cut and read again.
// In each way of coding: Huffman-coded counted deltas (.dm_68) and plain masked ones (.dm_48,
// .dm3), where a random change set takes a mask of its own and a common one goes by index.
TEST(DemoCut, EveryValueSurvivesTheWriterBitForBit)
{
    for (const int protocol : {68, 48, 0})
        everyValueSurvives(protocol);
}

void everyValueSurvives(int protocol)
{
    SCOPED_TRACE(testing::Message() << "protocol " << protocol);
    const demo::ProtocolTables& tables = *demo::tablesFor(protocol);
    const auto floatBits = [](float f) {
        std::int32_t v;
        std::memcpy(&v, &f, sizeof v);
        return v;
    };
    const std::int32_t floats[] = {std::int32_t(0x80000000u), floatBits(4095.0f), floatBits(-4096.0f), floatBits(4096.0f),
                                   floatBits(-4097.0f), floatBits(0.5f), std::int32_t(0x7FC00001), floatBits(1e30f),
                                   floatBits(-1.0f)};
    std::mt19937 random(7);
    demo::EntityState base, a, b;
    base.number = a.number = b.number = 5;
    demo::PlayerState pa, pb;
    // Each state gets, field by field, an edge value of the field's kind (a float or the
    // widest value of its width), drawn at random; `base` is the baseline.
    const auto fill = [&](std::array<std::int32_t, demo::EntityFieldCount>* entity, demo::PlayerState* player) {
        const demo::NetField* fields = entity ? tables.entityFields : tables.playerFields;
        const int count = entity ? tables.entityFieldCount : tables.playerFieldCount;
        for (int i = 0; i < count; ++i) {
            const int bits = fields[i].bits;
            std::int32_t v;
            if (bits == 0)
                v = floats[random() % std::size(floats)];
            else if (bits > 0)
                v = random() % 3 == 0 ? 0 : std::int32_t(bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1 - random() % 2);
            else
                v = random() % 2 ? -(1 << (-bits - 1)) : (1 << (-bits - 1)) - 1;
            (entity ? (*entity)[fields[i].slot] : player->fields[fields[i].slot]) = v;
        }
    };
    fill(&base.fields, nullptr);
    fill(&a.fields, nullptr);
    fill(&b.fields, nullptr);
    // A change of a common mask's fields alone (the event, as an item's respawn sends it).
    demo::EntityState c = b;
    c.fields[demo::EsEvent] ^= 1;
    fill(nullptr, &pa);
    fill(nullptr, &pb);
    for (int i = 0; i < demo::PlayerArraySize; ++i) {
        pa.stats[std::size_t(i)] = i % 2 ? -32768 : 32767;
        pa.powerups[std::size_t(i)] = i % 2 ? std::numeric_limits<std::int32_t>::min() : std::numeric_limits<std::int32_t>::max();
        pb.ammo[std::size_t(i)] = -i;
    }

    QByteArray file;
    demo::appendBlock(file, 10, gameStateMessage(tables, &base));
    const auto snapshot = [&](std::int32_t time, const demo::EntityState* from, const demo::EntityState& to,
                              const demo::PlayerState& fromPlayer, const demo::PlayerState& player) {
        demo::MessageWriter w(tables);
        if (tables.leadingAcknowledge)
            w.longValue(0);
        w.byte(modern::OpSnapshot);
        if (tables.snapshotAcknowledge)
            w.longValue(0);
        w.longValue(time);
        w.byte(from ? 1 : 0);
        w.byte(0);
        w.byte(0);
        w.playerDelta(fromPlayer, player);
        w.entityDelta(from ? *from : base, to, true);
        w.entitiesEnd();
        w.messageEnd();
        return w.bytes();
    };
    demo::appendBlock(file, 11, snapshot(1000, nullptr, a, demo::PlayerState(), pa));
    demo::appendBlock(file, 12, snapshot(1050, &a, b, pa, pb));
    demo::appendBlock(file, 13, snapshot(1100, &b, c, pb, pb));
    demo::appendEndMarker(file);

    const demo::Demo d = demo::decode(file, protocol);
    ASSERT_TRUE(d.errors.empty()) << qPrintable(d.errors.front().text);
    ASSERT_EQ(d.snapshots.size(), 3u);
    EXPECT_TRUE(d.baselines[5] == base);
    EXPECT_TRUE(d.entity(d.snapshots[0], 0) == a);
    EXPECT_TRUE(d.entity(d.snapshots[1], 0) == b);
    EXPECT_TRUE(d.entity(d.snapshots[2], 0) == c);
    EXPECT_TRUE(d.snapshots[0].player == pa);
    EXPECT_TRUE(d.snapshots[1].player == pb);

    // The second snapshot alone: written whole, from nothing and the baseline.
    const highlights::CutResult clip = highlights::cutDemo(file, protocol, 50, 50);
    ASSERT_TRUE(clip.error.isEmpty()) << qPrintable(clip.error);
    const demo::Demo one = demo::decode(clip.demo, protocol);
    ASSERT_EQ(one.snapshots.size(), 1u);
    expectSameSnapshots(d, 1, one);
}

// A long configuration string sent in three pieces, the first before the clip's start and
// the last inside it: the clip carries all three, so the string arrives whole.
TEST(DemoCut, ALongStringInPiecesAcrossTheStartArrivesWhole)
{
    const demo::ProtocolTables& tables = *demo::tablesFor(68);
    QByteArray file;
    demo::appendBlock(file, 10, gameStateMessage(tables, nullptr));
    // Each message: its commands, then a complete snapshot without entities.
    // (The game's server sends the pieces one after the other, each quoted.)
    const char* commands[][2] = {{"print \"hi\"", "bcs0 700 \"abc\""}, {"bcs1 700 \"def\"", nullptr}, {"bcs2 700 \"ghi\"", nullptr}};
    for (int m = 0; m < 3; ++m) {
        demo::MessageWriter w(tables);
        w.longValue(0);
        for (int c = 0; c < 2 && commands[m][c]; ++c) {
            w.byte(modern::OpServerCommand);
            w.longValue(m * 2 + c + 1);
            w.string(commands[m][c]);
        }
        w.byte(modern::OpSnapshot);
        w.longValue(1000 + 50 * m);
        w.byte(0);
        w.byte(0);
        w.byte(0);
        w.playerDelta(demo::PlayerState(), demo::PlayerState());
        w.entitiesEnd();
        w.byte(modern::OpEnd);
        demo::appendBlock(file, 11 + m, w.bytes());
    }
    demo::appendEndMarker(file);
    const demo::Demo s = demo::decode(file, 68);
    ASSERT_TRUE(s.errors.empty()) << qPrintable(s.errors.front().text);
    ASSERT_EQ(s.configStringChanges.size(), 1u);
    EXPECT_EQ(s.configStringChanges[0].value, "abcdefghi");

    const highlights::CutResult clip = highlights::cutDemo(file, 68, 50, 100);
    ASSERT_TRUE(clip.error.isEmpty()) << qPrintable(clip.error);
    const demo::Demo c = demo::decode(clip.demo, 68);
    expectSameSnapshots(s, 1, c);
    ASSERT_EQ(c.configStringChanges.size(), 1u);
    EXPECT_EQ(c.commands.size(), 3u) << "the three pieces, not the print before them";
    EXPECT_EQ(c.configStringChanges[0].index, 700);
    EXPECT_EQ(c.configStringChanges[0].value, "abcdefghi");
}

// A range without snapshots or an input that is no demo: a message, no clip; a demo with a
// damaged message gives the clip of the rest and says how many were left out.
TEST(DemoCut, FaultsGiveAMessageAndNoClip)
{
    const QByteArray chat = fixture("udt_dm_68_osp_chat.dm_68");
    if (chat.isEmpty())
        GTEST_SKIP() << "fixtures not at hand";
    // Just after the 11th snapshot to just before the 12th.
    const demo::Demo source = demo::decode(chat, 68);
    const std::int32_t t0 = source.snapshots[0].serverTime;
    const std::int64_t gapFrom = source.snapshots[10].serverTime - t0 + 1, gapTo = source.snapshots[11].serverTime - t0 - 1;
    ASSERT_LE(gapFrom, gapTo);
    QByteArray noise(20000, '\0');
    std::mt19937 random(3);
    for (char& ch : noise)
        ch = char(random());
    const struct {
        const char* what;
        QByteArray bytes;
        int protocol;
        std::int64_t fromMs, toMs;
        bool rangeFault;
        const char* message;
    } cases[] = {
        {"a start before the first snapshot", chat, 68, -1, 1000, true, "not a range"},
        {"an end before the start", chat, 68, 5000, 4000, true, "not a range"},
        {"a start after the last snapshot", chat, 68, 3600000, Forever, true, "no snapshot from 3600 s"},
        {"between two snapshots", chat, 68, gapFrom, gapTo, true, "no snapshot"},
        {"a protocol without tables", chat, 99, 0, 1000, false, "not supported"},
        {"nothing", QByteArray(), 68, 0, 1000, false, "no game state"},
        {"noise", noise, 68, 0, 1000, false, "no game state"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        const highlights::CutResult clip = highlights::cutDemo(k.bytes, k.protocol, k.fromMs, k.toMs);
        EXPECT_TRUE(clip.demo.isEmpty());
        EXPECT_EQ(clip.rangeFault, k.rangeFault);
        EXPECT_TRUE(clip.error.contains(QLatin1String(k.message))) << qPrintable(clip.error);
    }

    // The file cut short inside a message: the clip has what came before.
    const QByteArray shortened = chat.left(9000);
    const demo::Demo s = demo::decode(shortened, 68);
    ASSERT_EQ(s.errors.size(), 1u);
    const highlights::CutResult clip = highlights::cutDemo(shortened, 68, 0, Forever);
    ASSERT_TRUE(clip.error.isEmpty()) << qPrintable(clip.error);
    EXPECT_EQ(clip.damagedMessages, 1);
    expectSameSnapshots(s, 0, demo::decode(clip.demo, 68));
}

} // namespace
