#pragma once
#include "demo/Demo.h"

#include <QByteArray>

#include <cstdint>
#include <vector>

// The moments of a decoded demo that players look for: frags, chat, flag captures and
// returns, power-up pick-ups, the match's start and end, score changes.
namespace highlights {

enum class EventKind {
    Obituary,    // a player died: attacker, target, means of death
    Chat,        // a chat line to all
    TeamChat,    // a chat line to the speaker's team
    FlagCapture, // a flag was captured
    FlagReturn,  // a flag went back to its base
    Powerup,     // a player picked up a power-up
    MatchStart,  // the match (re)started: the level's start time was set
    MatchEnd,    // the match ended (intermission)
    Score,       // a score changed: the two leading scores (or team scores), the recorder's own
};

// The word a kind is written as ("obituary", "team chat").
const char* kindName(EventKind kind);

struct Event {
    std::int64_t gameMs = 0;     // milliseconds from the demo's first snapshot
    std::int32_t serverTime = 0; // the snapshot's server time
    EventKind kind = EventKind::Chat;
    QByteArray who;  // the player it is about (the attacker of a frag), colour codes kept; may be empty
    QByteArray what; // what happened, in words ("Visor (railgun)", "Quad Damage", the chat text)
    // An obituary's numbers: client numbers (EntityNumWorld for a death by the world) and
    // the means of death; -1 for other kinds.
    int attacker = -1;
    int target = -1;
    int meansOfDeath = -1;
};

// Every event of the demo in time order (commands and snapshot events of one snapshot in the
// order the game runs them: commands first). Names are the players' names at that moment.
std::vector<Event> findEvents(const demo::Demo& demo);

} // namespace highlights
