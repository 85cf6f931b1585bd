// The window's side of events, without a window: events kept in the collection index equal
// the decode's and go with their demo's version; the "My frags" rule; clips written to disk
// (names that stay in their folder, never a file replaced, the clip decodes).
#include "DemoFixtures.h"

#include "demo/Demo.h"
#include "highlights/Clips.h"
#include "highlights/DemoEvents.h"
#include "index/CollectionIndex.h"
#include "platform/NativeNames.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using highlights::Event;
using highlights::EventKind;

namespace {

demoindex::Stamp stampOfSize(std::int64_t size, std::int64_t modified = 1'700'000'000'000'000'000)
{
    demoindex::Stamp s;
    s.size = size;
    s.modifiedNs = modified;
    s.changedNs = modified;
    s.inode = 42;
    s.device = 7;
    s.regular = true;
    return s;
}

void expectSameEvents(const std::vector<Event>& got, const std::vector<Event>& want)
{
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].gameMs, want[i].gameMs) << i;
        EXPECT_EQ(got[i].serverTime, want[i].serverTime) << i;
        EXPECT_EQ(got[i].kind, want[i].kind) << i;
        EXPECT_EQ(got[i].who, want[i].who) << i;
        EXPECT_EQ(got[i].what, want[i].what) << i;
        EXPECT_EQ(got[i].attacker, want[i].attacker) << i;
        EXPECT_EQ(got[i].target, want[i].target) << i;
        EXPECT_EQ(got[i].meansOfDeath, want[i].meansOfDeath) << i;
    }
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace

// Read back from the index, the events of the team match and of OpenArena's demo (77
// deaths, colour-coded names) are findEvents' own, with the error count and the last time.
TEST(EventsKept, ReadBackEqualsTheDecode)
{
    std::vector<std::pair<const char*, QByteArray>> demos{{"team_chat", demotest::fixture("udt_dm_68_team_chat.dm_68")},
                                                          {"demo088", demotest::openArenaDemo()}};
    const std::unique_ptr<demoindex::CollectionIndex> index = demoindex::CollectionIndex::openTemporary();
    int checked = 0;
    for (const auto& [name, bytes] : demos) {
        if (bytes.isEmpty())
            continue;
        SCOPED_TRACE(name);
        const highlights::DemoEvents found = highlights::eventsOfDemo(bytes, name[0] == 'd' ? 71 : 68);
        ASSERT_TRUE(found.error.isEmpty()) << found.error.toStdString();
        ASSERT_FALSE(found.events.empty());
        const std::int64_t id =
            index->putDiskDemo("/demos", QByteArray(name) + ".dm_68", stampOfSize(bytes.size()), true, bytes.size(), 0, "", false);
        EXPECT_FALSE(index->events(id).has_value()) << "nothing kept before the first decode";
        index->putEvents(id, highlights::toStored(found));
        index->flush();
        const std::optional<demoindex::StoredEvents> kept = index->events(id);
        ASSERT_TRUE(kept.has_value());
        const highlights::DemoEvents back = highlights::fromStored(*kept);
        EXPECT_EQ(back.errors, found.errors);
        EXPECT_EQ(back.lastMs, found.lastMs);
        expectSameEvents(back.events, highlights::findEvents(demo::decode(bytes, name[0] == 'd' ? 71 : 68)));
        ++checked;
    }
    if (checked == 0)
        GTEST_SKIP() << "neither the fixture set nor OpenArena is there";
}

