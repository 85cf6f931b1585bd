#include "catalogue/DemoMessage.h"

#include <algorithm>

namespace {
// A recorded message is at most 16 KiB; a longer view is read as its first part, so bit
// positions always fit in 32 bits.
constexpr qsizetype MaxBytes = qsizetype(1) << 24;
} // namespace

DemoMessage::DemoMessage(QByteArrayView bytes, Coding coding)
    : m_data(reinterpret_cast<const std::uint8_t*>(bytes.data())),
      m_totalBits(std::uint32_t(std::min(bytes.size(), MaxBytes)) * 8u),
      m_coding(coding),
      m_huffman(coding == Coding::Huffman ? &huffman::decoder() : nullptr)
{
}

bool DemoMessage::readShort(int& value)
{
    const int lo = readByte();
    const int hi = readByte();
    if (hi < 0)
        return false;
    value = std::int16_t(std::uint16_t(lo | hi << 8));
    return true;
}

bool DemoMessage::readLong(std::int32_t& value)
{
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        const int b = readByte();
        if (b < 0)
            return false;
        v |= std::uint32_t(b) << (8 * i);
    }
    value = std::int32_t(v);
    return true;
}

DemoMessage::StringEnd DemoMessage::readString(QByteArray* out)
{
    // Bytes gather in a small buffer and join `out` a run at a time.
    char run[256];
    int used = 0;
    StringEnd end = StringEnd::CutByEnd;
    for (;;) {
        const int c = readByte();
        if (c <= 0) {
            end = c == 0 ? StringEnd::Terminated : StringEnd::CutByEnd;
            break;
        }
        if (!out)
            continue;
        run[used++] = char(c);
        if (used == int(sizeof run)) {
            out->append(run, used);
            used = 0;
        }
    }
    if (out && used)
        out->append(run, used);
    return end;
}
