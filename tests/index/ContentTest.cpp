// The full read of one demo (index/DemoContent.h): exact playing time, players, chat lines and
// state, on the real recordings and on damaged files.
#include "index/CollectionIndex.h"
#include "index/DemoContent.h"
#include "index/FullReads.h"
#include "index/IndexedCatalogue.h"
#include "support/Fixtures.h"
#include "support/LaterDemoWriter.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <gtest/gtest.h>

#include <vector>

namespace {

using demoindex::ChatLine;
using demoindex::DemoContent;
using demoindex::ReadContent;
using demoindex::ReadState;
using laterdemo::block;
using laterdemo::MessageWriter;

QByteArray fixture(const char* name)
{
    QFile f(testsupport::fixtureFolder("demos") + QLatin1String(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The test's own reading of a .dm3's snapshot times, independent of the program's message
// decoder: blocks of "sequence, length, message"; a message whose first byte is the snapshot
// kind (7) carries, after a 4-byte acknowledgement, its server time. Messages that start with
// server commands are passed over, so the first and last times may be one snapshot off.
struct Dm3Times {
    std::int64_t first = -1, last = -1, snapshots = 0;
};

Dm3Times independentDm3Times(const QByteArray& d)
{
    Dm3Times t;
    for (qsizetype off = 0; off + 8 <= d.size();) {
        const std::int32_t length = qFromLittleEndian<std::int32_t>(d.constData() + off + 4);
        if (length <= 0 || off + 8 + length > d.size())
            break;
        const char* m = d.constData() + off + 8;
        if (m[0] == 7 && length >= 9) {
            const std::int64_t time = qFromLittleEndian<std::int32_t>(m + 5);
            if (t.first < 0)
                t.first = time;
            t.last = time;
            ++t.snapshots;
        }
        off += 8 + length;
    }
    return t;
}

// ---- The real recordings ---------------------------------------------------------------

struct Dm3Recording {
    const char* file;
    std::int64_t durationMs;
    int players;
    int chatLines;
};

void PrintTo(const Dm3Recording& r, std::ostream* os) { *os << r.file; }

class Dm3Recordings : public ::testing::TestWithParam<Dm3Recording> {
protected:
    void SetUp() override { REELCASTER_NEED_FIXTURES("demos"); }
};

TEST_P(Dm3Recordings, ExactTimeIsTheFirstToLastSnapshotTime)
{
    const Dm3Recording& r = GetParam();
    const QByteArray data = fixture(r.file);
    ASSERT_FALSE(data.isEmpty());
    const DemoContent c = ReadContent(data, 0);
    EXPECT_EQ(c.state, ReadState::Read);
    EXPECT_EQ(c.durationMs, r.durationMs);
    // Within one snapshot interval (50 ms) of the independent reading.
    const Dm3Times t = independentDm3Times(data);
    ASSERT_GT(t.snapshots, 100);
    EXPECT_LE(std::abs(c.durationMs - (t.last - t.first)), 50) << t.first << " " << t.last;
    EXPECT_EQ(int(c.players.size()), r.players);
    EXPECT_EQ(int(c.chat.size()), r.chatLines);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, Dm3Recordings,
                         ::testing::Values(
                             // The duel's estimate is 15:06, its exact time 15:17.
                             Dm3Recording{"udt_dm3_duel.dm3", 917000, 5, 5},
                             // The team match's estimate is 32:46, its exact time 21:49.
                             Dm3Recording{"udt_dm3_tdm.dm3", 1309000, 10, 315},
                             Dm3Recording{"demo001.dm3", 67300, 8, 0}, Dm3Recording{"demo002.dm3", 69950, 4, 0}));

QStringList chatTexts(const DemoContent& c)
{
    QStringList out;
    for (const ChatLine& l : c.chat)
        out << QStringLiteral("%1|%2|%3|%4")
                   .arg(l.gameMs)
                   .arg(l.teamOnly ? "team" : "all")
                   .arg(QString::fromLatin1(l.speaker), QString::fromLatin1(l.text));
    return out;
}

TEST(RealChat, SpeakersTextsAndGameTimes)
{
    REELCASTER_NEED_FIXTURES("demos");
    // 1.32's team chat marks the name's end with a control character.
    EXPECT_EQ(chatTexts(ReadContent(fixture("udt_dm_68_team_chat.dm_68"), 68)),
              QStringList({"1650|team|sausage|^5a", "6600|team|sausage|^5b", "11550|team|sausage|^5c",
                           "18183|team|sausage|^5d", "27225|team|sausage|^5e"}));
    // OSP sends none.
    EXPECT_EQ(chatTexts(ReadContent(fixture("udt_dm_68_osp_chat.dm_68"), 68)),
              QStringList({"5775|all|myT|^2I'm saying stuff", "12342|all|myT|^2not that you care anyway",
                           "14916|all|myT|^2bye!"}));
    // A name holding ": " stays whole.
    EXPECT_EQ(chatTexts(ReadContent(fixture("udt_dm_68_cpma_player_name_with_colon_space.dm_68"), 68)),
              QStringList({"1980|all|very: long: name|^2:)"}));
    // The .dm3 era: colour codes in names, team lines with the place.
    const DemoContent tdm = ReadContent(fixture("udt_dm3_tdm.dm3"), 0);
    const QStringList lines = chatTexts(tdm);
    ASSERT_GE(lines.size(), 20);
    EXPECT_EQ(lines[0], "2850|all|^14^7ReVeNaNt|^2ok lets go");
    EXPECT_TRUE(lines.contains("97200|team|^14^7ReVeNaNt|^5comn guys =)")) << lines.mid(0, 30).join('\n').toStdString();
    // Every speaker is one of the players.
    for (const ChatLine& l : tdm.chat) {
        bool known = false;
        for (const auto& p : tdm.players)
            known = known || p.name == l.speaker;
        EXPECT_TRUE(known) << l.speaker.toStdString();
    }
}

TEST(RealPlayers, NamesTeamsAndTheLastScoreTable)
{
    REELCASTER_NEED_FIXTURES("demos");
    const DemoContent c = ReadContent(fixture("udt_dm_48_duel.dm_48"), 48);
    QStringList players;
    for (const auto& p : c.players)
        players << QStringLiteral("%1|%2|%3|%4|%5")
                       .arg(p.slot)
                       .arg(QString::fromLatin1(p.name), QString::fromLatin1(demoindex::PlainText(p.name)))
                       .arg(p.team)
                       .arg(p.score ? QString::number(*p.score) : QStringLiteral("-"));
    // Every player ever in the game: the spectator who came later too.
    EXPECT_EQ(players, QStringList({"0|^0cK^3-^7fatal^01^7ty|cK-fatal1ty|0|14",
                                    "1|^2c58^3|^2PELE ^3[^2PK^3]^7|c58|PELE [PK]|0|3", "2|CPL Spec|CPL Spec|3|14"}));
    EXPECT_EQ(c.serverName, QByteArray("CPL Europe Tourney #19"));
}

TEST(OpenArenaRecording, Demo088Test1IsWhatTheEngineCounts)
{
    // The engine's own timedemo count of its demo088-test1: 3398 frames x 50 ms.
    const QString base = QStringLiteral("/usr/lib/openarena/baseoa");
    if (!QFileInfo(base + QStringLiteral("/pak6-patch088.pk3")).isFile())
        GTEST_SKIP() << "OpenArena is not installed";
    auto index = demoindex::CollectionIndex::openTemporary();
    Catalogue list;
    ASSERT_TRUE(demoindex::BuildIndexedCatalogue(list, QString(), {base}, *index, demoindex::Trust::Verify));
    demoindex::ReadPendingDemos(*index, QString(), {base});
    Catalogue again;
    ASSERT_TRUE(demoindex::BuildIndexedCatalogue(again, QString(), {base}, *index, demoindex::Trust::Verify));
    bool found = false;
    for (int i = 0; i < again.size(); ++i) {
        if (again[i].Caption == QLatin1String("demo088-test1.dm_71")) {
            found = true;
            EXPECT_EQ(again[i].DurationMs, 169900);
            const auto content = index->content(again[i].IndexId);
            ASSERT_TRUE(content);
            EXPECT_EQ(content->state, ReadState::Read);
            EXPECT_FALSE(content->players.empty());
        }
    }
    EXPECT_TRUE(found);
}

// ---- Written demos: the .dm3 grammar, chat forms, damaged files ---------------------------

// A .dm3 as the game of that era records it: plain messages without a leading
// acknowledgement; a snapshot carries one before its server time.
QByteArray dm3Demo(int snapshots, const std::vector<std::pair<int, QByteArray>>& commandsAt,
                   const QList<QByteArray>& players = {"^1Red^7One", "Blue: Two"})
{
    MessageWriter state(laterdemo::Coding::Plain);
    state.byte(2).longValue(40);
    state.configString(0, "\\sv_hostname\\Old Host\\mapname\\q3dm6\\protocol\\43\\gamename\\baseq3");
    for (int i = 0; i < players.size(); ++i)
        state.configString(544 + i, "n\\" + players[i] + "\\t\\" + QByteArray::number(1 + i % 2) + "\\model\\sarge");
    state.byte(4).byte(0);
    QByteArray out = block(100, state.bytes());
    std::int32_t sequence = 40;
    for (int s = 0; s < snapshots; ++s) {
        MessageWriter w(laterdemo::Coding::Plain);
        for (const auto& [at, text] : commandsAt)
            if (at == s)
                w.command(++sequence, text);
        w.byte(7).longValue(3).longValue(50000 + 50 * s).byte(0).byte(0);
        out += block(101 + s, w.bytes());
    }
    return out + laterdemo::endMarker();
}

TEST(WrittenDemos, Dm3CommandsChangePlayersAndScoreThem)
{
    const QByteArray demo = dm3Demo(
        41, {{2, "chat \"^1Red^7One^7: ^2hello\""},
             {3, "tchat \"(Blue: Two^7) (Red Armor): ^5go\""},
             {5, "cs 545 \"n\\Blue: Three\\t\\2\\model\\visor\"\n"},
             {6, "chat \"Blue: Three^7: ^2renamed\""},
             {8, "scores 2 0 0 0 7 40 3 0 0 1 4 50 3 0 0"},
             {9, "cs 14 \"1\"\n"},
             {10, "scores 2 0 0 0 9 40 3 0 0 1 5 50 3 0 0"},
             {11, "scores 2 0 0 0 99 40 3 0 0 1 99 50 3 0 0"}});
    const DemoContent c = ReadContent(demo, 0);
    EXPECT_EQ(c.state, ReadState::Read);
    EXPECT_EQ(c.durationMs, 2000);
    EXPECT_EQ(c.serverName, QByteArray("Old Host"));
    EXPECT_EQ(chatTexts(c), QStringList({"100|all|^1Red^7One|^2hello", "150|team|Blue: Two|^5go",
                                         "300|all|Blue: Three|^2renamed"}));
    // The renamed player shows under both names; the table after the match's end is the last.
    QStringList players;
    for (const auto& p : c.players)
        players << QStringLiteral("%1 %2 %3 %4")
                       .arg(p.slot)
                       .arg(QString::fromLatin1(p.name))
                       .arg(p.team)
                       .arg(p.score ? QString::number(*p.score) : QStringLiteral("-"));
    EXPECT_EQ(players, QStringList({"0 ^1Red^7One 1 9", "1 Blue: Two 2 -", "1 Blue: Three 2 5"}));
}

// The offset of block n (0: the game state).
qsizetype blockOffset(const QByteArray& demo, int n)
{
    qsizetype off = 0;
    for (int i = 0; i < n; ++i)
        off += 8 + qFromLittleEndian<std::int32_t>(demo.constData() + off + 4);
    return off;
}

struct Damage {
    const char* name;
    int protocol;
    QByteArray bytes;
    ReadState state;
    std::int64_t durationMs;
};

void PrintTo(const Damage& d, std::ostream* os) { *os << d.name; }

std::vector<Damage> damages()
{
    laterdemo::Match m;
    m.map = "q3dm17";
    m.host = "Host";
    m.version = "ioq3";
    m.players = {{"A", "sarge", 0}, {"B", "visor", 0}};
    m.snapshots = 101; // 5 s
    m.entityBytes = 300;
    const QByteArray later = laterdemo::matchDemo(m);
    const QByteArray old = dm3Demo(101, {{3, "chat \"x^7: y\""}});
    const qsizetype stateEnd = 8 + qFromLittleEndian<std::int32_t>(later.constData() + 4);
    QByteArray badLength = later;
    qToLittleEndian<std::int32_t>(70000, badLength.data() + stateEnd + 4);
    QByteArray unknownKind = old;
    // The first message after the game state starts with its snapshot's kind: make it 9.
    const qsizetype oldStateEnd = 8 + qFromLittleEndian<std::int32_t>(old.constData() + 4);
    unknownKind[oldStateEnd + 8] = 9;
    QByteArray noise(5000, '\0');
    for (qsizetype i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 7919 + 13) & 0xFF);
    return {
        {"whole later demo", 68, later, ReadState::Read, 5000},
        {"whole .dm3", 0, old, ReadState::Read, 5000},
        {"no end marker", 68, later.chopped(8), ReadState::Partial, 5000},
        {"cut in a message", 68, later.first(later.size() / 2), ReadState::Partial, -2},
        {"cut in a block header", 0, old.first(blockOffset(old, 12) + 4), ReadState::Partial, 500},
        {"cut in the game state", 68, later.first(stateEnd / 2), ReadState::Partial, -1},
        {"a length the game refuses", 68, badLength, ReadState::Partial, -1},
        {"an unknown message kind", 0, unknownKind, ReadState::Partial, -1},
        {"empty file", 68, QByteArray(), ReadState::Unreadable, -1},
        {"only the end marker", 0, laterdemo::endMarker(), ReadState::Unreadable, -1},
        {"noise", 68, noise, ReadState::Unreadable, -1},
        {"noise as a .dm3", 0, noise, ReadState::Unreadable, -1},
        {"a .dm3 read as a later format", 68, old, ReadState::Unreadable, -1},
    };
}

class DamagedDemos : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedDemos, GiveWhatCouldBeReadAndAMark)
{
    const Damage& d = GetParam();
    const DemoContent c = ReadContent(d.bytes, d.protocol);
    EXPECT_EQ(c.state, d.state);
    if (d.durationMs == -2) {
        // Cut: a time short of the whole.
        EXPECT_GT(c.durationMs, 0);
        EXPECT_LT(c.durationMs, 5000);
    } else {
        EXPECT_EQ(c.durationMs, d.durationMs);
    }
    ASSERT_TRUE(c.hash.has_value()); // every read of bytes is hashed
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedDemos, ::testing::ValuesIn(damages()),
                         [](const auto& info) {
                             std::string n = info.param.name;
                             for (char& ch : n)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return n;
                         });

TEST(ContentHash, IsXxh3OfTheWholeFile)
{
    // XXH3 64-bit of "" and of "abc" as the xxHash reference gives them.
    EXPECT_EQ(demoindex::ContentHash(QByteArrayView("")), 0x2D06800538D394C2ull);
    EXPECT_EQ(demoindex::ContentHash(QByteArrayView("abc")), 0x78AF5F94892F3950ull);
}

TEST(PlainText, LeavesOutColourCodesAsTheGamePrints)
{
    const std::pair<const char*, const char*> cases[] = {
        {"^1Red^7One", "RedOne"}, {"^^0x", "^x"}, {"a^", "a^"}, {"^.^3nb^^0gustoff", "nb^gustoff"}, {"plain", "plain"}};
    for (const auto& [in, out] : cases)
        EXPECT_EQ(demoindex::PlainText(QByteArrayView(in)), QByteArray(out)) << in;
}

} // namespace
