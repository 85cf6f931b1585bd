#pragma once
#include "catalogue/Huffman.h"

#include <QByteArray>
#include <QByteArrayView>
#include <cstdint>

// Reading the values of one recorded server message: bytes, 16-bit and 32-bit integers
// (least significant byte first) and NUL-terminated strings. A message of protocol 66 or
// later is one Huffman-coded bit stream (huffman::Decoder, one code per byte); a .dm_48
// message holds the same values as plain bytes.
//
// A value is read whole or not at all: a read that would run past the message's end
// fails and leaves the reader at the end, so every later read fails too. As in the game,
// a Huffman-coded value counts as read only when it ends before the message's last bit.
class DemoMessage {
public:
    enum class Coding { Plain, Huffman };

    // The coding of a protocol's messages: plain below 66.
    static Coding codingOf(int protocol) { return protocol < 66 ? Coding::Plain : Coding::Huffman; }

    DemoMessage(QByteArrayView bytes, Coding coding);

    // A byte (0..255), or -1 at the end.
    int readByte()
    {
        if (m_coding == Coding::Plain) {
            if (m_bit + 8 > m_totalBits) {
                m_bit = m_totalBits;
                return -1;
            }
            const int b = m_data[m_bit >> 3];
            m_bit += 8;
            return b;
        }
        std::uint32_t end = 0;
        const int b = m_huffman->decode(m_data, m_totalBits, m_bit, end);
        if (b < 0 || end >= m_totalBits) {
            m_bit = m_totalBits;
            return -1;
        }
        m_bit = end;
        return b;
    }

    // A signed 16-bit integer; false at the end.
    bool readShort(int& value);
    // A signed 32-bit integer; false at the end.
    bool readLong(std::int32_t& value);

    // How a string read ended.
    enum class StringEnd { Terminated, CutByEnd };
    // The bytes up to the next NUL (the NUL is read, not kept), appended to `out` when it
    // is given; a string that runs to the message's end is read as far as it goes.
    StringEnd readString(QByteArray* out);

    bool atEnd() const { return m_bit >= m_totalBits; }

private:
    const std::uint8_t* m_data;
    std::uint32_t m_totalBits;
    std::uint32_t m_bit = 0;
    Coding m_coding;
    const huffman::Decoder* m_huffman;
};
