#pragma once
// Shared by the decoder fuzz targets: run one decoder over the input, from memory, into a
// bounded output buffer.
#include "pak/BitReader.h"
#include "pak/Decoders.h"

#include <cstddef>
#include <cstdint>
#include <vector>

template <typename Decode>
int runDecoder(const std::uint8_t* data, std::size_t size, std::size_t capacity, Decode decode)
{
    pak::MemorySource source(data, size);
    pak::BitReader in(source);
    std::vector<std::uint8_t> out(capacity);
    pak::OutputBuffer buffer{out.data(), out.data(), out.data() + out.size()};
    const int r = decode(in, buffer);
    if (r < 0 || r > 5 || buffer.pos < buffer.begin || buffer.pos > buffer.end)
        __builtin_trap();
    return r;
}

// Two leading bytes choose the declared size (up to 1 MiB) and a parameter.
struct FuzzHeader {
    std::size_t declared;
    std::uint8_t parameter;
};

inline bool takeHeader(const std::uint8_t*& data, std::size_t& size, FuzzHeader& h)
{
    if (size < 3)
        return false;
    h.declared = (std::size_t(data[0]) | (std::size_t(data[1]) << 8)) * 16;
    h.parameter = data[2];
    data += 3;
    size -= 3;
    return true;
}
