#include "FuzzDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzHeader h;
    if (!takeHeader(data, size, h))
        return 0;
    // Half of the runs with a smaller buffer than the declared size.
    const std::size_t capacity = (h.parameter & 1) ? h.declared / 2 : h.declared;
    runDecoder(data, size, capacity, [&](pak::BitReader& in, pak::OutputBuffer& out) {
        return pak::unshrink(in, out, h.declared);
    });
    return 0;
}
