#include "FuzzDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzHeader h;
    if (!takeHeader(data, size, h))
        return 0;
    const int factor = 1 + (h.parameter & 3);
    // Bit 2: a buffer smaller than the declared size, which the decoder must stop at.
    const std::size_t capacity = (h.parameter & 4) ? h.declared / 3 : h.declared;
    runDecoder(data, size, capacity, [&](pak::BitReader& in, pak::OutputBuffer& out) {
        return pak::unreduce(in, out, factor, h.declared);
    });
    return 0;
}
