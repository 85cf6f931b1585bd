// The later demo formats over arbitrary bytes: the Huffman decoder (every decoded run
// codes back to the same bits), the message reader, and the game state, quick and full
// reads. The first byte chooses how the rest is taken:
//   0: a whole .dm_68 file (Huffman-coded messages)
//   1: a whole .dm_48 file (plain messages)
//   2: plain message contents, each "length (2 bytes LE), bytes", which are Huffman-coded
//      and put in blocks here, so the fuzzer reaches the grammar behind the code
#include "catalogue/DemoMessage.h"
#include "FramedDemo.h"
#include "catalogue/Huffman.h"
#include "catalogue/ModernDemo.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <vector>

namespace {

void checkDecoder(const std::uint8_t* data, std::size_t size)
{
    const std::uint32_t totalBits = std::uint32_t(size < 4096 ? size : 4096) * 8;
    std::uint32_t bit = 0, end = 0;
    std::vector<std::uint8_t> again((totalBits + 7) / 8 + 2, 0);
    std::uint32_t written = 0;
    for (;;) {
        const int b = huffman::decoder().decode(data, totalBits, bit, end);
        if (b < 0)
            break;
        if (b > 255 || end <= bit || end > totalBits || end - bit != std::uint32_t(huffman::Codes[b].length))
            __builtin_trap();
        const huffman::Code c = huffman::Codes[b];
        for (int i = 0; i < c.length; ++i, ++written)
            again[written >> 3] |= std::uint8_t(((c.bits >> i) & 1) << (written & 7));
        bit = end;
    }
    // The decoded bytes code back to exactly the bits they were read from.
    for (std::uint32_t i = 0; i < bit; ++i)
        if (((data[i >> 3] >> (i & 7)) & 1) != ((again[i >> 3] >> (i & 7)) & 1))
            __builtin_trap();
}


void checkReads(QByteArrayView bytes, int protocol)
{
    DemoHeaderRecord full;
    modern::DemoTimes times;
    const bool ok = modern::ScanDemo(bytes, protocol, full, &times);
    DemoHeaderRecord state;
    if (modern::ReadGameState(bytes, protocol, state) != ok)
        __builtin_trap();
    if (!ok) {
        if (!full.Info.isEmpty() || !full.Players.isEmpty() || full.DurationMs != -1 || times.snapshots != 0)
            __builtin_trap();
        return;
    }
    if (!full.Info.endsWith(QLatin1Char('\\')) || state.Info != full.Info || state.Players != full.Players)
        __builtin_trap();
    if (times.snapshots >= 2 ? full.DurationMs != times.durationMs() : full.DurationMs != -1)
        __builtin_trap();
    if (full.DurationMs < -1)
        __builtin_trap();
    const QString quick = modern::QuickInfo(bytes, protocol);
    if (!quick.isEmpty() && (!quick.endsWith(QLatin1Char('\\')) || !full.Info.startsWith(quick.chopped(1))))
        __builtin_trap();
    const qsizetype first = modern::GameStateBytes(bytes);
    if (first != 0 && first < 9)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const int mode = data[0] % 3;
    ++data;
    --size;
    checkDecoder(data, size);
    {
        // The message reader over the raw bytes: every value read whole or not at all.
        DemoMessage msg(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)),
                        mode == 1 ? DemoMessage::Coding::Plain : DemoMessage::Coding::Huffman);
        std::int32_t v = 0;
        int s = 0;
        QByteArray text;
        for (int i = 0; i < 64 && !msg.atEnd(); ++i) {
            switch (i % 4) {
            case 0: msg.readByte(); break;
            case 1: msg.readShort(s); break;
            case 2: msg.readLong(v); break;
            default: text.clear(); msg.readString(&text); break;
            }
        }
    }
    if (mode == 2) {
        const QByteArray demo = framedDemo(data, size);
        checkReads(demo, 68);
    } else {
        checkReads(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)), mode == 1 ? 48 : 68);
    }
    return 0;
}
