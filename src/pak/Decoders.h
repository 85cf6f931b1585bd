#pragma once
#include "pak/BitReader.h"

#include <cstddef>
#include <cstdint>

// The ZIP decoders. Each reads its compressed data from a BitReader and returns one of
//   0 done, 2 the output is full before the end, 3 the compressed data ran out,
//   4 corrupt data, 5 aborted, 1 a malformed dynamic deflate header (inflate only).
namespace pak {

enum DecodeResult : int {
    DecodeOk = 0,
    DecodeBadHeader = 1,
    DecodeFull = 2,
    DecodeTruncated = 3,
    DecodeCorrupt = 4,
    DecodeAborted = 5,
};

// Between output symbols: the abort flag, then the end of the input.
inline int checkInput(const BitReader& in)
{
    if (in.aborted())
        return DecodeAborted;
    if (in.overrun())
        return DecodeTruncated;
    return DecodeOk;
}

// The caller's buffer: the decoders write their output into it directly and use what is
// already there as their history.
struct OutputBuffer {
    std::uint8_t* begin;
    std::uint8_t* pos;
    std::uint8_t* end; // begin + capacity
    std::size_t written() const { return std::size_t(pos - begin); }
};

// Method 8 (RFC 1951), until the final block.
int inflate(BitReader& in, OutputBuffer& out);
// Method 6; `flags` bit 1: 8 KiB dictionary, bit 2: literal tree. Stops after `size` bytes.
int explode(BitReader& in, OutputBuffer& out, std::uint16_t flags, std::uint64_t size);
// Method 1. Stops after `size` bytes.
int unshrink(BitReader& in, OutputBuffer& out, std::uint64_t size);
// Methods 2 to 5 (factor 1 to 4). Stops after `size` bytes, or when the input ends (0 then
// too: a short member shows in its CRC), or with 2 when the buffer is full first.
int unreduce(BitReader& in, OutputBuffer& out, int factor, std::uint64_t size);

} // namespace pak
