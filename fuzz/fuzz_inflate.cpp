#include "FuzzDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The output capacity varies with the input so that the full-buffer paths are reached.
    const std::size_t capacity = size ? (std::size_t(data[0]) << 10) : 0;
    runDecoder(data, size, capacity, [](pak::BitReader& in, pak::OutputBuffer& out) { return pak::inflate(in, out); });
    return 0;
}
