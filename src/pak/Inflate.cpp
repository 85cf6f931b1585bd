// Deflate decoding after RFC 1951: table-driven Huffman decoding with a 64-bit bit buffer,
// output written straight into the caller's buffer, which also serves as the history.
#include "pak/Decoders.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace pak {
namespace {

// Decodes a chain of deflate blocks from a BitReader into an OutputBuffer. inflate reads each
// block's header and passes a body of known type to copyStoredBlock or decodeBlock; the latter
// works from a Tables, either the shared fixed one or one that readDynamicTables has just filled
// from the block's own header. buildTable turns code lengths into arrays of Entry, which lookup
// indexes with the upcoming bits. The output position is carried from block to block in out.pos,
// so a match may reach into earlier blocks. The first result other than DecodeOk ends the
// decoding.
struct Entry {
    std::uint16_t value;  // literal byte, length or distance base, or subtable offset
    std::uint8_t length;  // code length in bits (the full length, also in subtables)
    std::uint8_t info;    // kind flags, low 4 bits: extra bits or subtable index bits
};

constexpr std::uint8_t Literal = 0x80;
constexpr std::uint8_t EndOfBlock = 0x40;
constexpr std::uint8_t Subtable = 0x20;
constexpr std::uint8_t Invalid = 0x10;

constexpr int LitBits = 11;  // primary index bits of the literal/length table
constexpr int DistBits = 8;  // of the distance table
constexpr int MaxCodeLength = 15;
// Worst case: every symbol opens a subtable of its own, sized for 15-bit codes. 2048 + 288 * 16
// gives 6656 entries, so buildTable needs no bounds check and the offsets fit the 16-bit value.
constexpr int LitTableSize = (1 << LitBits) + 288 * (1 << (MaxCodeLength - LitBits));
constexpr int DistTableSize = (1 << DistBits) + 32 * (1 << (MaxCodeLength - DistBits));

// Indexed by symbol minus 257; the extra bits are added to the base. Symbol 269 is index 12: base
// 19 with 2 extra bits, so lengths 19 to 22.
constexpr std::uint16_t LengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                          31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::uint8_t LengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                          2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::uint16_t DistBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                                        193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::uint8_t DistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                        6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// The length stays 0 here because buildTable fills it in. Symbols 286 and 287 may be given codes,
// but meeting one in the data is an error.
Entry litLenEntry(int symbol)
{
    if (symbol < 256)
        return {std::uint16_t(symbol), 0, Literal};
    if (symbol == 256)
        return {0, 0, EndOfBlock};
    if (symbol <= 285)
        return {LengthBase[symbol - 257], 0, LengthExtra[symbol - 257]};
    return {0, 0, Invalid};
}

Entry distEntry(int symbol)
{
    if (symbol < 30)
        return {DistBase[symbol], 0, DistExtra[symbol]};
    return {0, 0, Invalid};
}

Entry codeLengthEntry(int symbol) { return {std::uint16_t(symbol), 0, 0}; }

// Builds a decoding table for canonical codes of the given lengths; false when the lengths
// over-subscribe the code space. Unused code space decodes as Invalid.
template <typename MakeEntry>
bool buildTable(const std::uint8_t* lengths, int n, Entry* table, int primaryBits, MakeEntry make)
{
    int count[MaxCodeLength + 1] = {};
    int maxLen = 0;
    for (int i = 0; i < n; ++i) {
        ++count[lengths[i]];
        maxLen = std::max<int>(maxLen, lengths[i]);
    }
    count[0] = 0;
    // Codes still free at each length, doubling with every added bit. Only a negative count is
    // refused: an incomplete set, such as a single distance code, passes.
    int left = 1;
    for (int len = 1; len <= MaxCodeLength; ++len) {
        left = (left << 1) - count[len];
        if (left < 0)
            return false;
    }
    // First code of each length: one code of length 1, one of length 2 and two of length 3 give 0,
    // 2 and 6, in binary 0, 10 and 110.
    int nextCode[MaxCodeLength + 1] = {};
    for (int len = 1, code = 0; len <= MaxCodeLength; ++len) {
        code = (code + count[len - 1]) << 1;
        nextCode[len] = code;
    }
    const int primarySize = 1 << primaryBits;
    std::fill(table, table + primarySize, Entry{0, 0, Invalid});
    int used = primarySize;
    // Subtables are all sized for the longest code, so one opened by a shorter code can still take
    // a longer one later.
    const int subBits = std::max(0, maxLen - primaryBits);
    for (int symbol = 0; symbol < n; ++symbol) {
        const int len = lengths[symbol];
        if (len == 0)
            continue;
        const unsigned code = unsigned(nextCode[len]++);
        // Codes arrive top bit first, while the reader puts the first bit lowest, so the code is
        // reversed to serve as an index.
        unsigned rev = 0;
        for (int i = 0; i < len; ++i)
            rev |= ((code >> i) & 1u) << (len - 1 - i);
        Entry e = make(symbol);
        e.length = std::uint8_t(len);
        if (len <= primaryBits) {
            // The index bits above the code belong to whatever follows it, so all their
            // combinations get the entry: a 9-bit code fills 4 of 2048 slots.
            for (unsigned i = rev; i < unsigned(primarySize); i += 1u << len)
                table[i] = e;
            continue;
        }
        // Long codes with the same first bits share this slot. No shorter code can own it, since
        // no code is a prefix of another.
        Entry& head = table[rev & unsigned(primarySize - 1)];
        if (!(head.info & Subtable)) {
            head = Entry{std::uint16_t(used), std::uint8_t(primaryBits), std::uint8_t(Subtable | subBits)};
            std::fill(table + used, table + used + (1 << subBits), Entry{0, 0, Invalid});
            used += 1 << subBits;
        }
        // With 4 subtable bits, a 13-bit code in the 11-bit table steps by 4 and fills 4 of 16
        // slots.
        const unsigned step = 1u << (len - primaryBits);
        for (unsigned i = rev >> primaryBits; i < (1u << subBits); i += step)
            table[head.value + i] = e;
    }
    return true;
}

// The returned length includes the primary bits, so callers consume it once whichever level the
// entry came from.
inline Entry lookup(const Entry* table, std::uint64_t bits, int primaryBits)
{
    Entry e = table[bits & ((1u << primaryBits) - 1)];
    if (e.info & Subtable)
        e = table[e.value + ((bits >> primaryBits) & ((1u << (e.info & 15)) - 1))];
    return e;
}

struct Tables {
    std::array<Entry, LitTableSize> lit;
    std::array<Entry, DistTableSize> dist;
};

const Tables& fixedTables()
{
    static const Tables fixed = [] {
        Tables t;
        std::uint8_t lengths[320];
        std::fill(lengths, lengths + 144, 8);
        std::fill(lengths + 144, lengths + 256, 9);
        std::fill(lengths + 256, lengths + 280, 7);
        std::fill(lengths + 280, lengths + 288, 8);
        std::fill(lengths + 288, lengths + 320, 5);
        // Symbols 286 and 287 must be counted although they are Invalid: without their two 8-bit
        // codes the 9-bit codes would start at 396 instead of 400.
        buildTable(lengths, 288, t.lit.data(), LitBits, litLenEntry);
        buildTable(lengths + 288, 32, t.dist.data(), DistBits, distEntry);
        return t;
    }();
    return fixed;
}


// The tables in `t` are usable only after DecodeOk; a failure may leave them half rebuilt.
int readDynamicTables(BitReader& in, Tables& t)
{
    static constexpr std::uint8_t Order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    const int nlit = int(in.take(5)) + 257;
    const int ndist = int(in.take(5)) + 1;
    const int nclen = int(in.take(4)) + 4;
    if (nlit > 288 || ndist > 32)
        return DecodeBadHeader;
    std::uint8_t clLengths[19] = {};
    for (int i = 0; i < nclen; ++i)
        clLengths[Order[i]] = std::uint8_t(in.take(3));
    // These lengths are 3-bit numbers, at most 7, so no subtable arises and the table can be
    // indexed directly.
    Entry clTable[1 << 7];
    if (!buildTable(clLengths, 19, clTable, 7, codeLengthEntry))
        return DecodeCorrupt;
    std::uint8_t lengths[288 + 32] = {};
    const int total = nlit + ndist;
    // Literal and distance lengths form one sequence, so a repeat may cross from the first into
    // the second. One refill covers a round's 7 code bits and 7 extra bits at most.
    for (int i = 0; i < total;) {
        in.refill();
        if (const int r = checkInput(in))
            return r;
        const Entry e = clTable[in.peek() & 127];
        if (e.info & Invalid)
            return DecodeCorrupt;
        in.consume(e.length);
        const int symbol = e.value;
        if (symbol < 16) {
            lengths[i++] = std::uint8_t(symbol);
            continue;
        }
        int repeat;
        std::uint8_t value = 0;
        if (symbol == 16) {
            if (i == 0)
                return DecodeCorrupt;
            value = lengths[i - 1];
            repeat = 3 + int(in.take(2));
        } else if (symbol == 17) {
            repeat = 3 + int(in.take(3));
        } else {
            repeat = 11 + int(in.take(7));
        }
        if (i + repeat > total)
            return symbol == 18 ? DecodeCorrupt : DecodeBadHeader;
        std::fill(lengths + i, lengths + i + repeat, value);
        i += repeat;
    }
    // The loop checks before it consumes, so the last symbol may have used padding bits.
    if (const int r = checkInput(in))
        return r;
    if (!buildTable(lengths, nlit, t.lit.data(), LitBits, litLenEntry)
        || !buildTable(lengths + nlit, ndist, t.dist.data(), DistBits, distEntry))
        return DecodeCorrupt;
    return DecodeOk;
}

// `dist` must be at least 1 and no more than the bytes already written.
inline void copyMatch(std::uint8_t* to, std::size_t dist, std::size_t len, std::size_t room)
{
    const std::uint8_t* from = to - dist;
    // Whole 8-byte steps may write up to 7 bytes past `len` (10 becomes 16), hence the demand for
    // spare room. From distance 8 on, source and target of a step do not overlap.
    if (dist >= 8 && room >= len + 8) {
        std::uint8_t* const stop = to + len;
        do {
            std::memcpy(to, from, 8);
            to += 8;
            from += 8;
        } while (to < stop);
    } else if (dist == 1) {
        std::memset(to, *from, len);
    } else {
        // Must run forward a byte at a time: at distance 3 the loop rereads bytes it has just
        // written, which repeats the pattern.
        for (std::size_t i = 0; i < len; ++i)
            to[i] = from[i];
    }
}

int decodeBlock(BitReader& in, OutputBuffer& out, const Tables& t)
{
    const Entry* const lit = t.lit.data();
    const Entry* const dist = t.dist.data();
    std::uint8_t* pos = out.pos;
    std::uint8_t* const end = out.end;
    int result = DecodeOk;
    for (;;) {
        // A round takes at most 15 + 5 + 15 + 13 = 48 bits, so the 56 from one refill last for a
        // whole match.
        in.refill();
        // The flag is raised when an abort is seen or padding begins and then stays set, so until
        // then a round costs one test.
        if (in.attention() && (result = checkInput(in)) != DecodeOk)
            break;
        std::uint64_t bits = in.peek();
        Entry e = lookup(lit, bits, LitBits);
        if (e.info & Literal) {
            in.consume(e.length);
            // Tested only when a byte must be stored, so a block that exactly fills the buffer
            // still reaches its end code.
            if (pos == end) {
                result = DecodeFull;
                break;
            }
            *pos++ = std::uint8_t(e.value);
            // A second literal from the same refill when the bits are there.
            bits >>= e.length;
            // Anything but a literal is left unconsumed and looked up again after the next refill.
            e = lookup(lit, bits, LitBits);
            if ((e.info & Literal) && pos != end) {
                in.consume(e.length);
                *pos++ = std::uint8_t(e.value);
            }
            continue;
        }
        if (e.info & EndOfBlock) {
            in.consume(e.length);
            break;
        }
        if (e.info & Invalid) {
            result = DecodeCorrupt;
            break;
        }
        in.consume(e.length);
        bits >>= e.length;
        const unsigned lenExtra = e.info & 15u;
        const std::size_t len = e.value + std::size_t(bits & ((1u << lenExtra) - 1));
        in.consume(lenExtra);
        bits >>= lenExtra;
        const Entry d = lookup(dist, bits, DistBits);
        if (d.info & Invalid) {
            result = DecodeCorrupt;
            break;
        }
        in.consume(d.length);
        bits >>= d.length;
        const unsigned distExtra = d.info & 15u;
        const std::size_t distance = d.value + std::size_t(bits & ((1u << distExtra) - 1));
        in.consume(distExtra);
        // Unlike explode, a reach before the start of the buffer is an error, not zeros.
        if (distance > std::size_t(pos - out.begin)) {
            result = DecodeCorrupt;
            break;
        }
        const std::size_t room = std::size_t(end - pos);
        if (len > room) {
            copyMatch(pos, distance, room, room);
            pos += room;
            result = DecodeFull;
            break;
        }
        copyMatch(pos, distance, len, room);
        pos += len;
    }
    // Stored on failure too, so written() covers what was decoded before the error.
    out.pos = pos;
    return result;
}

int copyStoredBlock(BitReader& in, OutputBuffer& out)
{
    in.alignToByte();
    const std::uint32_t len = in.take(16);
    const std::uint32_t nlen = in.take(16);
    // Checked before the comparison so that missing input is reported as truncated, not corrupt. A
    // valid pair is 0x0005 and 0xFFFA.
    if (const int r = checkInput(in))
        return r;
    if ((len ^ 0xFFFFu) != nlen)
        return DecodeCorrupt;
    const std::size_t room = std::size_t(out.end - out.pos);
    const std::size_t n = std::min<std::size_t>(len, room);
    // On failure some bytes may already be copied, but out.pos does not count them.
    if (!in.readBytes(out.pos, n))
        return DecodeTruncated;
    out.pos += n;
    if (n < len)
        return DecodeFull;
    return in.aborted() ? DecodeAborted : DecodeOk;
}

} // namespace

int inflate(BitReader& in, OutputBuffer& out)
{
    // About 43 KiB of stack, left uninitialised; each dynamic block rebuilds it before use.
    Tables dynamic;
    for (;;) {
        in.refill();
        if (const int r = checkInput(in))
            return r;
        const std::uint32_t final = in.take(1);
        const std::uint32_t type = in.take(2);
        int r;
        if (type == 0) {
            r = copyStoredBlock(in, out);
        } else if (type == 1) {
            r = decodeBlock(in, out, fixedTables());
        } else if (type == 2) {
            r = readDynamicTables(in, dynamic);
            if (r == DecodeOk)
                r = decodeBlock(in, out, dynamic);
        } else {
            return DecodeCorrupt;
        }
        if (r != DecodeOk)
            return r;
        // The end code itself may have come from padding, so even a final block is checked before
        // it counts as done.
        if (const int c = checkInput(in))
            return c;
        if (final)
            return DecodeOk;
    }
}

} // namespace pak
