// The later demo formats: the Huffman code, the real recordings (.dm_48, .dm_68 and the
// game's own .dm_70/.dm_71 demos in OpenArena's paks) and damaged files.
#include "catalogue/DemoMessage.h"
#include "catalogue/Huffman.h"
#include "catalogue/ModernDemo.h"
#include "catalogue/Utils.h"
#include "pak/ZipRead.h"
#include "pak/unzip.h"
#include "support/Fixtures.h"
#include "support/LaterDemoWriter.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// ---- The code ----------------------------------------------------------------------

TEST(HuffmanCode, TheTableIsWhatTheGamesConstructionGives)
{
    const std::array<huffman::Code, 256> built = huffman::codesFromFrequencies();
    for (int b = 0; b < 256; ++b) {
        EXPECT_EQ(built[b].length, huffman::Codes[b].length) << "byte " << b;
        EXPECT_EQ(built[b].bits, huffman::Codes[b].bits) << "byte " << b;
    }
    // That both are the game's code shows in the real recordings decoding (below). A few
    // lengths: the NUL byte is the most frequent (2 bits), 0xF7 the only 11-bit one.
    EXPECT_EQ(huffman::Codes[0].length, 2);
    EXPECT_EQ(huffman::Codes[0xFF].length, 6);
    EXPECT_EQ(huffman::Codes[0xF7].length, 11);
}

TEST(HuffmanCode, EveryCodeIsPrefixFreeAndDecodesBack)
{
    for (int a = 0; a < 256; ++a) {
        for (int b = 0; b < 256; ++b) {
            if (a == b)
                continue;
            const huffman::Code ca = huffman::Codes[a], cb = huffman::Codes[b];
            const int n = std::min(ca.length, cb.length);
            const std::uint32_t mask = (1u << n) - 1;
            ASSERT_NE(ca.bits & mask, cb.bits & mask) << a << " and " << b << " share a prefix";
        }
    }
    // Every byte at every bit offset, followed by another byte, decodes to itself.
    for (int b = 0; b < 256; ++b) {
        for (int shift = 0; shift < 8; ++shift) {
            std::uint8_t data[8] = {};
            const huffman::Code c = huffman::Codes[b];
            const std::uint64_t bits = std::uint64_t(c.bits) << shift;
            std::memcpy(data, &bits, sizeof bits);
            std::uint32_t end = 0;
            ASSERT_EQ(huffman::decoder().decode(data, 64, std::uint32_t(shift), end), b);
            EXPECT_EQ(end, std::uint32_t(shift + c.length));
            // The same code with its last bit missing is not a byte.
            EXPECT_EQ(huffman::decoder().decode(data, std::uint32_t(shift + c.length - 1), std::uint32_t(shift), end),
                      -1);
        }
    }
}

// ---- Writing messages and demos (for the damaged-file cases) -------------------------

using laterdemo::block;
using laterdemo::le32;
using laterdemo::MessageWriter;

const QByteArray EndMarker = laterdemo::endMarker();

const QByteArray ServerInfo = "\\mapname\\q3dm17\\g_gametype\\1\\sv_hostname\\Test Host\\gamename\\baseq3";
const QByteArray SystemInfo = "\\sv_serverid\\42\\sv_pure\\1";

MessageWriter gameState(DemoMessage::Coding coding)
{
    MessageWriter w(coding);
    w.longValue(3).byte(2).longValue(10);
    w.configString(0, ServerInfo).configString(1, SystemInfo).configString(2, "music/x.ogg");
    w.configString(3, "The Longest Yard").configString(544, "n\\Alice\\t\\0\\model\\sarge");
    w.configString(546, "n\\Bob\\t\\1\\model\\visor").configString(545, "");
    w.byte(4).shortValue(0x1234); // a baseline: bits the reader never decodes
    return w;
}

