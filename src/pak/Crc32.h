#pragma once
#include <cstddef>
#include <cstdint>

namespace pak {

// CRC-32 of the ZIP format (reflected polynomial 0xEDB88320). `crc` is the running
// register: start with 0xFFFFFFFF and complement the final value.
std::uint32_t crc32Update(std::uint32_t crc, const std::uint8_t* data, std::size_t size);

inline std::uint32_t crc32(const std::uint8_t* data, std::size_t size)
{
    return ~crc32Update(0xFFFFFFFFu, data, size);
}

} // namespace pak
