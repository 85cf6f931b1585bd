#include "FuzzDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzHeader h;
    if (!takeHeader(data, size, h))
        return 0;
    const int factor = 1 + (h.parameter & 3);
    pak::MemorySource source(data, size);
    pak::BitReader in(source);
    std::size_t produced = 0;
    pak::unreduce(in, factor, h.declared, [&](const std::uint8_t* p, std::size_t n) {
        volatile std::uint8_t sink = 0;
        for (std::size_t i = 0; i < n; ++i)
            sink = sink ^ p[i];
        produced += n;
    });
    if (produced > h.declared)
        __builtin_trap();
    return 0;
}