// A whole small demo: the game state, then three messages with commands and snapshots
// 50 ms apart, the second one sending the first's command again, and the end marker.
QByteArray smallDemo(DemoMessage::Coding coding)
{
    QByteArray out = block(100, gameState(coding).bytes());
    out += block(101, MessageWriter(coding).longValue(3).command(11, "scores 2 0 0 5 0 50").snapshot(1000).bytes());
    out += block(102, MessageWriter(coding)
                          .longValue(3)
                          .command(11, "scores 2 0 0 5 0 50")
                          .command(12, "print \"hi\"\n")
                          .byte(1)
                          .snapshot(1050)
                          .bytes());
    out += block(103, MessageWriter(coding).longValue(3).command(13, "scores 2 0 0 7 0 50").snapshot(1100).bytes());
    return out + EndMarker;
}

struct Read {
    bool ok = false;
    DemoHeaderRecord header;
    modern::DemoTimes times;
};

Read scan(QByteArrayView data, int protocol = 68)
{
    Read r;
    r.ok = modern::ScanDemo(data, protocol, r.header, &r.times);
    return r;
}

QStringList names(const QStringList& players)
{
    QStringList out;
    for (const QString& p : players)
        out << p.section(QLatin1Char('\\'), 0, 0);
    return out;
}

TEST(ModernDemo, ASmallDemoReadsWholeInBothCodings)
{
    for (const auto& [coding, protocol] :
         {std::pair{DemoMessage::Coding::Huffman, 68}, std::pair{DemoMessage::Coding::Plain, 48}}) {
        SCOPED_TRACE(protocol);
        const QByteArray demo = smallDemo(coding);
        const Read r = scan(demo, protocol);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.header.Info, QString::fromLatin1(ServerInfo + SystemInfo + "\\"));
        EXPECT_EQ(r.header.MapMusic, "music/x.ogg");
        EXPECT_EQ(r.header.MapTitle, "The Longest Yard");
        // Index order, the empty one skipped.
        EXPECT_EQ(r.header.Players, QStringList({"Alice\\t\\0\\model\\sarge", "Bob\\t\\1\\model\\visor"}));
        // The table sent twice counts once.
        EXPECT_EQ(r.header.Scores, QStringList({"2 0 0 5 0 50", "2 0 0 7 0 50"}));
        EXPECT_EQ(r.times.firstServerTime, 1000);
        EXPECT_EQ(r.times.lastServerTime, 1100);
        EXPECT_EQ(r.times.snapshots, 3);
        EXPECT_EQ(r.header.DurationMs, 100);
        EXPECT_EQ(modern::QuickInfo(demo, protocol), QString::fromLatin1(ServerInfo + "\\"));
        EXPECT_EQ(modern::GameStateBytes(demo), 8 + gameState(coding).bytes().size());
    }
}

TEST(ModernDemo, AfterTheMatchHasEndedOnlyTheNextScoreTableCounts)
{
    const auto coding = DemoMessage::Coding::Huffman;
    QByteArray demo = block(1, gameState(coding).bytes());
    demo += block(2, MessageWriter(coding).longValue(0).command(11, "scores 1 0 0 3").snapshot(500).bytes());
    demo += block(3, MessageWriter(coding)
                         .longValue(0)
                         .command(12, "cs 22 \"1\"\n")
                         .command(13, "print \"x\"\n")
                         .command(14, "scores 1 0 0 4")
                         .command(15, "scores 1 0 0 5")
                         .snapshot(550)
                         .bytes());
    demo += block(4, MessageWriter(coding).longValue(0).command(16, "scores 1 0 0 6").snapshot(600).bytes());
    const Read r = scan(demo + EndMarker);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.header.Scores, QStringList({"1 0 0 3", "1 0 0 4"}));
    // The playing time still runs to the last snapshot.
    EXPECT_EQ(r.header.DurationMs, 100);
}

// Damaged files: each gives its defined result, never a crash or a read outside the data
// (the test program also runs under AddressSanitizer).
struct Damage {
    const char* name;
    QByteArray data;
    bool ok;                 // whether a game state is read
    const char* info;        // Info when ok
    int players;             // players when ok
    int scores;              // score tables
    std::int64_t durationMs; // -1: none measured
    int snapshots;
};

