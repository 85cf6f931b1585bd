/*
 * Runs the explode decoder over arbitrary bytes into a buffer of exactly the declared size.
 */
#include "FuzzDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzHeader h;
    if (!takeHeader(data, size, h))
        return 0;
    // Flags can be 0, 2, 4 or 6.
    const std::uint16_t flags = std::uint16_t(h.parameter & 6);
    runDecoder(data, size, h.declared, [&](pak::BitReader& in, pak::OutputBuffer& out) {
        return pak::explode(in, out, flags, h.declared);
    });
    return 0;
}
