// Cutting clips out of arbitrary bytes. Input: a mode byte (0: a whole .dm_68 file, 1: a
// whole .dm_71 file, 2: message contents as FramedDemo.h frames them, taken as .dm_68, 3: a
// whole .dm3 file, 4: a whole .dm_48 file: the plain formats), the
// range (2 bytes LE: its start in tens of milliseconds; 2 bytes LE: its length in the same),
// then the demo. Checks what every cut must hold: it fails with a message or gives a clip
// that our decoder reads to its end marker without an error, with a complete first snapshot
// and, snapshot by snapshot, the source's server times, player states and entity states;
// the commands it keeps numbered on from the game state's.
#include "FramedDemo.h"
#include "demo/Demo.h"
#include "highlights/Cut.h"

#include <QByteArray>

#include <cstdint>

namespace {

void check(QByteArrayView source, int protocol, std::int64_t fromMs, std::int64_t toMs)
{
    const highlights::CutResult clip = highlights::cutDemo(source, protocol, fromMs, toMs);
    if (!clip.error.isEmpty()) {
        if (!clip.demo.isEmpty())
            __builtin_trap();
        return;
    }
    const demo::Demo s = demo::decode(source, protocol);
    const demo::Demo c = demo::decode(clip.demo, protocol);
    if (!c.gameState || !c.errors.empty() || c.end != demo::Demo::End::Marker)
        __builtin_trap();
    if (c.snapshots.size() != std::size_t(clip.snapshots) || c.snapshots.empty() || c.snapshots[0].deltaSequence != -1)
        __builtin_trap();
    if (c.commands.size() != std::size_t(clip.commands))
        __builtin_trap();
    for (std::size_t i = 0; i < c.commands.size(); ++i)
        if (c.commands[i].sequence != c.gameStateCommandSequence + std::int32_t(i) + 1)
            __builtin_trap();
    // The source's first snapshot in range, as events count game time.
    const std::int32_t start = s.snapshots.front().serverTime;
    std::size_t first = 0;
    while (first < s.snapshots.size() &&
           (s.snapshots[first].serverTime > start ? std::int64_t(s.snapshots[first].serverTime) - start : 0) < fromMs)
        ++first;
    if (first + c.snapshots.size() > s.snapshots.size())
        __builtin_trap();
    for (std::size_t j = 0; j < c.snapshots.size(); ++j) {
        const demo::Snapshot& a = s.snapshots[first + j];
        const demo::Snapshot& b = c.snapshots[j];
        if (a.serverTime != b.serverTime || a.flags != b.flags || a.areaMaskBytes != b.areaMaskBytes ||
            a.areaMask != b.areaMask || !(a.player == b.player) || a.entityCount != b.entityCount)
            __builtin_trap();
        for (std::uint32_t e = 0; e < a.entityCount; ++e)
            if (!(s.entity(a, e) == c.entity(b, e)))
                __builtin_trap();
    }
    for (std::size_t n = 0; n < s.baselines.size(); ++n)
        if (s.hasBaseline[n] != c.hasBaseline[n] || !(s.baselines[n] == c.baselines[n]))
            __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 5)
        return 0;
    const int mode = data[0] % 5;
    const std::int64_t from = std::int64_t(data[1] | (data[2] << 8)) * 10;
    const std::int64_t to = from + std::int64_t(data[3] | (data[4] << 8)) * 10;
    data += 5;
    size -= 5;
    if (mode == 2) {
        const QByteArray demo = framedDemo(data, size);
        check(demo, 68, from, to);
    } else {
        constexpr int protocols[] = {68, 71, 68, 0, 48};
        check(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)), protocols[mode], from, to);
    }
    return 0;
}
