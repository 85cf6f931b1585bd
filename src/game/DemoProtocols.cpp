#include "game/DemoProtocols.h"

#include <algorithm>
#include <initializer_list>

namespace game::protocols {

namespace {

// What each engine plays. Checked against the installed engines where they are installed
// (tests/engine): OpenArena 0.8.8's engine says "Protocol 68 not supported for demos" for a
// .dm_68 (48 and 70 alike), never opens a .dm3, and plays its own .dm_71. The original
// programs play only the protocol they record; ioquake3 plays 1.30's to 1.32's.
struct EngineFacts {
    Engine engine;
    const char* name;
    std::initializer_list<int> later; // ".dm_NN" protocols
    std::initializer_list<int> dm3;   // ".dm3" server protocols
};

const EngineFacts Table[] = {
    {Engine::OpenArena088, "OpenArena 0.8.8's engine", {71}, {}},
    {Engine::Ioquake3, "ioquake3", {66, 67, 68}, {}},
    {Engine::Quake3v132, "Quake III Arena 1.32", {68}, {}},
    {Engine::Quake3v127, "Quake III Arena 1.27", {48}, {}},
    {Engine::Quake3v117, "Quake III Arena 1.17", {}, {45}},
    {Engine::Quake3v111, "Quake III Arena 1.11", {}, {43}},
};

const EngineFacts* factsOf(Engine engine)
{
    for (const EngineFacts& facts : Table)
        if (facts.engine == engine)
            return &facts;
    return nullptr;
}

} // namespace

QString engineName(Engine engine)
{
    const EngineFacts* facts = factsOf(engine);
    return facts ? QString::fromUtf8(facts->name) : QStringLiteral("the game's program");
}

Plays plays(Engine engine, int protocol, bool dm3)
{
    const EngineFacts* facts = factsOf(engine);
    if (!facts)
        return Plays::Unknown;
    const std::initializer_list<int>& known = dm3 ? facts->dm3 : facts->later;
    if (dm3 && protocol == 0 && known.size() != 0)
        return Plays::Unknown; // a .dm3 program, but the demo does not say its protocol
    return std::find(known.begin(), known.end(), protocol) != known.end() ? Plays::Yes : Plays::No;
}

} // namespace game::protocols
