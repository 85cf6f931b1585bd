#pragma once
// Writes demo messages value by value as the game's writer does. Huffman-coded (the default):
// a value of n bits puts its n % 8 low bits into the stream as they are, then one
// Huffman-coded byte per 8 bits (the program's own code table). Plain (the .dm3 and .dm_48
// formats): every value's bits as they are, least significant first. For hand-made messages
// that reach every part of the decoder's grammar: snapshots, player states and entity deltas.
#include "catalogue/Huffman.h"

#include <QByteArray>

#include <cstdint>
#include <vector>

namespace demotest {

class BitWriter {
public:
    enum class Coding { Huffman, Plain };
    explicit BitWriter(Coding coding = Coding::Huffman) : m_plain(coding == Coding::Plain) {}

    BitWriter& bits(std::uint32_t value, int n)
    {
        const int odd = m_plain ? n : n & 7;
        for (int i = 0; i < odd; ++i)
            raw((value >> i) & 1);
        for (int shift = odd; shift < n; shift += 8)
            byte(int((value >> shift) & 0xFF));
        return *this;
    }
    BitWriter& byte(int b)
    {
        if (m_plain) {
            for (int i = 0; i < 8; ++i)
                raw((std::uint32_t(b) >> i) & 1);
            return *this;
        }
        const huffman::Code c = huffman::Codes[b & 0xFF];
        for (int i = 0; i < c.length; ++i)
            raw((c.bits >> i) & 1);
        return *this;
    }
    BitWriter& bit(int v) { return bits(std::uint32_t(v & 1), 1); }
    BitWriter& shortValue(int v) { return bits(std::uint32_t(v) & 0xFFFF, 16); }
    BitWriter& longValue(std::int32_t v) { return bits(std::uint32_t(v), 32); }
    BitWriter& string(const QByteArray& s)
    {
        for (char c : s)
            byte(static_cast<unsigned char>(c));
        return byte(0);
    }

    // The message bytes; the game's Huffman writer always ends in a partly used byte, a plain
    // message in the byte of its last bit.
    QByteArray bytes() const
    {
        QByteArray out(reinterpret_cast<const char*>(m_bytes.data()), qsizetype(m_bytes.size()));
        out.resize(m_plain ? qsizetype((m_bit + 7) >> 3) : qsizetype(m_bit >> 3) + 1, '\0');
        return out;
    }

private:
    void raw(std::uint32_t v)
    {
        if ((m_bit & 7) == 0)
            m_bytes.push_back(0);
        m_bytes.back() |= std::uint8_t(v << (m_bit & 7));
        ++m_bit;
    }

    std::vector<std::uint8_t> m_bytes;
    std::uint32_t m_bit = 0;
    bool m_plain = false;
};

} // namespace demotest
