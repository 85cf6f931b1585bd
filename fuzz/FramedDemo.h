#pragma once
// Shared by the demo fuzz targets: message contents made into a demo file, so the fuzzer
// reaches the grammar behind the Huffman code. The input is a run of "length (2 bytes LE),
// bytes"; each message is Huffman-coded with the program's own code table and put in a
// block; the end marker follows.
#include "catalogue/Huffman.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

inline QByteArray huffmanCoded(const std::uint8_t* p, std::size_t n)
{
    QByteArray out;
    std::uint32_t bit = 0;
    for (std::size_t k = 0; k < n; ++k) {
        const huffman::Code c = huffman::Codes[p[k]];
        for (int i = 0; i < c.length; ++i, ++bit) {
            if ((bit & 7) == 0)
                out.append('\0');
            out[out.size() - 1] = char(out[out.size() - 1] | char(((c.bits >> i) & 1) << (bit & 7)));
        }
    }
    out.resize(qsizetype(bit >> 3) + 1, '\0');
    return out;
}

inline QByteArray framedDemo(const std::uint8_t* data, std::size_t size)
{
    QByteArray demo;
    std::int32_t sequence = 1;
    std::size_t at = 0;
    while (at + 2 <= size) {
        const std::size_t length = std::size_t(data[at]) | std::size_t(data[at + 1]) << 8;
        at += 2;
        const std::size_t n = length < size - at ? length : size - at;
        const QByteArray message = huffmanCoded(data + at, n);
        at += n;
        const std::int32_t len = std::int32_t(message.size());
        demo.append(reinterpret_cast<const char*>(&sequence), 4);
        demo.append(reinterpret_cast<const char*>(&len), 4);
        demo += message;
        ++sequence;
    }
    const std::int32_t end = -1;
    demo.append(reinterpret_cast<const char*>(&end), 4);
    demo.append(reinterpret_cast<const char*>(&end), 4);
    return demo;
}