void PrintTo(const Damage& d, std::ostream* os) { *os << d.name; }

std::vector<Damage> damages()
{
    const auto h = DemoMessage::Coding::Huffman;
    const QByteArray whole = smallDemo(h);
    const QByteArray state = gameState(h).bytes();
    const qsizetype firstEnd = 8 + state.size();
    static const QByteArray full = QByteArray(ServerInfo + SystemInfo + "\\");
    // Where the second later message starts.
    const qsizetype secondAt = firstEnd + 8 + qFromLittleEndian<std::int32_t>(whole.constData() + firstEnd + 4);
    // A game state cut inside the system information: strings up to there are kept, the
    // cut one as far as it goes.
    MessageWriter cutInside(h);
    cutInside.longValue(3).byte(2).longValue(10).configString(0, ServerInfo).byte(3).shortValue(1).string(
        "\\sv_serverid\\4", false);
    MessageWriter badIndex(h);
    badIndex.longValue(3).byte(2).longValue(10).configString(0, ServerInfo).configString(1024, "x").configString(
        1, SystemInfo);
    MessageWriter negativeIndex(h);
    negativeIndex.longValue(3).byte(2).longValue(10).configString(0, ServerInfo).configString(-1, "x");
    MessageWriter notAGameState(h);
    notAGameState.longValue(3).byte(7).longValue(10);
    MessageWriter unknownOp(h);
    unknownOp.longValue(3).byte(9).snapshot(2000);
    QByteArray garbage(600, '\0');
    for (int i = 0; i < garbage.size(); ++i)
        garbage[i] = char((i * 151 + 7) & 0xFF);

    return {
        {"empty", QByteArray(), false, "", 0, 0, -1, 0},
        {"inside the first block header", whole.first(5), false, "", 0, 0, -1, 0},
        {"length 0", le32(1) + le32(0) + state, false, "", 0, 0, -1, 0},
        {"negative length", le32(1) + le32(-5) + state, false, "", 0, 0, -1, 0},
        {"huge length", le32(1) + le32(16385) + state, false, "", 0, 0, -1, 0},
        {"the end marker first", EndMarker + whole, false, "", 0, 0, -1, 0},
        {"cut inside the game state's server information", whole.first(8 + 30), true, nullptr, 0, 0, -1, 0},
        {"cut inside the system information", block(1, cutInside.bytes()), true,
         "\\mapname\\q3dm17\\g_gametype\\1\\sv_hostname\\Test Host\\gamename\\baseq3\\sv_serverid\\4\\", 0, 0, -1, 0},
        {"index out of range", block(1, badIndex.bytes()), true,
         "\\mapname\\q3dm17\\g_gametype\\1\\sv_hostname\\Test Host\\gamename\\baseq3\\", 0, 0, -1, 0},
        {"negative index", block(1, negativeIndex.bytes()), true,
         "\\mapname\\q3dm17\\g_gametype\\1\\sv_hostname\\Test Host\\gamename\\baseq3\\", 0, 0, -1, 0},
        {"not a game state", block(1, notAGameState.bytes()), false, "", 0, 0, -1, 0},
        {"garbage bits", block(1, garbage), false, "", 0, 0, -1, 0},
        {"garbage after the game state", whole.first(firstEnd) + block(2, garbage) + whole.sliced(firstEnd), true,
         full.constData(), 2, 0, -1, 0},
        {"unknown message kind after the first snapshot",
         whole.first(secondAt) + block(9, unknownOp.bytes()) + whole.sliced(secondAt), true, full.constData(), 2, 1,
         -1, 1},
        {"a later message cut by the file's end", whole.first(whole.size() - 8 - 3), true, full.constData(), 2, 1, 50,
         2},
        {"no end marker", whole.chopped(8), true, full.constData(), 2, 2, 100, 3},
        {"trailing bytes after the end marker", whole + "xyz", true, full.constData(), 2, 2, 100, 3},
    };
}

