#pragma once
#include <QString>

// Which demo recordings a game engine plays, from facts about each engine in one table.
// A demo is named by its protocol: a later format's file extension (".dm_68" is 68), or,
// for a ".dm3", the protocol its server information gives (43 or 45). An engine the table
// does not hold plays an unknown set: nothing is guessed for it.
namespace game::protocols {

enum class Engine {
    Unknown,      // a portable engine, a game folder's program, anything not in the table
    OpenArena088, // OpenArena 0.8.8's engine as Debian starts it (com_protocol 71)
    Ioquake3,     // Debian's ioquake3 on the original game's data
    Quake3v132,   // the original program, point release 1.32
    Quake3v127,   // the original program 1.27 (.dm_48)
    Quake3v117,   // the original program 1.15 to 1.17 (.dm3, protocol 45)
    Quake3v111,   // the original program 1.09 to 1.11 (.dm3, protocol 43)
};

enum class Plays { Yes, No, Unknown };

// The name of an engine in messages ("OpenArena 0.8.8's engine").
QString engineName(Engine engine);

// Whether engine plays a demo of protocol, a ".dm3" when dm3 is true (its protocol 0 when
// its server information gives none). Unknown for Engine::Unknown.
Plays plays(Engine engine, int protocol, bool dm3);

} // namespace game::protocols
