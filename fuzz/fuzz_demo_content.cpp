// The collection index's full read of a demo (index/DemoContent.h) over arbitrary bytes. The
// first byte chooses the format the rest is read as: 0 a .dm3 (plain messages without the
// acknowledgement), 1 a .dm_48 (plain), 2 a .dm_68 (Huffman-coded).
#include "index/DemoContent.h"

#include <QByteArrayView>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    static const int protocols[] = {0, 48, 68};
    const int protocol = protocols[data[0] % 3];
    const QByteArrayView bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const demoindex::DemoContent c = demoindex::ReadContent(bytes, protocol);
    // Every read is marked, hashed and consistent with its mark.
    if (c.state == demoindex::ReadState::NotRead || !c.hash || *c.hash != demoindex::ContentHash(bytes))
        __builtin_trap();
    if (c.state == demoindex::ReadState::Unreadable &&
        (c.durationMs != -1 || !c.players.empty() || !c.chat.empty() || c.serverName))
        __builtin_trap();
    if (c.durationMs < -1)
        __builtin_trap();
    for (const demoindex::ChatLine& line : c.chat)
        if (line.gameMs < 0)
            __builtin_trap();
    for (const demoindex::PlayerEntry& p : c.players)
        if (p.slot < 0 || p.slot >= 64 || p.name.isEmpty())
            __builtin_trap();
    return 0;
}
