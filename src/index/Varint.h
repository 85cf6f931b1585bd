#pragma once
#include <cstdint>

namespace demoindex {

// Reads an unsigned varint (seven bits a byte, low bits first, the high bit set on every byte
// but the last) from [p, end) into v and moves p past it. False when the bytes end first or
// the value runs longer than U's width allows.
template <typename U>
bool readVarint(const char*& p, const char* end, U& v)
{
    v = 0;
    for (int shift = 0; shift < int(sizeof(U)) * 8 + 3; shift += 7) {
        if (p == end)
            return false;
        const auto byte = static_cast<unsigned char>(*p++);
        v |= U(byte & 0x7F) << shift;
        if (!(byte & 0x80))
            return true;
    }
    return false;
}

} // namespace demoindex
