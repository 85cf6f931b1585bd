// Imploded members (ZIP method 6) after PKWARE's APPNOTE: Shannon-Fano trees sent as runs
// of bit lengths, then literals and matches over a 4 KiB or 8 KiB dictionary.
#include "pak/Decoders.h"

#include <algorithm>
#include <numeric>
#include <vector>

namespace pak {
namespace {

struct SfEntry {
    std::uint16_t symbol;
    std::uint8_t length; // 0: no code here
};

struct SfTable {
    std::vector<SfEntry> entries;
    int bits = 0;
};

int bitReverse(unsigned code, int len)
{
    unsigned rev = 0;
    for (int i = 0; i < len; ++i)
        rev |= ((code >> i) & 1u) << (len - 1 - i);
    return int(rev);
}

// Reads one tree (its bit lengths as run bytes) and builds its lookup table.
bool readTree(BitReader& in, int symbols, SfTable& table)
{
    std::vector<std::uint8_t> lengths;
    lengths.reserve(std::size_t(symbols));
    const int runBytes = int(in.take(8)) + 1;
    for (int i = 0; i < runBytes; ++i) {
        const std::uint32_t b = in.take(8);
        const int length = int(b & 15) + 1;
        const int count = int(b >> 4) + 1;
        if (int(lengths.size()) + count > symbols)
            return false;
        lengths.insert(lengths.end(), std::size_t(count), std::uint8_t(length));
    }
    if (int(lengths.size()) != symbols || in.overrun())
        return false;

    // Codes: values in ascending order of (length, value); counting from the last one, each
    // code is the previous plus 2^(16 - the previous length) as 16-bit numbers whose top
    // `length` bits are the code, sent most significant bit first.
    std::vector<int> order(static_cast<std::size_t>(symbols));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return lengths[a] < lengths[b]; });
    table.bits = *std::max_element(lengths.begin(), lengths.end());
    table.entries.assign(std::size_t(1) << table.bits, SfEntry{0, 0});
    unsigned code = 0, increment = 0;
    int lastLength = 0;
    for (int i = symbols - 1; i >= 0; --i) {
        const int symbol = order[std::size_t(i)];
        const int len = lengths[std::size_t(symbol)];
        code = (code + increment) & 0xFFFFu;
        if (len != lastLength) {
            lastLength = len;
            increment = 1u << (16 - len);
        }
        const int rev = bitReverse(code >> (16 - len), len);
        for (std::size_t k = std::size_t(rev); k < table.entries.size(); k += std::size_t(1) << len)
            table.entries[k] = SfEntry{std::uint16_t(symbol), std::uint8_t(len)};
    }
    return true;
}

// -1 for bits that are no code of the tree.
inline int decode(BitReader& in, const SfTable& t)
{
    const SfEntry e = t.entries[in.peek() & ((std::uint64_t(1) << t.bits) - 1)];
    if (e.length == 0)
        return -1;
    in.consume(e.length);
    return e.symbol;
}

} // namespace

int explode(BitReader& in, OutputBuffer& out, std::uint16_t flags, std::uint64_t size)
{
    const bool bigDictionary = flags & 2;
    const bool literalTree = flags & 4;
    SfTable literals, lengths, distances;
    if (literalTree && !readTree(in, 256, literals))
        return in.overrun() ? DecodeTruncated : DecodeCorrupt;
    if (!readTree(in, 64, lengths) || !readTree(in, 64, distances))
        return in.overrun() ? DecodeTruncated : DecodeCorrupt;

    const unsigned lowBits = bigDictionary ? 7 : 6;
    const std::size_t minMatch = literalTree ? 3 : 2;
    const std::size_t capacity = std::size_t(out.end - out.begin);
    const std::uint64_t limit = std::min<std::uint64_t>(size, capacity);
    std::uint8_t* const begin = out.begin;
    std::size_t produced = out.written();
    int result = DecodeOk;
    while (produced < limit) {
        if ((result = checkInput(in)) != DecodeOk)
            break;
        in.refill();
        if (in.take(1)) {
            const int c = literalTree ? decode(in, literals) : int(in.take(8));
            if (c < 0) {
                result = DecodeCorrupt;
                break;
            }
            begin[produced++] = std::uint8_t(c);
            continue;
        }
        const std::size_t low = in.take(lowBits);
        const int high = decode(in, distances);
        const int lenCode = decode(in, lengths);
        if (high < 0 || lenCode < 0) {
            result = DecodeCorrupt;
            break;
        }
        const std::size_t distance = ((std::size_t(high) << lowBits) | low) + 1;
        std::size_t len = std::size_t(lenCode) + minMatch;
        if (lenCode == 63)
            len += in.take(8);
        if (in.overrun()) {
            result = DecodeTruncated;
            break;
        }
        len = std::min<std::uint64_t>(len, limit - produced);
        // The dictionary starts out as zeros: a match may reach back before the first byte.
        for (std::size_t i = 0; i < len; ++i, ++produced)
            begin[produced] = produced >= distance ? begin[produced - distance] : 0;
    }
    out.pos = begin + produced;
    if (result == DecodeOk && produced < size)
        result = DecodeFull;
    return result;
}

} // namespace pak
