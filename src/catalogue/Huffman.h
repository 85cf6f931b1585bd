#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

// The fixed Huffman code of the game's network messages (protocols 66 and later). The
// game builds it at start by feeding a table of byte frequencies, one byte at a time, into
// an adaptive Huffman coder (nodes ranked in a list by weight, blocks of equal weight, a
// "not yet transmitted" leaf of weight 0) and never changes it afterwards. The resulting
// code of every byte is kept here as a table (`Codes`); `codesFromFrequencies` runs the
// same construction, so a test can show the two agree. Every code is 2 to 11 bits long.
//
// Bits are taken from the least significant bit of each byte first; a code is the path
// from the root (0 left, 1 right), its first bit in bit 0 of `bits`.
namespace huffman {

struct Code {
    std::uint32_t bits;
    int length;
};

// The code of each byte value.
extern const Code Codes[256];

// The frequencies the game builds its code from, one per byte value.
extern const std::uint32_t ByteFrequencies[256];

// The codes the adaptive construction gives for ByteFrequencies (about 60 ms of work).
std::array<Code, 256> codesFromFrequencies();

// The number of bits one table look-up resolves: the longest code.
inline constexpr int TableBits = 11;

// Decodes one byte with a single look-up of the next TableBits bits.
class Decoder {
public:
    Decoder();

    // The byte whose code starts at bit position `bit` of data, which holds totalBits bits
    // in (totalBits + 7) / 8 bytes; its end position in `end`. -1 when the bits there are
    // no byte's code or the code runs past totalBits. Never reads outside the data.
    int decode(const std::uint8_t* data, std::uint32_t totalBits, std::uint32_t bit, std::uint32_t& end) const
    {
        if (bit >= totalBits)
            return -1;
        const std::uint32_t at = bit >> 3;
        const std::uint32_t bytes = (totalBits + 7) >> 3;
        std::uint32_t window = data[at];
        if (at + 1 < bytes)
            window |= std::uint32_t(data[at + 1]) << 8;
        if (at + 2 < bytes)
            window |= std::uint32_t(data[at + 2]) << 16;
        const std::uint16_t entry = m_table[(window >> (bit & 7)) & ((1u << TableBits) - 1)];
        const std::uint32_t length = entry >> 8;
        if (length == 0 || bit + length > totalBits)
            return -1;
        end = bit + length;
        return entry & 0xFF;
    }

    // The table entry of the next TableBits bits (window's low bits; the first bit in bit 0):
    // the byte in the low 8 bits and its code length above them, 0 where no code starts.
    // For a caller that gathers the bits itself.
    std::uint16_t entry(std::uint32_t window) const { return m_table[window & ((1u << TableBits) - 1)]; }

private:
    // For each TableBits-bit window: the byte in the low 8 bits and its code length above
    // them; 0 where no byte's code starts (the "not yet transmitted" leaf's bits).
    std::array<std::uint16_t, 1u << TableBits> m_table{};
};

// The one decoder, built on first use.
const Decoder& decoder();

} // namespace huffman
