// Shrunk members (ZIP method 1) after PKWARE's APPNOTE: LZW with codes of 9 to 13 bits,
// code 256 followed by 1 widening the codes and by 2 freeing every code that is no
// other code's prefix (partial clearing). The output buffer holds every string decoded so
// far, so a code is kept as the place and length of its string in the output.
#include "pak/Decoders.h"

#include <algorithm>
#include <vector>

namespace pak {
namespace {

constexpr int MaxBits = 13;
constexpr int CodeCount = 1 << MaxBits;
constexpr int Control = 256;
constexpr int FirstFree = 257;

struct Code {
    std::uint32_t offset = 0; // where its string starts in the output
    std::uint32_t length = 0; // 0: free
    std::uint16_t prefix = 0;
};

class Dictionary {
public:
    Dictionary() : codes_(CodeCount)
    {
        for (int c = 0; c < 256; ++c)
            codes_[c].length = 1;
    }
    Code& operator[](int c) { return codes_[std::size_t(c)]; }
    bool isFree(int c) const { return c >= FirstFree && codes_[std::size_t(c)].length == 0; }
    int nextFree() const { return nextFree_; }

    void add(std::uint32_t offset, std::uint32_t length, int prefix)
    {
        if (nextFree_ >= CodeCount)
            return;
        codes_[std::size_t(nextFree_)] = Code{offset, length, std::uint16_t(prefix)};
        advance();
    }

    void partialClear()
    {
        std::vector<bool> isPrefix(CodeCount, false);
        for (int c = FirstFree; c < CodeCount; ++c)
            if (codes_[std::size_t(c)].length)
                isPrefix[codes_[std::size_t(c)].prefix] = true;
        for (int c = FirstFree; c < CodeCount; ++c)
            if (!isPrefix[std::size_t(c)])
                codes_[std::size_t(c)].length = 0;
        nextFree_ = FirstFree - 1;
        advance();
    }

private:
    void advance()
    {
        do
            ++nextFree_;
        while (nextFree_ < CodeCount && codes_[std::size_t(nextFree_)].length != 0);
    }

    std::vector<Code> codes_;
    int nextFree_ = FirstFree;
};

} // namespace

int unshrink(BitReader& in, OutputBuffer& out, std::uint64_t size)
{
    const std::size_t capacity = std::size_t(out.end - out.begin);
    const std::uint64_t limit = std::min<std::uint64_t>(size, capacity);
    std::uint8_t* const begin = out.begin;
    std::size_t produced = out.written();
    if (produced >= limit) {
        return produced < size ? DecodeFull : DecodeOk;
    }

    Dictionary dict;
    unsigned codeBits = 9;
    int prev = int(in.take(codeBits));
    if (in.overrun())
        return DecodeTruncated;
    if (prev >= 256)
        return DecodeCorrupt;
    std::uint32_t prevOffset = std::uint32_t(produced);
    std::uint32_t prevLength = 1;
    begin[produced++] = std::uint8_t(prev);

    int result = DecodeOk;
    while (produced < limit) {
        if ((result = checkInput(in)) != DecodeOk)
            break;
        const int code = int(in.take(codeBits));
        if (code == Control) {
            const std::uint32_t what = in.take(codeBits);
            if (what == 1 && codeBits < MaxBits)
                ++codeBits;
            else if (what == 2)
                dict.partialClear();
            else if (!in.overrun())
                return DecodeCorrupt;
            continue;
        }
        const std::uint32_t offset = std::uint32_t(produced);
        std::uint32_t length;
        if (code < 256) {
            length = 1;
            begin[produced] = std::uint8_t(code);
        } else if (dict.isFree(code)) {
            // A code defined by this very step: the previous string and its first byte.
            if (code != dict.nextFree()) {
                result = DecodeCorrupt;
                break;
            }
            length = prevLength + 1;
        } else {
            length = dict[code].length;
        }
        // Copy the string forwards from where it occurred before (it may overlap).
        const std::uint32_t from = code < 256 ? offset
            : dict.isFree(code)                 ? prevOffset
                                                : dict[code].offset;
        const std::size_t n = std::min<std::uint64_t>(length, limit - produced);
        for (std::size_t i = code < 256 ? 1 : 0; i < n; ++i)
            begin[offset + i] = begin[from + i];
        produced += n;
        // The new code: the previous string followed by this string's first byte.
        dict.add(prevOffset, prevLength + 1, prev);
        prev = code;
        prevOffset = offset;
        prevLength = length;
        if (n < length)
            break;
    }
    out.pos = begin + produced;
    if (result == DecodeOk && produced < size)
        result = DecodeFull;
    return result;
}

} // namespace pak