class DamagedDemo : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedDemo, GivesItsDefinedResult)
{
    const Damage& d = GetParam();
    // A copy of exactly the bytes, so a read past them is caught.
    std::unique_ptr<char[]> exact(new char[std::size_t(d.data.size()) + 1]);
    std::memcpy(exact.get(), d.data.constData(), std::size_t(d.data.size()));
    const QByteArrayView bytes(exact.get(), d.data.size());

    DemoHeaderRecord untouched;
    untouched.Info = "before";
    untouched.MapTitle = "before";
    Read r;
    r.header = untouched;
    r.ok = modern::ScanDemo(bytes, 68, r.header, &r.times);
    EXPECT_EQ(r.ok, d.ok);
    DemoHeaderRecord gameStateOnly = untouched;
    EXPECT_EQ(modern::ReadGameState(bytes, 68, gameStateOnly), d.ok);
    if (!d.ok) {
        EXPECT_EQ(r.header.Info, "before");
        EXPECT_EQ(r.header.MapTitle, "before");
        EXPECT_EQ(gameStateOnly.Info, "before");
        EXPECT_TRUE(modern::QuickInfo(bytes, 68).isEmpty());
        return;
    }
    if (d.info) {
        EXPECT_EQ(r.header.Info, d.info);
    }
    EXPECT_EQ(gameStateOnly.Info, r.header.Info);
    EXPECT_EQ(r.header.Players.size(), d.players);
    EXPECT_EQ(r.header.Scores.size(), d.scores);
    EXPECT_EQ(r.header.DurationMs, d.durationMs);
    EXPECT_EQ(r.times.snapshots, d.snapshots);
    EXPECT_TRUE(r.header.Info.endsWith(QLatin1Char('\\')));
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedDemo, ::testing::ValuesIn(damages()));

TEST(ModernDemo, EveryCutOfARealDemoIsSafe)
{
    REELCASTER_NEED_FIXTURES("demos");
    QFile f(testsupport::fixtureFolder("demos") + "udt_dm_68_cpma_core_gameplay_dev.dm_68");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray demo = f.readAll(); // 10,895 bytes
    // Lengths from nothing to past the game state (9199 bytes) and on to the end,
    // in steps of 7 bytes so that cuts fall at every bit of a byte: the server information
    // only grows.
    QString previous;
    for (qsizetype n = 0; n <= demo.size(); n += 7) {
        std::unique_ptr<char[]> exact(new char[std::size_t(n) + 1]);
        std::memcpy(exact.get(), demo.constData(), std::size_t(n));
        const QByteArrayView bytes(exact.get(), n);
        Read r = scan(bytes);
        const QString quick = modern::QuickInfo(bytes, 68);
        if (r.ok) {
            ASSERT_TRUE(r.header.Info.startsWith(quick.chopped(quick.isEmpty() ? 0 : 1))) << n;
            ASSERT_GE(r.header.Info.size(), previous.size()) << n;
            previous = r.header.Info;
        }
    }
    EXPECT_TRUE(previous.contains("\\mapname\\cpm3a\\"));
}

// ---- The real recordings ----------------------------------------------------------------

// Expected values: read off the recordings independently of this reader where possible:
// the .dm_48 server information and players appear as plain text in the file; the
// number of snapshots is the number of blocks less the game state's (each later message
// carries one snapshot: the block counts are in the fixtures' read-me); each playing time
// is (snapshots - 1) times the server's snapshot interval (sv_fps 30: 33 ms, sv_fps 20:
// 50 ms) except where the server skipped frames, and the game's own demos were played by
// the engine (timedemo counts one frame per 50 ms of server time, see ModernDemoPaks).
struct RealModern {
    const char* file;
    int protocol;
    const char* map;
    const char* gameType;
    const char* host;
    const char* title;
    const char* music;
    QStringList players;
    int scoreTables;
    const char* lastScores; // the start of the last table
    std::int64_t durationMs;
    std::int64_t snapshots;
};

void PrintTo(const RealModern& d, std::ostream* os) { *os << d.file; }

