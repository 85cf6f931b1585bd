/*
 * Collects named byte blocks in memory and lays them out as one uncompressed archive. add()
 * computes the checksum and DOS timestamps and queues the member. bytes() walks the queue in that
 * order, growing the file part and the directory part side by side, and joins them at the end.
 * writeTo() saves that image, so every member has to be added before it is called.
 */
#pragma once
// A minimal ZIP writer: stored (method 0) members, local headers, central directory and
// the end record, with CRC-32. Enough for a small pak of the sample installation.
#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QList>
#include <QString>

#include <array>
#include <cstdint>

class StoredZipWriter {
public:
    void add(const QByteArray& name, const QByteArray& data, const QDateTime& time)
    {
        m_members.append(Member{name, data, crc32(data), dosTime(time), dosDate(time)});
    }

    QByteArray bytes() const
    {
        QByteArray out, central;
        for (const Member& m : m_members) {
            // Taken before the local header is appended, because the directory entry must point at
            // that header. A header takes 30 bytes, so a first member with an 11-byte name and 100
            // bytes of data puts the second at offset 141.
            const auto offset = static_cast<std::uint32_t>(out.size());
            u32(out, 0x04034b50);
            u16(out, 10); // version needed
            u16(out, 0);  // flags
            u16(out, 0);  // stored
            u16(out, m.time);
            u16(out, m.date);
            u32(out, m.crc);
            u32(out, static_cast<std::uint32_t>(m.data.size()));
            u32(out, static_cast<std::uint32_t>(m.data.size()));
            u16(out, static_cast<std::uint16_t>(m.name.size()));
            u16(out, 0);
            out += m.name;
            out += m.data;

            u32(central, 0x02014b50);
            u16(central, 20); // made by
            u16(central, 10);
            u16(central, 0);
            u16(central, 0);
            u16(central, m.time);
            u16(central, m.date);
            u32(central, m.crc);
            u32(central, static_cast<std::uint32_t>(m.data.size()));
            u32(central, static_cast<std::uint32_t>(m.data.size()));
            u16(central, static_cast<std::uint16_t>(m.name.size()));
            u16(central, 0); // extra
            u16(central, 0); // comment
            u16(central, 0); // disk
            u16(central, 0); // internal attributes
            u32(central, 0); // external attributes
            u32(central, offset);
            central += m.name;
        }
        // Read before the directory is joined on; afterwards out.size() would give the directory's
        // end.
        const auto centralOffset = static_cast<std::uint32_t>(out.size());
        out += central;
        u32(out, 0x06054b50);
        u16(out, 0);
        u16(out, 0);
        u16(out, static_cast<std::uint16_t>(m_members.size()));
        u16(out, static_cast<std::uint16_t>(m_members.size()));
        u32(out, static_cast<std::uint32_t>(central.size()));
        u32(out, centralOffset);
        u16(out, 0);
        return out;
    }

    bool writeTo(const QString& path) const
    {
        QFile f(path);
        const QByteArray b = bytes();
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(b) == b.size();
    }

    static std::uint32_t crc32(const QByteArray& data)
    {
        static const std::array<std::uint32_t, 256> table = [] {
            std::array<std::uint32_t, 256> t{};
            for (std::uint32_t i = 0; i < 256; ++i) {
                std::uint32_t c = i;
                for (int k = 0; k < 8; ++k)
                    c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
                t[i] = c;
            }
            return t;
        }();
        std::uint32_t c = 0xFFFFFFFFu;
        for (char ch : data)
            c = table[(c ^ static_cast<unsigned char>(ch)) & 0xff] ^ (c >> 8);
        // Empty data gives 0, since the two inversions cancel.
        return c ^ 0xFFFFFFFFu;
    }

private:
    // add() fills this by position, and time and date have the same type, so swapping those two
    // would still compile.
    struct Member {
        QByteArray name;
        QByteArray data;
        std::uint32_t crc;
        std::uint16_t time;
        std::uint16_t date;
    };

    // Packs hours, minutes and two-second steps into 5, 6 and 5 bits: 21:30:14 gives 43008 + 960 +
    // 7 = 0xABC7, and so does 21:30:15.
    static std::uint16_t dosTime(const QDateTime& t)
    {
        const QTime time = t.time();
        return static_cast<std::uint16_t>((time.hour() << 11) | (time.minute() << 5) | (time.second() / 2));
    }
    // Years count from 1980 in seven bits, so dates must lie in 1980 to 2107: 27 April 2000 gives
    // 10240 + 128 + 27 = 0x289B.
    static std::uint16_t dosDate(const QDateTime& t)
    {
        const QDate date = t.date();
        return static_cast<std::uint16_t>(((date.year() - 1980) << 9) | (date.month() << 5) | date.day());
    }
    static void u16(QByteArray& b, std::uint32_t v)
    {
        b += static_cast<char>(v & 0xff);
        b += static_cast<char>((v >> 8) & 0xff);
    }
    // The low half goes first, so 0x04034b50 comes out as the bytes 50 4b 03 04.
    static void u32(QByteArray& b, std::uint32_t v)
    {
        u16(b, v & 0xffff);
        u16(b, v >> 16);
    }

    QList<Member> m_members;
};