// Kept events go with the version of the demo they were found in: a demo whose file changed,
// whose full read is forgotten, that is removed, or a pak walked again loses them; the same
// version seen again keeps them.
TEST(EventsKept, GoWithTheirDemosVersion)
{
    const demoindex::StoredEvents some{{{1000, 5000, int(EventKind::Chat), "a", "hello", -1, -1, -1}}, 0, 9000};
    struct Case {
        const char* what;
        std::function<void(demoindex::CollectionIndex&, std::int64_t id)> change;
        bool kept;
    };
    const std::vector<Case> cases{
        {"the same version verified again", [](demoindex::CollectionIndex& x, std::int64_t) {
             x.putDiskDemo("/d", "a.dm_68", stampOfSize(100), true, 100, 0, "", true);
         }, true},
        {"written again at the same size", [](demoindex::CollectionIndex& x, std::int64_t) {
             x.putDiskDemo("/d", "a.dm_68", stampOfSize(100, 1'700'000'000'500'000'000), true, 100, 0, "", false);
         }, false},
        {"grown", [](demoindex::CollectionIndex& x, std::int64_t) {
             x.putDiskDemo("/d", "a.dm_68", stampOfSize(180), true, 180, 0, "", false);
         }, false},
        {"its full read forgotten", [](demoindex::CollectionIndex& x, std::int64_t id) {
             demoindex::DemoContent c;
             c.state = demoindex::ReadState::Read;
             x.putContent(id, c, true);
             x.putDiskDemo("/d", "a.dm_68", stampOfSize(100), true, 100, 0, "", false);
         }, false},
        {"removed", [](demoindex::CollectionIndex& x, std::int64_t id) { x.removeDemo(id); }, false},
        {"its folder removed", [](demoindex::CollectionIndex& x, std::int64_t) { x.removeDirectory("/d"); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::unique_ptr<demoindex::CollectionIndex> index = demoindex::CollectionIndex::openTemporary();
        const std::int64_t id = index->putDiskDemo("/d", "a.dm_68", stampOfSize(100), true, 100, 0, "", false);
        index->putEvents(id, some);
        c.change(*index, id);
        index->flush();
        EXPECT_EQ(index->events(id).has_value(), c.kept);
        EXPECT_EQ(index->database().queryInt("SELECT count(*) FROM events"), c.kept ? 1 : 0);
    }
    // A pak member's events go when the pak is walked again (its members are new rows).
    const std::unique_ptr<demoindex::CollectionIndex> index = demoindex::CollectionIndex::openTemporary();
    std::vector<std::int64_t> ids;
    const std::vector<demoindex::CollectionIndex::Member> members{{"demos\\m.dm_68", 100, 0, ""}};
    index->putPak("/base", "p.pk3", stampOfSize(500), true, members, &ids);
    index->putEvents(ids.at(0), some);
    index->flush();
    ASSERT_TRUE(index->events(ids[0]).has_value());
    index->putPak("/base", "p.pk3", stampOfSize(600), true, members);
    index->flush();
    EXPECT_EQ(index->database().queryInt("SELECT count(*) FROM events"), 0);
    EXPECT_EQ(index->database().queryInt("SELECT count(*) FROM event_reads"), 0);
}

// "My frags" of a player: obituaries whose attacker is that player and not the target; the
// name compared without colour codes and letter case.
TEST(EventsKept, MyFragsRule)
{
    auto obituary = [](const char* who, int attacker, int target) {
        Event e;
        e.kind = EventKind::Obituary;
        e.who = who;
        e.attacker = attacker;
        e.target = target;
        return e;
    };
    Event chat;
    chat.kind = EventKind::Chat;
    chat.who = "Visor";
    const struct {
        const char* what;
        Event event;
        bool frag;
    } cases[]{
        {"a frag", obituary("Visor", 1, 2), true},
        {"colour codes and case", obituary("^1vi^7SOR", 1, 2), true},
        {"another player's frag", obituary("Sarge", 3, 1), false},
        {"a suicide", obituary("Visor", 1, 1), false},
        {"a death by the world", obituary("Visor", demo::EntityNumWorld, 1), false},
        {"a chat line", chat, false},
        {"a longer name", obituary("Visor2", 1, 2), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(highlights::isFragBy(c.event, "Visor"), c.frag) << c.what;
}

// A clip's name is the demo's and the range's, and never leads out of its folder.
TEST(Clips, NameStaysInItsFolder)
{
    const struct {
        QString demo;
        highlights::ClipRange range;
        QString name;
    } cases[]{
        {QStringLiteral("duel.dm_68"), {125'000, 133'400}, QStringLiteral("duel_2m05s-2m13s.dm_68")},
        {QStringLiteral("demo088-test1.dm_71"), {0, 8000}, QStringLiteral("demo088-test1_0m00s-0m08s.dm_71")},
        {QStringLiteral("..dm_68"), {0, 1000}, QStringLiteral("clip_0m00s-0m01s.dm_68")},
        {QStringLiteral("a/b\\c\x01.dm_68"), {61'000, 62'000}, QStringLiteral("a_b_c__1m01s-1m02s.dm_68")},
        {QStringLiteral("long hour.dm_68"), {3'600'000, 3'605'000}, QStringLiteral("long hour_60m00s-60m05s.dm_68")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(highlights::clipFileName(c.demo, c.range), c.name) << c.demo.toStdString();
    const QString longName = highlights::clipFileName(QString(300, QChar(u'\u00e9')) + QStringLiteral(".dm_68"), {0, 1000});
    EXPECT_LE(platform::encodeName(longName).size(), 255);
    EXPECT_TRUE(longName.endsWith(QStringLiteral("_0m00s-0m01s.dm_68")));
    // The default range: 5 s before to 3 s after, inside the demo.
    EXPECT_EQ(highlights::clipAround(20'000, 60'000).fromMs, 15'000);
    EXPECT_EQ(highlights::clipAround(20'000, 60'000).toMs, 23'000);
    EXPECT_EQ(highlights::clipAround(2'000, 60'000).fromMs, 0);
    EXPECT_EQ(highlights::clipAround(59'000, 60'000).toMs, 60'000);
}

// A clip written twice gets a second name, a file already there is never replaced, the
// folder is made, and the clip is a demo of its own holding the range's events.
TEST(Clips, WrittenWithoutReplacingAndDecodes)
{
    const QByteArray bytes = demotest::fixture("udt_dm_68_team_chat.dm_68");
    if (bytes.isEmpty())
        GTEST_SKIP() << "the fixture set is missing";
    QTemporaryDir tmp;
    const QString folder = tmp.filePath(QStringLiteral("clips"));
    const highlights::DemoEvents all = highlights::eventsOfDemo(bytes, 68);
    std::vector<Event> team;
    for (const Event& e : all.events)
        if (e.kind == EventKind::TeamChat)
            team.push_back(e);
    ASSERT_FALSE(team.empty());
    const highlights::ClipRange range = highlights::clipAround(team.front().gameMs, all.lastMs);

    const highlights::ClipWrite first = highlights::writeClip(bytes, QStringLiteral("tc.dm_68"), range, folder);
    ASSERT_TRUE(first.error.isEmpty()) << first.error.toStdString();
    EXPECT_EQ(first.path, folder + QLatin1Char('/') + highlights::clipFileName(QStringLiteral("tc.dm_68"), range));
    const QByteArray clip = readAll(first.path);
    const highlights::DemoEvents inClip = highlights::eventsOfDemo(clip, 68);
    ASSERT_TRUE(inClip.error.isEmpty()) << inClip.error.toStdString();
    EXPECT_EQ(inClip.errors, 0);
    EXPECT_GT(first.snapshots, 0);
    EXPECT_NEAR(double(inClip.lastMs), double(range.toMs - range.fromMs), 1000.0);
    bool teamLine = false;
    for (const Event& e : inClip.events)
        teamLine = teamLine || (e.kind == EventKind::TeamChat && e.what == team.front().what);
    EXPECT_TRUE(teamLine) << "the clip holds the team chat line it was cut around";

    // The same range again, and a file of the next number already there: neither replaced.
    const QString second = first.path.chopped(6) + QStringLiteral("-2.dm_68");
    {
        QFile f(second);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("mine");
    }
    const highlights::ClipWrite again = highlights::writeClip(bytes, QStringLiteral("tc.dm_68"), range, folder);
    ASSERT_TRUE(again.error.isEmpty());
    EXPECT_EQ(again.path, first.path.chopped(6) + QStringLiteral("-3.dm_68"));
    EXPECT_EQ(readAll(first.path), clip);
    EXPECT_EQ(readAll(second), "mine");
    EXPECT_EQ(readAll(again.path), clip);
    // Nothing else is left in the folder (no temporary).
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 3);

    // Refused: an empty range, a folder that is a file, a demo that cannot be cut.
    const struct {
        const char* what;
        QByteArray demo;
        highlights::ClipRange range;
        QString folder;
    } refused[]{
        {"an empty range", bytes, {5000, 5000}, folder},
        {"a file for a folder", bytes, range, second},
        {"noise for a demo", QByteArray(4000, 'x'), range, folder},
    };
    for (const auto& r : refused) {
        const highlights::ClipWrite w = highlights::writeClip(r.demo, QStringLiteral("tc.dm_68"), r.range, r.folder);
        EXPECT_FALSE(w.error.isEmpty()) << r.what;
        EXPECT_TRUE(w.path.isEmpty()) << r.what;
    }
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 3);
}

namespace {

// The Events tab's way to a clip works for the plain formats too: a .dm3 and a .dm_48
// duel's first frag after the match start, cut around (clipAround, writeClip under the
// demo's own kind of name), is in the clip with its attacker and target.
TEST(Clips, APlainDemosFragIsCutAroundIt)
{
    REELCASTER_NEED_FIXTURES("demos");
    for (const auto& [name, protocol] : {std::pair{"udt_dm3_duel.dm3", 0}, std::pair{"udt_dm_48_duel.dm_48", 48}}) {
        SCOPED_TRACE(name);
        const QByteArray bytes = demotest::fixture(name);
        const highlights::DemoEvents all = highlights::eventsOfDemo(bytes, protocol);
        ASSERT_TRUE(all.error.isEmpty()) << all.error.toStdString();
        const Event* frag = nullptr;
        bool started = false;
        for (const Event& e : all.events) {
            started = started || e.kind == EventKind::MatchStart;
            if (started && e.kind == EventKind::Obituary && e.attacker != e.target) {
                frag = &e;
                break;
            }
        }
        ASSERT_NE(frag, nullptr);
        QTemporaryDir tmp;
        const QString demoName = QString::fromLatin1(name);
        const highlights::ClipRange range = highlights::clipAround(frag->gameMs, all.lastMs);
        const highlights::ClipWrite w = highlights::writeClip(bytes, demoName, range, tmp.path());
        ASSERT_TRUE(w.error.isEmpty()) << w.error.toStdString();
        EXPECT_TRUE(w.path.endsWith(demoName.mid(demoName.lastIndexOf(QLatin1Char('.'))))) << w.path.toStdString();
        const highlights::DemoEvents inClip = highlights::eventsOfDemo(readAll(w.path), protocol);
        ASSERT_TRUE(inClip.error.isEmpty()) << inClip.error.toStdString();
        EXPECT_EQ(inClip.errors, 0);
        bool found = false;
        for (const Event& e : inClip.events)
            found = found || (e.kind == EventKind::Obituary && e.attacker == frag->attacker && e.target == frag->target &&
                              e.serverTime == frag->serverTime);
        EXPECT_TRUE(found) << "the clip holds the frag it was cut around";
    }
}

} // namespace