class ModernRecordings : public ::testing::TestWithParam<RealModern> {
protected:
    void SetUp() override { REELCASTER_NEED_FIXTURES("demos"); }
};

void expectRecording(const QByteArray& data, const RealModern& d)
{
    Read r = scan(data, d.protocol);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(GetInfoValue("mapname", r.header.Info), d.map);
    EXPECT_EQ(GetInfoValue("g_gametype", r.header.Info), d.gameType);
    EXPECT_EQ(GetInfoValue("sv_hostname", r.header.Info), d.host);
    EXPECT_EQ(GetInfoValue("protocol", r.header.Info).toInt(), d.protocol);
    EXPECT_EQ(r.header.MapTitle, d.title);
    EXPECT_EQ(r.header.MapMusic, d.music);
    EXPECT_EQ(names(r.header.Players), d.players);
    EXPECT_EQ(r.header.Scores.size(), d.scoreTables);
    if (d.lastScores) {
        ASSERT_FALSE(r.header.Scores.isEmpty());
        EXPECT_TRUE(r.header.Scores.last().startsWith(d.lastScores)) << r.header.Scores.last().toStdString();
    }
    EXPECT_EQ(r.header.DurationMs, d.durationMs);
    EXPECT_EQ(r.times.snapshots, d.snapshots);

    // The game state alone and the quick read agree with the full read.
    DemoHeaderRecord state;
    ASSERT_TRUE(modern::ReadGameState(data, d.protocol, state));
    EXPECT_EQ(state.Info, r.header.Info);
    EXPECT_EQ(state.Players, r.header.Players);
    EXPECT_TRUE(state.Scores.isEmpty());
    EXPECT_EQ(state.DurationMs, -1);
    const qsizetype first = modern::GameStateBytes(data);
    ASSERT_GT(first, 8);
    const QString quick = modern::QuickInfo(data.first(first), d.protocol);
    EXPECT_EQ(GetInfoValue("mapname", quick), d.map);
    EXPECT_TRUE(r.header.Info.startsWith(quick.chopped(1)));
}

