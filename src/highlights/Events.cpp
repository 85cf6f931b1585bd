/*
 * Walks a decoded demo once, in order, and collects its events. Finder interleaves the server
 * commands with the snapshots, so the configuration strings it keeps are current whenever a
 * player's name is looked up. Commands give chat, flag lines, match start and end, and scores;
 * snapshots give obituaries, power-ups and the recorder's score, found by comparing with the
 * snapshot before. Everything lands in one shared list, in the order met.
 */
#include "highlights/Events.h"

#include "game/GameInterface.h"
#include "index/DemoContent.h"

#include <algorithm>
#include <cstring>

namespace highlights {
namespace {

using demo::EntityState;
using demo::Snapshot;

// Trims the end only: leading and inner spaces stay, and a text of nothing but blanks becomes
// empty.
QByteArray trimmedLine(QByteArrayView text)
{
    while (!text.isEmpty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.chop(1);
    return text.toByteArray();
}

class Finder {
public:
    // Copies the configuration strings because they are updated during the walk. The demo is held
    // by reference and must outlive the Finder; findEvents has checked the tables and the string
    // count used here.
    explicit Finder(const demo::Demo& demo)
        : m_demo(demo), m_numbers(demo.tables->numbers), m_strings(demo.configStrings)
    {
        m_first = demo.snapshots.empty() ? 0 : demo.snapshots.front().serverTime;
        // Game types from 3 up count as team games. A missing or unreadable value gives 0, so no
        // team game. Read once: later changes of string 0 do not alter it.
        m_team = demoindex::InfoValue(m_strings[0], "g_gametype").value_or(QByteArrayView()).toInt() >= 3;
    }

    std::vector<Event> run()
    {
        std::size_t command = 0;
        const auto& commands = m_demo.commands;
        for (std::size_t i = 0; i < m_demo.snapshots.size(); ++i) {
            // The commands the game ran by this snapshot come first.
            for (; command < commands.size() && commands[command].snapshotsBefore <= i; ++command)
                serverCommand(command);
            const Snapshot& s = m_demo.snapshots[i];
            snapshotEvents(s, i ? &m_demo.snapshots[i - 1] : nullptr);
        }
        // Commands that came after the last snapshot still count.
        for (; command < commands.size(); ++command)
            serverCommand(command);
        // The list is moved out, so run() serves once per Finder.
        return std::move(m_events);
    }

private:
    std::int64_t gameMs(std::int32_t serverTime) const
    {
        // Times before the first snapshot count as 0; with a first snapshot at 50000, 62500 gives
        // 12500. Widened first so the difference cannot overflow.
        return serverTime > m_first ? std::int64_t(serverTime) - m_first : 0;
    }

    QByteArray name(int client) const
    {
        // The name is the one in force at this point of the walk, so a player who renames appears
        // under both names. An out-of-range number gives an empty name.
        if (client == demo::EntityNumWorld)
            return QByteArrayLiteral("<world>");
        if (client < 0 || client >= demo::MaxClients)
            return QByteArray();
        return demoindex::InfoValue(m_strings[std::size_t(m_numbers.csPlayers + client)], "n").value_or(QByteArrayView()).toByteArray();
    }

    std::vector<QByteArray> names() const
    {
        std::vector<QByteArray> out;
        for (int c = 0; c < demo::MaxClients; ++c)
            if (QByteArray n = name(c); !n.isEmpty())
                out.push_back(std::move(n));
        return out;
    }

    void add(std::int32_t serverTime, EventKind kind, QByteArray who, QByteArray what)
    {
        // Attacker, target and means of death keep their defaults; fire() builds obituaries
        // itself, as they need those fields.
        Event e;
        e.serverTime = serverTime;
        e.gameMs = gameMs(serverTime);
        e.kind = kind;
        e.who = std::move(who);
        e.what = std::move(what);
        m_events.push_back(std::move(e));
    }

    void serverCommand(std::size_t index)
    {
        const demo::ServerCommand& c = m_demo.commands[index];
        // A command without a server time is dated to the first snapshot, which makes its game
        // time 0.
        const std::int32_t time = c.serverTime >= 0 ? c.serverTime : m_first;
        // Configuration strings this command set.
        const auto& changes = m_demo.configStringChanges;
        // m_change only moves forward, so the changes must be sorted by command and this method
        // called with rising indexes. Changes of earlier commands are passed over without effect.
        for (; m_change < changes.size() && changes[m_change].command <= index; ++m_change)
            if (changes[m_change].command == index)
                configString(time, changes[m_change].index, changes[m_change].value);

        qsizetype after = 0;
        const QByteArrayView word = demoindex::CommandWord(c.text, after);
        const QByteArrayView argument = demoindex::ArgumentAfter(c.text, after);
        if (word == game::record::Chat || word == game::record::TeamChat) {
            const bool team = word == game::record::TeamChat;
            QByteArray speaker, text;
            // The names are gathered anew for each chat line, so the speaker is matched against
            // the names in use at that moment.
            demoindex::SplitChat(argument, team, names(), speaker, text);
            add(time, team ? EventKind::TeamChat : EventKind::Chat, speaker, trimmedLine(text));
        } else if (word == game::record::Print) {
            printed(time, trimmedLine(argument));
        }
    }

    // The server's own lines about the flags: "NAME captured the RED flag!", "NAME returned
    // the BLUE flag!", "The RED flag has returned!".
    // The name before a line's verb, without the colour reset the game puts after a name.
    static QByteArray nameBefore(const QByteArray& text, qsizetype at)
    {
        QByteArray name = text.first(at);
        // Only one reset is removed, and only at the very end; colour codes inside the name stay.
        if (name.endsWith(game::record::ChatNameEnd))
            name.chop(qsizetype(std::strlen(game::record::ChatNameEnd)));
        return name;
    }

    void printed(std::int32_t time, const QByteArray& text)
    {
        // With "Bob captured the RED flag!" at is 3: who becomes "Bob" and what, from position 4,
        // "captured the RED flag!". Requiring at > 0 leaves out lines with no name before the
        // verb.
        if (const qsizetype at = text.indexOf(" captured the "); at > 0 && text.contains("flag"))
            add(time, EventKind::FlagCapture, nameBefore(text, at), text.sliced(at + 1));
        else if (const qsizetype at = text.indexOf(" returned the "); at > 0 && text.contains("flag"))
            add(time, EventKind::FlagReturn, nameBefore(text, at), text.sliced(at + 1));
        else if (text.contains(" flag has returned"))
            add(time, EventKind::FlagReturn, QByteArray(), text);
    }

    void configString(std::int32_t time, int index, const QByteArray& value)
    {
        if (index < 0 || index >= demo::MaxConfigStrings)
            return;
        QByteArray& slot = m_strings[std::size_t(index)];
        // Compared before the slot is overwritten, so a string sent again with the same value
        // makes no event. The values of the initial game state make none either, since m_strings
        // starts with them.
        const bool changed = slot != value;
        slot = value;
        if (!changed)
            return;
        if (index == m_numbers.csLevelStartTime) {
            add(time, EventKind::MatchStart, QByteArray(), QByteArrayLiteral("match start"));
        } else if (index == m_numbers.csIntermission && value == "1") {
            // Only the value "1" marks the end; when the string changes to anything else, nothing
            // is reported.
            add(time, EventKind::MatchEnd, QByteArray(), QByteArrayLiteral("match end"));
        } else if (index == m_numbers.csScores1 || index == m_numbers.csScores2) {
            const bool firstScore = index == m_numbers.csScores1;
            const QByteArray who = m_team ? (firstScore ? "red team" : "blue team")
                                          : (firstScore ? "first place" : "second place");
            add(time, EventKind::Score, who, value);
        }
    }

    // The event an entity carries in s that it did not carry in the snapshot before.
    void entityEvent(const Snapshot& s, const EntityState& e, const EntityState* before)
    {
        const std::int32_t type = e[demo::EsType];
        if (type > m_numbers.entityEventsBase) {
            // A temporary event entity: it fires once, when it appears.
            if (before && *before == e)
                return;
            // The type is the base plus the event number: if the base were 13, type 73 would be
            // event 60. The toggle bits are masked off before the number is compared.
            const int event = (type - m_numbers.entityEventsBase) & ~demo::EventToggleBits;
            // No client: the -1 keeps such entities from counting as pickups in fire().
            fire(s, event, e[demo::EsEventParm], e, -1);
            return;
        }
        if (type != m_numbers.playerEntityType)
            return;
        const std::int32_t event = e[demo::EsEvent];
        // Compared with the toggle bits still in place: they are what tells the same event fired
        // twice in a row from one that merely lingers.
        if ((event & ~demo::EventToggleBits) == 0 || (before && (*before)[demo::EsEvent] == event))
            return;
        fire(s, event & ~demo::EventToggleBits, e[demo::EsEventParm], e, e.number);
    }

    void fire(const Snapshot& s, int event, int parm, const EntityState& e, int client)
    {
        if (event == m_numbers.evObituary) {
            Event ev;
            ev.serverTime = s.serverTime;
            ev.gameMs = gameMs(s.serverTime);
            ev.kind = EventKind::Obituary;
            ev.target = e[demo::EsOtherEntityNum];
            ev.attacker = e[demo::EsOtherEntityNum2];
            ev.meansOfDeath = parm;
            // A number outside the table is written out, such as "means 99", instead of being
            // looked up.
            const QByteArray means = parm >= 0 && parm < m_numbers.meansOfDeathCount
                                         ? QByteArray(m_numbers.meansOfDeath[parm])
                                         : "means " + QByteArray::number(parm);
            // Attacker 2 and target 5 give the name of 2 as who, and the name of 5 with the means
            // as what. For a suicide or a death by the world, who is the victim.
            const bool byWorld = ev.attacker < 0 || ev.attacker >= demo::MaxClients;
            if (ev.attacker == ev.target || byWorld) {
                ev.who = name(ev.target);
                ev.what = (byWorld ? QByteArrayLiteral("died (") : QByteArrayLiteral("killed self (")) + means + ')';
            } else {
                ev.who = name(ev.attacker);
                ev.what = name(ev.target) + " (" + means + ')';
            }
            m_events.push_back(std::move(ev));
        } else if (event == m_numbers.evItemPickup && client >= 0) {
            // The parameter is the item's index; items not in the power-up table, such as ordinary
            // pickups, make no event.
            for (int i = 0; i < m_numbers.powerupCount; ++i)
                if (m_numbers.powerups[i].index == parm)
                    add(s.serverTime, EventKind::Powerup, name(client), m_numbers.powerups[i].name);
        }
    }

    void snapshotEvents(const Snapshot& s, const Snapshot* before)
    {
        // Entities, merged with those of the snapshot before by number.
        std::uint32_t b = 0;
        // Both lists must rise by entity number, since b never goes back. With 2, 5, 9 before and
        // 5, 9 now, b skips 2 and then pairs 5 and 9.
        for (std::uint32_t i = 0; i < s.entityCount; ++i) {
            const EntityState& e = m_demo.entity(s, i);
            const EntityState* old = nullptr;
            if (before) {
                while (b < before->entityCount && m_demo.entity(*before, b).number < e.number)
                    ++b;
                if (b < before->entityCount && m_demo.entity(*before, b).number == e.number)
                    old = &m_demo.entity(*before, b);
            }
            entityEvent(s, e, old);
        }
        // The recorder's own events come in its player state (its entity is not sent).
        const demo::PlayerState& ps = s.player;
        // The first snapshot has nothing to compare with, so events already in its player state
        // are not reported.
        if (before) {
            const std::int32_t now = ps[demo::PsEventSequence];
            std::int32_t from = before->player[demo::PsEventSequence];
            // The player state holds just the last two events. Going from sequence 10 to 15, from
            // becomes 13, and 13 and 14 are read from slots 1 and 0; older ones are lost.
            if (now - from > 2)
                from = now - 2;
            const EntityState none;
            for (std::int32_t seq = from; seq < now; ++seq) {
                const int slot = seq & 1;
                const int event = ps[slot ? demo::PsEvents1 : demo::PsEvents0] & ~demo::EventToggleBits;
                fire(s, event, ps[slot ? demo::PsEventParms1 : demo::PsEventParms0], none, ps[demo::PsClientNum]);
            }
            const int score = m_numbers.persScore;
            // The client number must be unchanged too: when the view switches to another player,
            // the different score is not a change of anyone's score.
            if (ps.persistant[std::size_t(score)] != before->player.persistant[std::size_t(score)]
                && ps[demo::PsClientNum] == before->player[demo::PsClientNum])
                add(s.serverTime, EventKind::Score, name(ps[demo::PsClientNum]),
                    "score " + QByteArray::number(ps.persistant[std::size_t(score)]));
        }
    }

    const demo::Demo& m_demo;
    const demo::GameNumbers& m_numbers;
    // Configuration strings as of the command last handled, not those of the demo's start.
    std::vector<QByteArray> m_strings;
    std::int32_t m_first = 0;
    bool m_team = false;
    // The next entry of the demo's configStringChanges to look at.
    std::size_t m_change = 0;
    std::vector<Event> m_events;
};

} // namespace

const char* kindName(EventKind kind)
{
    switch (kind) {
    case EventKind::Obituary: return "obituary";
    case EventKind::Chat: return "chat";
    case EventKind::TeamChat: return "team chat";
    case EventKind::FlagCapture: return "flag capture";
    case EventKind::FlagReturn: return "flag return";
    case EventKind::Powerup: return "power-up";
    case EventKind::MatchStart: return "match start";
    case EventKind::MatchEnd: return "match end";
    case EventKind::Score: return "score";
    }
    // Reached only by a value outside the enumeration, such as one cast from a number.
    return "event";
}

std::vector<Event> findEvents(const demo::Demo& demo)
{
    // Finder dereferences the tables and indexes the strings without further checks, so both
    // conditions must hold before it is built. The result is then an empty list, not an error.
    if (!demo.tables || demo.configStrings.size() < std::size_t(demo::MaxConfigStrings))
        return {};
    return Finder(demo).run();
}

} // namespace highlights
