// The complete demo decoder and the events over arbitrary bytes. The first byte chooses
// how the rest is taken:
//   0: a whole .dm_68 file (Huffman-coded messages)
//   1: a whole .dm_71 file
//   2: message contents, each "length (2 bytes LE), bytes", which are Huffman-coded and put
//      in blocks here, so the fuzzer reaches the grammar behind the code
//   3: a whole .dm3 file (plain messages)
//   4: a whole .dm_48 file (plain messages)
// Checks what every decode must hold: entities in order and in range, every reference
// inside the pool, snapshots only within the messages read, no error without its text.
#include "FramedDemo.h"
#include "catalogue/Huffman.h"
#include "demo/Demo.h"
#include "highlights/Events.h"

#include <QByteArray>

#include <cstdint>

namespace {


void check(QByteArrayView bytes, int protocol)
{
    const demo::Demo d = demo::decode(bytes, protocol);
    if (d.snapshots.size() > std::size_t(d.messages))
        __builtin_trap();
    for (const demo::MessageError& e : d.errors)
        if (e.text.isEmpty() || e.offset < 0 || e.offset > bytes.size())
            __builtin_trap();
    for (const demo::Snapshot& s : d.snapshots) {
        if (std::size_t(s.firstEntity) + s.entityCount > d.entityRefs.size() || s.areaMaskBytes > demo::MaxAreaMaskBytes)
            __builtin_trap();
        int last = -1;
        for (std::uint32_t i = 0; i < s.entityCount; ++i) {
            if (d.entityRefs[s.firstEntity + i] >= d.entityPool.size())
                __builtin_trap();
            const int n = d.entity(s, i).number;
            if (n <= last || n >= demo::MaxGEntities - 1)
                __builtin_trap();
            last = n;
        }
    }
    for (std::size_t i = 1; i < d.commands.size(); ++i)
        if (d.commands[i].sequence <= d.commands[i - 1].sequence)
            __builtin_trap();
    const std::vector<highlights::Event> events = highlights::findEvents(d);
    for (std::size_t i = 0; i < events.size(); ++i)
        if (events[i].gameMs < 0)
            __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const int mode = data[0] % 5;
    ++data;
    --size;
    if (mode == 2) {
        const QByteArray demo = framedDemo(data, size);
        check(demo, 68);
    } else {
        constexpr int protocols[] = {68, 71, 68, 0, 48};
        check(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)), protocols[mode]);
    }
    return 0;
}
