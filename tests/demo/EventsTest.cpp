// Events found in decoded demos (highlights/Events.h), checked against independent counts:
// the chat commands of a recording, the recorder's own score in its player state, and
// hand-made snapshots whose events are known.
#include "BitWriter.h"
#include "DemoFixtures.h"
#include "demo/Demo.h"
#include "highlights/Events.h"
#include "pak/ZipRead.h"
#include "pak/unzip.h"
#include "support/Fixtures.h"
#include "support/LaterDemoWriter.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <map>

namespace {

using highlights::Event;
using highlights::EventKind;

using demotest::fixture;

std::vector<Event> ofKind(const std::vector<Event>& events, EventKind kind)
{
    std::vector<Event> out;
    for (const Event& e : events)
        if (e.kind == kind)
            out.push_back(e);
    return out;
}

// The team chat lines of a team match are its "tchat" commands, speaker and text split off.
TEST(DemoEvents, TeamChatLinesAreTheTeamChatCommands)
{
    REELCASTER_NEED_FIXTURES("demos");
    const demo::Demo d = demo::decode(fixture("udt_dm_68_team_chat.dm_68"), 68);
    const std::vector<Event> events = highlights::findEvents(d);
    int commands = 0;
    for (const demo::ServerCommand& c : d.commands)
        commands += c.text.startsWith("tchat ");
    const std::vector<Event> team = ofKind(events, EventKind::TeamChat);
    EXPECT_EQ(commands, 5);
    ASSERT_EQ(team.size(), 5u);
    const char* texts[] = {"^5a", "^5b", "^5c", "^5d", "^5e"};
    const std::int64_t times[] = {1650, 6600, 11550, 18183, 27225};
    for (std::size_t i = 0; i < team.size(); ++i) {
        EXPECT_EQ(team[i].who, "sausage");
        EXPECT_EQ(team[i].what, texts[i]);
        EXPECT_EQ(team[i].gameMs, times[i]);
    }
    EXPECT_TRUE(ofKind(events, EventKind::Chat).empty());
    // The one death of the recording: a player fell into lava, and the red team's score went
    // down by one.
    const std::vector<Event> deaths = ofKind(events, EventKind::Obituary);
    ASSERT_EQ(deaths.size(), 1u);
    EXPECT_EQ(deaths[0].who, "Grunt");
    EXPECT_EQ(deaths[0].what, "died (lava)");
    EXPECT_EQ(deaths[0].attacker, demo::EntityNumWorld);
    const std::vector<Event> scores = ofKind(events, EventKind::Score);
    ASSERT_EQ(scores.size(), 1u);
    EXPECT_EQ(scores[0].who, "red team");
    EXPECT_EQ(scores[0].what, "-1");
}

// A duel recording whose chat is all there happens: three lines, no frag (no score table
// either: nobody scored).
TEST(DemoEvents, ChatOfADuel)
{
    REELCASTER_NEED_FIXTURES("demos");
    const demo::Demo d = demo::decode(fixture("udt_dm_68_osp_chat.dm_68"), 68);
    const std::vector<Event> events = highlights::findEvents(d);
    for (const demo::ServerCommand& c : d.commands)
        EXPECT_FALSE(c.text.startsWith("scores")) << c.text.constData();
    EXPECT_TRUE(ofKind(events, EventKind::Obituary).empty());
    const std::vector<Event> chat = ofKind(events, EventKind::Chat);
    ASSERT_EQ(chat.size(), 3u);
    EXPECT_EQ(chat[0].who, "myT");
    EXPECT_EQ(chat[0].what, "^2I'm saying stuff");
    EXPECT_EQ(chat[2].what, "^2bye!");
}

// OpenArena's pak demo: 77 deaths. The recorder's frags less its suicides equal the rise of
// its score in its player state (17 to 53), an independent count kept by the game.
TEST(DemoEvents, FragsOfTheRecorderMatchItsScore)
{
    const QString pak = QStringLiteral("/usr/share/games/openarena/baseoa/pak6-patch088.pk3");
    if (!QFileInfo::exists(pak))
        GTEST_SKIP() << "OpenArena is not installed (apt-get install openarena)";
    PakCursor cursor;
    ASSERT_EQ(FindInPak(pak, QStringLiteral("demos\\demo088-test1.dm_71"), cursor), 0);
    QByteArray bytes(qsizetype(cursor.Size), '\0');
    std::uint32_t size = cursor.Size;
    ASSERT_EQ(unzipfiletomemory(pak, reinterpret_cast<std::uint8_t*>(bytes.data()), size, cursor.HeaderOffset), 0);
    ClosePakCursor(cursor);

    const demo::Demo d = demo::decode(bytes, 71);
    const std::vector<Event> deaths = ofKind(highlights::findEvents(d), EventKind::Obituary);
    EXPECT_EQ(deaths.size(), 77u);
    const int recorder = d.snapshots.back().player[demo::PsClientNum];
    int frags = 0, suicides = 0;
    std::map<std::string, int> means;
    for (const Event& e : deaths) {
        EXPECT_GE(e.target, 0);
        EXPECT_LT(e.target, demo::MaxClients);
        EXPECT_FALSE(e.who.isEmpty());
        EXPECT_FALSE(e.what.startsWith("means ")) << "a means of death without a name";
        if (e.attacker == recorder && e.target != recorder)
            ++frags;
        if (e.target == recorder && (e.attacker == recorder || e.attacker == demo::EntityNumWorld))
            ++suicides;
        ++means[e.what.mid(e.what.indexOf('(') + 1).chopped(1).toStdString()];
    }
    const int rise = d.snapshots.back().player.persistant[0] - d.snapshots.front().player.persistant[0];
    EXPECT_EQ(frags - suicides, rise);
    EXPECT_EQ(rise, 36);
    EXPECT_EQ(means["lava"], 5);
}

// Hand-made snapshots: a temporary obituary entity fires once though it is in two snapshots;
// a player's power-up pick-up, the server's flag lines and the match's end.
TEST(DemoEvents, HandMadeEvents)
{
    using demotest::BitWriter;
    BitWriter state;
    state.longValue(0).byte(2).longValue(0);
    state.byte(3).shortValue(0).string("\\mapname\\q3ctf1\\g_gametype\\4");
    state.byte(3).shortValue(544).string("n\\Visor\\t\\1");
    state.byte(3).shortValue(545).string("n\\Sarge\\t\\2");
    state.byte(8).longValue(0).longValue(0).byte(8);

    // An entity with the given fields set, as a delta from nothing: every field up to the
    // last one set is named.
    const auto entity = [](BitWriter& w, int number, std::map<int, int> fields) {
        w.bits(std::uint32_t(number), demo::GEntityNumBits).bit(0).bit(1);
        const demo::ProtocolTables& t = *demo::tablesFor(68);
        int count = 0;
        for (int i = 0; i < t.entityFieldCount; ++i)
            if (fields.count(t.entityFields[i].slot))
                count = i + 1;
        w.byte(count);
        for (int i = 0; i < count; ++i) {
            const auto it = fields.find(t.entityFields[i].slot);
            if (it == fields.end()) {
                w.bit(0);
                continue;
            }
            w.bit(1).bit(1).bits(std::uint32_t(it->second), t.entityFields[i].bits);
        }
    };
    const auto snapshot = [&](std::int32_t time, bool withObituary, int playerEvent) {
        BitWriter w;
        w.longValue(0);
        if (time == 1100)
            w.byte(5).longValue(1).string("print \"Visor^7 captured the BLUE flag!\n\"");
        if (time == 1150)
            w.byte(5).longValue(2).string("cs 22 \"1\"");
        w.byte(7).longValue(time).byte(0).byte(0).byte(0);
        w.byte(0).bit(0); // player state unchanged
        entity(w, 0, {{demo::EsType, 1}, {demo::EsEvent, playerEvent}, {demo::EsEventParm, 28}});
        if (withObituary)
            entity(w, 70, {{demo::EsType, 13 + 60}, {demo::EsOtherEntityNum, 1}, {demo::EsOtherEntityNum2, 0},
                           {demo::EsEventParm, 10}});
        w.bits(demo::MaxGEntities - 1, demo::GEntityNumBits).byte(8);
        return w.bytes();
    };
    QByteArray bytes = laterdemo::block(1, state.bytes());
    bytes += laterdemo::block(2, snapshot(1000, true, 0));
    bytes += laterdemo::block(3, snapshot(1050, true, 19 | 0x100)); // the pick-up event, toggle bits set
    bytes += laterdemo::block(4, snapshot(1100, false, 19 | 0x100));
    bytes += laterdemo::block(5, snapshot(1150, false, 19 | 0x100));
    bytes += laterdemo::endMarker();

    const demo::Demo d = demo::decode(bytes, 68);
    ASSERT_TRUE(d.errors.empty()) << qPrintable(d.errors.front().text);
    const std::vector<Event> events = highlights::findEvents(d);
    std::vector<std::string> shown;
    for (const Event& e : events)
        shown.push_back(std::to_string(e.gameMs) + " " + highlights::kindName(e.kind) + " | " + e.who.toStdString() +
                        " | " + e.what.toStdString());
    EXPECT_EQ(shown, (std::vector<std::string>{
                         "0 obituary | Visor | Sarge (railgun)",
                         "50 power-up | Visor | Quad Damage",
                         "100 flag capture | Visor | captured the BLUE flag!",
                         "150 match end |  | match end",
                     }));
}

} // namespace
