// Reduced members (ZIP methods 2 to 5, compression factor 1 to 4) after PKWARE's APPNOTE:
// bytes coded through per-byte follower sets, then expanded by the DLE (144) run/copy
// state machine over a window that starts out as zeros.
#include "pak/Decoders.h"

#include <algorithm>

namespace pak {
namespace {

// Bits that index a follower set of n entries.
unsigned indexBits(unsigned n)
{
    if (n > 16) return 5;
    if (n > 8) return 4;
    if (n > 4) return 3;
    if (n > 2) return 2;
    if (n > 0) return 1;
    return 0;
}

constexpr std::uint8_t Dle = 144;

} // namespace

int unreduce(BitReader& in, OutputBuffer& out, int factor, std::uint64_t size)
{
    std::uint8_t followers[256][32];
    unsigned followerCount[256];
    for (int j = 255; j >= 0; --j) {
        followerCount[j] = in.take(6);
        if (followerCount[j] > 32)
            followerCount[j] = 32; // 6 bits allow up to 63; a set holds at most 32
        for (unsigned i = 0; i < followerCount[j]; ++i)
            followers[j][i] = std::uint8_t(in.take(8));
    }

    // The output is also the history: a copy reaches back at most 4096 bytes, and before
    // the first byte it reads zeros.
    const unsigned lengthMask = (1u << (8 - factor)) - 1;
    const std::size_t capacity = std::size_t(out.end - out.begin);
    const std::uint64_t limit = std::min<std::uint64_t>(size, capacity);
    std::uint8_t* const begin = out.begin;
    std::size_t pos = out.written();

    std::uint8_t last = 0;
    int state = 0;
    unsigned v = 0;
    std::size_t len = 0;
    while (pos < limit && !in.overrun()) {
        in.refill();
        std::uint8_t c;
        if (followerCount[last] == 0 || in.take(1))
            c = std::uint8_t(in.take(8));
        else
            c = followers[last][in.take(indexBits(followerCount[last])) % followerCount[last]];
        last = c;
        if (in.overrun())
            break;
        switch (state) {
        case 0:
            if (c == Dle)
                state = 1;
            else
                begin[pos++] = c;
            break;
        case 1:
            if (c == 0) {
                begin[pos++] = Dle;
                state = 0;
            } else {
                v = c;
                len = v & lengthMask;
                state = len == lengthMask ? 2 : 3;
            }
            break;
        case 2:
            len += c;
            state = 3;
            break;
        default: {
            const std::size_t distance = ((std::size_t(v) >> (8 - factor)) << 8) + c + 1;
            for (std::size_t i = 0; i < len + 3 && pos < limit; ++i, ++pos)
                begin[pos] = pos >= distance ? begin[pos - distance] : 0;
            state = 0;
            break;
        }
        }
    }
    out.pos = begin + pos;
    return pos < size && pos == capacity ? DecodeFull : DecodeOk;
}

} // namespace pak
