#pragma once
// One extraction into a buffer of a given capacity, as the pak tests make them.
#include "pak/unzip.h"

#include <QString>
#include <cstdint>
#include <string>

namespace testsupport {

struct Extracted {
    int code;
    std::string bytes;
};

// unzipfiletomemory of the member whose local header is at offset, into capacity bytes.
inline Extracted extractAt(const QString& path, std::uint32_t offset, std::uint32_t capacity)
{
    std::string buffer(capacity, '\0');
    std::uint32_t size = capacity;
    const int code = unzipfiletomemory(path, reinterpret_cast<std::uint8_t*>(buffer.data()), size,
                                       std::int32_t(offset));
    buffer.resize(size);
    return {code, buffer};
}

} // namespace testsupport
