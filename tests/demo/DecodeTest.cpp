// The complete demo decoder (demo/Demo.h) on the real recordings and on hand-made and
// damaged ones: every snapshot decoded, the same commands and times as the catalogue's own
// message read, entity deltas applied, and a clear per-message error for each fault.
#include "BitWriter.h"
#include "CatalogueAgreement.h"
#include "DemoFixtures.h"
#include "demo/Demo.h"
#include "pak/ZipRead.h"
#include "pak/unzip.h"
#include "support/Fixtures.h"
#include "support/LaterDemoWriter.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <gtest/gtest.h>

#include <random>

namespace {

using demo::ErrorKind;
using demotest::BitWriter;
using demotest::fixture;
using demotest::openArenaDemo;
using laterdemo::block;
using laterdemo::endMarker;

// Every real recording of the later formats decodes to its end marker without an error,
// one snapshot in every message after the game state, and agrees with the catalogue's own
// message read (an independent decoder of the commands and snapshot times).
TEST(DemoDecode, RealRecordingsDecodeCompletely)
{
    REELCASTER_NEED_FIXTURES("demos");
    const struct {
        const char* name;
        std::int64_t messages;
        std::size_t snapshots;
        std::size_t commands;
    } cases[] = {
        {"udt_dm_68_cpma_core_gameplay_dev.dm_68", 72, 71, 0},
        {"udt_dm_68_cpma_player_name_with_colon_space.dm_68", 127, 126, 1},
        {"udt_dm_68_osp_chat.dm_68", 533, 532, 4},
        {"udt_dm_68_osp_gameplay_types.dm_68", 1024, 1023, 32},
        {"udt_dm_68_team_chat.dm_68", 3796, 3795, 36},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = fixture(c.name);
        const demo::Demo d = demo::decode(bytes, 68);
        EXPECT_TRUE(d.gameState);
        EXPECT_TRUE(d.errors.empty()) << qPrintable(d.errors.empty() ? QString() : d.errors.front().text);
        EXPECT_EQ(d.end, demo::Demo::End::Marker);
        EXPECT_EQ(d.messages, c.messages);
        EXPECT_EQ(d.snapshots.size(), c.snapshots);
        EXPECT_EQ(d.commands.size(), c.commands);

        demotest::expectCatalogueAgrees(bytes, 68, d);

        // Each snapshot after the first deltas from the one before; entity lists are
        // ordered by number and every entity is in range.
        for (std::size_t i = 0; i < d.snapshots.size(); ++i) {
            const demo::Snapshot& s = d.snapshots[i];
            if (i > 0) {
                EXPECT_EQ(s.deltaSequence, d.snapshots[i - 1].messageSequence) << i;
            }
            int last = -1;
            for (std::uint32_t k = 0; k < s.entityCount; ++k) {
                const int n = d.entity(s, k).number;
                EXPECT_GT(n, last);
                EXPECT_LT(n, demo::MaxGEntities - 1);
                last = n;
            }
        }
    }
}

// OpenArena's pak demo: every message decodes; its snapshots span 169.9 s at 50 ms (the
// engine's timedemo counts 3398 frames over them) though the recording holds 3388 of them:
// eleven of its steps are 100 ms, where the server skipped a frame.
TEST(DemoDecode, OpenArenaPakDemo)
{
    const QByteArray bytes = openArenaDemo();
    if (bytes.isEmpty())
        GTEST_SKIP() << "OpenArena is not installed (apt-get install openarena)";
    const demo::Demo d = demo::decode(bytes, 71);
    EXPECT_TRUE(d.errors.empty());
    EXPECT_EQ(d.end, demo::Demo::End::Marker);
    EXPECT_EQ(d.messages, 3389);
    ASSERT_EQ(d.snapshots.size(), 3388u);
    EXPECT_EQ(d.snapshots.front().serverTime, 137300);
    EXPECT_EQ(d.snapshots.back().serverTime, 307200);
    int steps100 = 0;
    for (std::size_t i = 1; i < d.snapshots.size(); ++i) {
        const int step = d.snapshots[i].serverTime - d.snapshots[i - 1].serverTime;
        EXPECT_TRUE(step == 50 || step == 100) << i;
        steps100 += step == 100;
    }
    EXPECT_EQ(steps100, 11);
    EXPECT_EQ((d.snapshots.back().serverTime - d.snapshots.front().serverTime) / 50, 3398);
    // The recorder's score, from its player state, goes from 17 to 53.
    EXPECT_EQ(d.snapshots.front().player.persistant[0], 17);
    EXPECT_EQ(d.snapshots.back().player.persistant[0], 53);
}

// ---- Hand-made recordings ----------------------------------------------------------

constexpr int FirstSequence = 100;

// The game state: two configuration strings and a baseline for entity 5 (its pos.trTime 7).
QByteArray gameStateMessage()
{
    BitWriter w;
    w.longValue(0).byte(2).longValue(3);
    w.byte(3).shortValue(0).string("\\mapname\\q3dm17\\g_gametype\\0");
    w.byte(3).shortValue(544).string("n\\Visor\\t\\0");
    w.byte(4).bits(5, demo::GEntityNumBits).bit(0).bit(1).byte(1).bit(1).bit(1).bits(7, 32);
    w.byte(8).longValue(0).longValue(1234).byte(8);
    return w.bytes();
}

struct EntityDelta {
    int number;
    bool remove = false;
    int changed = 1;        // the field count of the delta (0: no delta)
    std::int32_t trTime = 0; // the first field's new value
};

struct SnapshotSpec {
    std::int32_t serverTime = 1000;
    int deltaNum = 0;
    int areaMaskBytes = 1;
    std::vector<EntityDelta> entities;
    int kindAfter = 8; // the message kind after the snapshot (8 ends the message)
};

QByteArray snapshotMessage(const SnapshotSpec& s)
{
    BitWriter w;
    w.longValue(0).byte(7).longValue(s.serverTime).byte(s.deltaNum).byte(0);
    w.byte(s.areaMaskBytes);
    for (int i = 0; i < s.areaMaskBytes && i < 64; ++i)
        w.byte(0xFF);
    w.byte(1).bit(1).bits(std::uint32_t(s.serverTime - 10), 32); // commandTime
    w.bit(0);                                                           // no arrays changed
    for (const EntityDelta& e : s.entities) {
        w.bits(std::uint32_t(e.number), demo::GEntityNumBits);
        if (e.remove) {
            w.bit(1);
            continue;
        }
        w.bit(0);
        if (e.changed == 0) {
            w.bit(0);
            continue;
        }
        w.bit(1).byte(e.changed);
        for (int f = 0; f < e.changed; ++f) {
            if (f > 0) {
                w.bit(0);
                continue;
            }
            w.bit(1).bit(1).bits(std::uint32_t(e.trTime), 32);
        }
    }
    w.bits(demo::MaxGEntities - 1, demo::GEntityNumBits);
    w.byte(s.kindAfter);
    return w.bytes();
}

QByteArray demoOf(const std::vector<QByteArray>& messages, bool marker = true)
{
    QByteArray out;
    std::int32_t sequence = FirstSequence;
    for (const QByteArray& m : messages)
        out += block(sequence++, m);
    return marker ? out + endMarker() : out;
}

// Entity deltas apply to the right base: the baseline, the frame before, a frame further
// back; an unchanged entity is kept; a removed one is gone.
TEST(DemoDecode, AppliesEntityDeltas)
{
    const QByteArray bytes = demoOf({
        gameStateMessage(),
        snapshotMessage({1000, 0, 1, {{3, false, 1, 30}, {5, false, 0}}}),         // 101: full
        snapshotMessage({1050, 1, 1, {{5, false, 1, 55}, {9, false, 1, 90}}}),     // 102: from 101
        snapshotMessage({1100, 1, 1, {{3, true}}}),                                // 103: from 102
        snapshotMessage({1150, 3, 2, {}}),                                         // 104: from 101
    });
    const demo::Demo d = demo::decode(bytes, 68);
    ASSERT_TRUE(d.errors.empty()) << qPrintable(d.errors.front().text);
    EXPECT_EQ(d.clientNum, 0);
    EXPECT_EQ(d.checksumFeed, 1234);
    EXPECT_EQ(d.configStrings[544], "n\\Visor\\t\\0");
    ASSERT_TRUE(d.hasBaseline[5]);
    EXPECT_EQ(d.baselines[5][demo::EsPosTime], 7);
    ASSERT_EQ(d.snapshots.size(), 4u);
    const auto numbersAndTimes = [&d](std::size_t i) {
        std::vector<std::pair<int, int>> out;
        for (std::uint32_t k = 0; k < d.snapshots[i].entityCount; ++k)
            out.emplace_back(d.entity(d.snapshots[i], k).number, d.entity(d.snapshots[i], k)[demo::EsPosTime]);
        return out;
    };
    using V = std::vector<std::pair<int, int>>;
    EXPECT_EQ(numbersAndTimes(0), (V{{3, 30}, {5, 7}}));
    EXPECT_EQ(numbersAndTimes(1), (V{{3, 30}, {5, 55}, {9, 90}}));
    EXPECT_EQ(numbersAndTimes(2), (V{{5, 55}, {9, 90}}));
    EXPECT_EQ(numbersAndTimes(3), (V{{3, 30}, {5, 7}}));
    EXPECT_EQ(d.snapshots[3].deltaSequence, 101);
    EXPECT_EQ(d.snapshots[3].areaMaskBytes, 2);
    EXPECT_EQ(d.snapshots[2].player[demo::PsCommandTime], 1090);
    ASSERT_NE(d.findEntity(d.snapshots[1], 9), nullptr);
    EXPECT_EQ(d.findEntity(d.snapshots[2], 3), nullptr);
}

// A plain entity delta of entity `number` that sets its event to `event`: not removed,
// changed, the common mask of the event alone (index 7), the event's 10 bits.
void plainEventDelta(BitWriter& w, int number, int event)
{
    w.bits(std::uint32_t(number), demo::GEntityNumBits).bit(0).bit(1);
    w.bits(7, demo::EntityMaskIndexBits).bits(std::uint32_t(event), 10);
}

// A plain (.dm_48) game state: the acknowledgement, two configuration strings, the baseline
// of entity 5 (event 23), the zero byte that ends it.
QByteArray plainGameStateMessage()
{
    BitWriter w(BitWriter::Coding::Plain);
    w.longValue(13).byte(2).longValue(3);
    w.byte(3).shortValue(0).string("\\mapname\\q3dm17\\g_gametype\\0");
    w.byte(3).shortValue(544).string("n\\Visor\\t\\0");
    w.byte(4);
    plainEventDelta(w, 5, 23);
    w.byte(0);
    return w.bytes();
}

// A plain snapshot: a .dm_48 one opens with the acknowledgement, a .dm3 one carries it after
// its kind. The player state changes only its command time (a bit for each of the table's
// fields, then the four arrays' bits); then the entities `entities`, each with event 1.
QByteArray plainSnapshotMessage(bool dm3, std::int32_t serverTime, int deltaNum, int areaMaskBytes = 1,
                                int kind = 7, std::vector<int> entities = {})
{
    BitWriter w(BitWriter::Coding::Plain);
    if (!dm3)
        w.longValue(13);
    w.byte(5).longValue(4).string("print \"hello\"");
    w.byte(kind);
    if (dm3)
        w.longValue(13);
    w.longValue(serverTime).byte(deltaNum).byte(0).byte(areaMaskBytes);
    for (int i = 0; i < areaMaskBytes && i < 64; ++i)
        w.byte(0xFF);
    w.bit(1).bits(std::uint32_t(serverTime - 10), 32);
    for (int f = 1; f < (dm3 ? 45 : 48) + 4; ++f)
        w.bit(0);
    for (int number : entities)
        plainEventDelta(w, number, 1);
    w.bits(demo::MaxGEntities - 1, demo::GEntityNumBits);
    return w.bytes();
}

// Damaged recordings: each fault gives an error naming its kind for that message, no
// crash, and the rest of the demo is read where it can be.
TEST(DemoDecode, DamagedRecordingsGivePerMessageErrors)
{
    const QByteArray state = gameStateMessage();
    const QByteArray full = snapshotMessage({1000, 0, 1, {{3, false, 1, 30}}});
    const QByteArray next = snapshotMessage({1050, 1, 1, {{3, false, 1, 31}}});
    const QByteArray later = snapshotMessage({1100, 0, 1, {{4, false, 1, 40}}});
    std::mt19937 random(7);
    QByteArray noise(300, '\0');
    for (char& c : noise)
        c = char(random());
    const QByteArray whole = demoOf({state, full, next, later});
    const QByteArray plainState = plainGameStateMessage();
    const QByteArray plainFull = plainSnapshotMessage(false, 1000, 0);
    const QByteArray plainNext = plainSnapshotMessage(false, 1050, 1);
    const QByteArray dm3State = plainState.sliced(4); // a .dm3 message has no leading acknowledgement
    const struct Case {
        const char* what;
        QByteArray bytes;
        int protocol;
        std::vector<ErrorKind> errors;
        std::size_t snapshots;
        demo::Demo::End end;
    } cases[] = {
        {"clean", whole, 68, {}, 3, demo::Demo::End::Marker},
        {"delta from a frame that is not there", demoOf({state, full, snapshotMessage({1050, 9, 1, {}}), later}), 68,
         {ErrorKind::BadDeltaBase}, 2, demo::Demo::End::Marker},
        {"delta from a frame too far back", demoOf({state, full, next, next, next, next, snapshotMessage({1300, 40, 1, {}})}),
         68, {ErrorKind::BadDeltaBase}, 5, demo::Demo::End::Marker},
        {"a frame after a damaged one", demoOf({state, full, noise, snapshotMessage({1100, 1, 1, {}}), later}), 68,
         {ErrorKind::BadMessageKind, ErrorKind::BadDeltaBase}, 2, demo::Demo::End::Marker},
        {"entity numbers out of order", demoOf({state, snapshotMessage({1000, 0, 1, {{7}, {5}}}), later}), 68,
         {ErrorKind::EntityNumber}, 1, demo::Demo::End::Marker},
        {"entity field count beyond the table", demoOf({state, snapshotMessage({1000, 0, 1, {{3, false, 60}}}), later}), 68,
         {ErrorKind::FieldCount}, 1, demo::Demo::End::Marker},
        {"area mask too long", demoOf({state, snapshotMessage({1000, 0, 40, {}}), later}), 68, {ErrorKind::AreaMask}, 1,
         demo::Demo::End::Marker},
        {"unknown message kind", demoOf({state, snapshotMessage({1000, 0, 1, {}, 9}), later}), 68,
         {ErrorKind::BadMessageKind}, 2, demo::Demo::End::Marker},
        {"message cut short", demoOf({state, full.first(full.size() / 2), later}), 68, {ErrorKind::CutMessage}, 1,
         demo::Demo::End::Marker},
        {"file cut inside a block", whole.first(whole.size() - 8 - later.size() / 2), 68, {ErrorKind::CutMessage}, 2,
         demo::Demo::End::Stopped},
        {"file cut inside a block header", whole.first(whole.size() - 8 - later.size() - 5), 68,
         {ErrorKind::CutMessage}, 2, demo::Demo::End::Stopped},
        {"block length the game refuses", demoOf({state, full}, false) + laterdemo::le32(1) + laterdemo::le32(20000), 68,
         {ErrorKind::BadBlock}, 1, demo::Demo::End::Stopped},
        {"no end marker", demoOf({state, full}, false), 68, {}, 1, demo::Demo::End::FileEnd},
        {"noise", noise, 68, {ErrorKind::BadBlock}, 0, demo::Demo::End::Stopped},
        {"an unsupported protocol", whole, 43, {ErrorKind::BadMessageKind}, 0, demo::Demo::End::Stopped},
        {"nothing", QByteArray(), 68, {}, 0, demo::Demo::End::FileEnd},
        {"plain: clean", demoOf({plainState, plainFull, plainNext}), 48, {}, 2, demo::Demo::End::Marker},
        {"plain .dm3: clean", demoOf({dm3State, plainSnapshotMessage(true, 1000, 0), plainSnapshotMessage(true, 1050, 1)}),
         0, {}, 2, demo::Demo::End::Marker},
        {"plain: delta from a frame that is not there", demoOf({plainState, plainFull, plainSnapshotMessage(false, 1050, 9)}),
         48, {ErrorKind::BadDeltaBase}, 1, demo::Demo::End::Marker},
        {"plain: area mask too long", demoOf({plainState, plainSnapshotMessage(false, 1000, 0, 40), plainNext}), 48,
         {ErrorKind::AreaMask, ErrorKind::BadDeltaBase}, 0, demo::Demo::End::Marker},
        {"plain: unknown message kind", demoOf({plainState, plainSnapshotMessage(false, 1000, 0, 1, 9), plainFull}), 48,
         {ErrorKind::BadMessageKind}, 1, demo::Demo::End::Marker},
        {"plain: player state cut short", demoOf({plainState, plainFull.first(plainFull.size() - 8), plainFull}), 48,
         {ErrorKind::CutMessage}, 1, demo::Demo::End::Marker},
        {"plain: game state cut inside a string", demoOf({plainState.first(20), plainFull}), 48,
         {ErrorKind::CutMessage}, 1, demo::Demo::End::Marker},
        {"plain: a .dm_48 recording read as a .dm3", demoOf({plainState, plainFull}), 0,
         {ErrorKind::BadMessageKind, ErrorKind::BadMessageKind}, 0, demo::Demo::End::Marker},
        {"plain: noise", noise, 48, {ErrorKind::BadBlock}, 0, demo::Demo::End::Stopped},
        {"plain: entities", demoOf({plainState, plainSnapshotMessage(false, 1000, 0, 1, 7, {5, 9})}), 48, {}, 1,
         demo::Demo::End::Marker},
        {"plain: entity numbers out of order", demoOf({plainState, plainSnapshotMessage(false, 1000, 0, 1, 7, {9, 5}), plainFull}),
         48, {ErrorKind::EntityNumber}, 1, demo::Demo::End::Marker},
        {"plain: an entity cut short", demoOf({plainState, plainSnapshotMessage(false, 1000, 0, 1, 7, {5, 9}).chopped(3), plainFull}),
         48, {ErrorKind::CutMessage}, 1, demo::Demo::End::Marker},
        {"plain: a baseline cut short", demoOf({plainState.chopped(3), plainFull}), 48, {ErrorKind::CutMessage}, 1,
         demo::Demo::End::Marker},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const demo::Demo d = demo::decode(c.bytes, c.protocol);
        std::vector<ErrorKind> kinds;
        for (const demo::MessageError& e : d.errors) {
            kinds.push_back(e.kind);
            EXPECT_FALSE(e.text.isEmpty());
        }
        EXPECT_EQ(kinds, c.errors);
        EXPECT_EQ(d.snapshots.size(), c.snapshots);
        EXPECT_EQ(d.end, c.end);
    }
    // The plain entities: the baseline's event, and each entity's after its delta.
    const demo::Demo d = demo::decode(demoOf({plainState, plainSnapshotMessage(false, 1000, 0, 1, 7, {5, 9})}), 48);
    ASSERT_TRUE(d.hasBaseline[5]);
    EXPECT_EQ(d.baselines[5][demo::EsEvent], 23);
    ASSERT_EQ(d.snapshots.size(), 1u);
    ASSERT_EQ(d.snapshots[0].entityCount, 2u);
    EXPECT_EQ(d.entity(d.snapshots[0], 0).number, 5);
    EXPECT_EQ(d.entity(d.snapshots[0], 1).number, 9);
    EXPECT_EQ(d.entity(d.snapshots[0], 1)[demo::EsEvent], 1);
}

// Noise in place of one message of a real recording: the snapshots after it have lost their
// delta base and are reported, but the server commands of every later message are still read.
TEST(DemoDecode, KeepsReadingCommandsAfterADamagedMessage)
{
    REELCASTER_NEED_FIXTURES("demos");
    QByteArray bytes = fixture("udt_dm_68_team_chat.dm_68");
    const demo::Demo clean = demo::decode(bytes, 68);
    // Overwrite the body of the 100th message with noise.
    qsizetype at = 0;
    for (int i = 0; i < 100; ++i)
        at += 8 + qFromLittleEndian<std::int32_t>(bytes.constData() + at + 4);
    const std::int32_t length = qFromLittleEndian<std::int32_t>(bytes.constData() + at + 4);
    std::mt19937 random(3);
    for (qsizetype i = 0; i < length; ++i)
        bytes[at + 8 + i] = char(random());
    const demo::Demo damaged = demo::decode(bytes, 68);
    ASSERT_FALSE(damaged.errors.empty());
    EXPECT_EQ(damaged.errors.front().offset, at);
    EXPECT_EQ(damaged.snapshots.size(), 99u);
    EXPECT_EQ(damaged.commands.size(), clean.commands.size());
    EXPECT_EQ(damaged.end, demo::Demo::End::Marker);
}

} // namespace