TEST_P(ModernRecordings, FullRead)
{
    const RealModern& d = GetParam();
    QFile f(testsupport::fixtureFolder("demos") + d.file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    expectRecording(f.readAll(), d);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, ModernRecordings,
    ::testing::Values(
        RealModern{"udt_dm_48_duel.dm_48", 48, "ztn3tourney1", "1", "CPL Europe Tourney #19", "Blood Run Tourney by ztn",
                   "music\\fla22k_03.wav", {"^0cK^3-^7fatal^01^7ty", "^2c58^3|^2PELE ^3[^2PK^3]^7"}, 17,
                   // The table right after the match's end (cs 22 "1").
                   "3 0 0 0 14 0 15 0 0 20 2", 917000, 18329},
        RealModern{"udt_dm_68_cpma_core_gameplay_dev.dm_68", 68, "cpm3a", "1", "mooooh!",
                   "use and abuse by fxr|jude (swelt remix)", "", {"myT"}, 0, nullptr, 2310, 71},
        RealModern{"udt_dm_68_cpma_player_name_with_colon_space.dm_68", 68, "cpm3a", "1", "mooooh!",
                   "use and abuse by fxr|jude (swelt remix)", "", {"very: long: name"}, 0, nullptr, 4125, 126},
        RealModern{"udt_dm_68_osp_chat.dm_68", 68, "cpm3a", "0", "mooooh!", "use and abuse by fxr|jude (swelt remix)",
                   "", {"myT"}, 0, nullptr, 17523, 532},
        RealModern{"udt_dm_68_osp_gameplay_types.dm_68", 68, "cpm3a", "0", "mooooh!",
                   "use and abuse by fxr|jude (swelt remix)", "", {"myT"}, 0, nullptr, 33726, 1023},
        RealModern{"udt_dm_68_team_chat.dm_68", 68, "Q3DM7", "3", "noname", "Temple of Retribution",
                   "music\\sonic5.wav", {"sausage", "Grunt", "Sarge", "Grunt"}, 0, nullptr, 30426, 3795}));

// ---- The game's own demos in OpenArena's paks -------------------------------------------

const char* const OpenArenaBase = "/usr/share/games/openarena/baseoa/";

QByteArray pakMember(const QString& pak, const QString& member)
{
    PakCursor cursor;
    const int found = FindInPak(pak, member, cursor);
    ClosePakCursor(cursor);
    if (found != 0)
        return QByteArray();
    QByteArray out(qsizetype(cursor.Size), '\0');
    std::uint32_t size = cursor.Size;
    if (unzipfiletomemory(pak, reinterpret_cast<std::uint8_t*>(out.data()), size, cursor.HeaderOffset) != 0)
        return QByteArray();
    out.resize(qsizetype(size));
    return out;
}

struct PakRecording {
    const char* pak;
    RealModern demo;
};

void PrintTo(const PakRecording& d, std::ostream* os) { *os << d.demo.file; }

class ModernDemoPaks : public ::testing::TestWithParam<PakRecording> {};

TEST_P(ModernDemoPaks, FullRead)
{
    const PakRecording& d = GetParam();
    const QString pak = QLatin1String(OpenArenaBase) + d.pak;
    if (!QFileInfo(pak).isFile())
        GTEST_SKIP() << "OpenArena is not installed (" << pak.toStdString() << " is missing)";
    const QByteArray data = pakMember(pak, QStringLiteral("demos\\") + d.demo.file);
    ASSERT_FALSE(data.isEmpty());
    expectRecording(data, d.demo);
}

// The durations. OpenArena's engine played demo088-test1 (as shipped) with "timedemo 1",
// under Xvfb with a private home: it reported "3398 frames 252.7 seconds"; a timedemo frame
// advances the clock by 50 ms of server time, and 3398 x 50 ms is the 169,900 ms read here
// (the recording has 3388 snapshots: the server skipped ten frames). The engine refuses to
// play the older .dm_70 demos ("Client/Server game mismatch: baseoa-1/baseq3-1"), so their
// durations are checked against the server's 20 snapshots a second: (snapshots - 1) x 50 ms
// for the calm fly-bys, while the stress demo's server skipped frames.
INSTANTIATE_TEST_SUITE_P(
    OpenArena, ModernDemoPaks,
    ::testing::Values(
        PakRecording{"pak6-patch088.pk3",
                     {"demo088-test1.dm_71", 71, "oa_shouse", "0", "noname", "The Strange House", "music/fla22k_02.ogg",
                      {"Test Player", "Assassin", "Ayumi", "Beret", "Gargoyle", "Grism", "Jenna", "Kyonshi", "Liz",
                       "Major", "Merman", "Penguin", "Sergei", "Skelebot", "Tony"},
                      0, nullptr, 169900, 3388}},
        PakRecording{"pak6-misc.pk3",
                     {"flyby_suspended.dm_70", 70, "SUSPENDED", "0", "noname", "", "", {"UnnamedPlayer"}, 0, nullptr,
                      30400, 609}},
        PakRecording{"pak6-misc.pk3",
                     {"flyby_oaspirit.dm_70", 70, "OA_SPIRIT3", "0", "noname", "Where Fears Collide", "music/sonic1",
                      {"UnnamedPlayer"}, 0, nullptr, 40550, 812}},
        PakRecording{"pak6-misc.pk3",
                     {"stress_schism.dm_70", 70, "schism-b2", "0", "noname", "Schism - by TRaK", "",
                      {"UnnamedPlayer", "Angelyss", "Arachna", "Assassin", "Ayumi", "Beret", "Dark", "Gargoyle", "Grism",
                       "Grunt", "Kyonshi", "Liz", "Major", "Merman", "Nekoyss", "Penguin", "Rai", "Sergei", "Skelebot",
                       "Sorceress", "S_Marine", "Tanisha", "Tony"},
                      1, "23 0 0 7000 19 22", 69200, 1258}}));

} // namespace
