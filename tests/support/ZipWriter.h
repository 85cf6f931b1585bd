/*
 * Builds a ZIP archive in memory from members queued in a writer, then hands the bytes back or
 * saves them to a path. Building goes through the members once, appending each local header and
 * its data to the archive while collecting the matching directory entries in a second string,
 * which goes after the last member with the end record. Names, sizes, flags and checksums are
 * written as given, with no checks, so a test can also declare values that disagree with the data.
 */
#pragma once
// A small ZIP archive writer for tests: stored members and members deflated by zlib,
// optional member and archive comments, extra fields and data descriptors.
// Header-only; link ZLIB::ZLIB.
#include <QFile>
#include <QString>

#include <zlib.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace testsupport {

// Raw deflate (no zlib header) of `data` by zlib at `level` with `strategy`.
inline std::string deflateRaw(const std::string& data, int level = Z_DEFAULT_COMPRESSION,
                              int strategy = Z_DEFAULT_STRATEGY)
{
    z_stream s{};
    // Negative window bits make zlib leave out its own header and checksum, as ZIP members need;
    // 15 gives the 32 KiB window.
    if (deflateInit2(&s, level, Z_DEFLATED, -15, 8, strategy) != Z_OK)
        throw std::runtime_error("deflateInit2");
    // The single Z_FINISH call below must find room for the whole stream, so the buffer starts at
    // zlib's upper bound and is cut to total_out afterwards.
    std::string out(deflateBound(&s, uLong(data.size())) + 16, '\0');
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    s.avail_in = uInt(data.size());
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = uInt(out.size());
    if (deflate(&s, Z_FINISH) != Z_STREAM_END)
        throw std::runtime_error("deflate");
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

inline std::uint32_t zipCrc(const std::string& data)
{
    return std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size())));
}

struct ZipMember {
    std::string name;
    std::string data;
    int method = 0;                  // 0 stored, 8 deflated by zlib
    int level = Z_DEFAULT_COMPRESSION;
    int strategy = Z_DEFAULT_STRATEGY;
    std::string comment;
    std::string extra;               // written in both headers
    bool dataDescriptor = false;     // flag bit 3, local CRC and sizes 0, signed descriptor
    std::uint32_t dosTime = 0x2B8E6000; // 2001-12-14 12:00:00
    std::uint8_t hostSystem = 0;     // 0 MS-DOS, 3 Unix
    std::uint8_t attributes = 0x20;
    // Setting 0x8 here only sets the bit: the zeroed local fields and the trailing descriptor
    // depend on dataDescriptor.
    std::uint16_t flags = 0;         // further flags to set
    // Changes only the uncompressed size field; the packed size stays that of the bytes written.
    std::optional<std::uint32_t> declaredSize; // written as its size instead of the data's
    std::optional<std::uint32_t> crc;          // written instead of the data's CRC
};

class ZipWriter {
public:
    void add(ZipMember m) { members_.push_back(std::move(m)); }
    void setComment(std::string comment) { comment_ = std::move(comment); }

    // The archive; headerOffsets() then gives each member's local header offset.
    std::string bytes()
    {
        std::string zip, dir;
        // Starting afresh lets the archive be built repeatedly, with one offset per member each
        // time.
        offsets_.clear();
        for (const ZipMember& m : members_) {
            // Any method other than 8 stores the data unchanged but still writes its number in the
            // headers.
            const std::string packed = m.method == 8 ? deflateRaw(m.data, m.level, m.strategy) : m.data;
            // The checksum covers the data before packing, as the format requires.
            const std::uint32_t crc = m.crc.value_or(zipCrc(m.data));
            const std::uint32_t size = m.declaredSize.value_or(std::uint32_t(m.data.size()));
            const std::uint16_t flags = std::uint16_t(m.flags | (m.dataDescriptor ? 0x8 : 0));
            offsets_.push_back(std::uint32_t(zip.size()));
            put32(zip, 0x04034B50);
            put16(zip, m.method == 8 ? 20 : 10);
            put16(zip, flags);
            put16(zip, std::uint16_t(m.method));
            put32(zip, m.dosTime);
            // With a descriptor the real values follow the packed data, and the directory entry
            // below holds them too.
            put32(zip, m.dataDescriptor ? 0 : crc);
            put32(zip, m.dataDescriptor ? 0 : std::uint32_t(packed.size()));
            put32(zip, m.dataDescriptor ? 0 : size);
            put16(zip, std::uint16_t(m.name.size()));
            put16(zip, std::uint16_t(m.extra.size()));
            zip += m.name + m.extra + packed;
            if (m.dataDescriptor) {
                put32(zip, 0x08074B50);
                put32(zip, crc);
                put32(zip, std::uint32_t(packed.size()));
                put32(zip, size);
            }
            put32(dir, 0x02014B50);
            dir += char(20);
            dir += char(m.hostSystem);
            put16(dir, m.method == 8 ? 20 : 10);
            put16(dir, flags);
            put16(dir, std::uint16_t(m.method));
            put32(dir, m.dosTime);
            put32(dir, crc);
            put32(dir, std::uint32_t(packed.size()));
            put32(dir, size);
            put16(dir, std::uint16_t(m.name.size()));
            put16(dir, std::uint16_t(m.extra.size()));
            put16(dir, std::uint16_t(m.comment.size()));
            put16(dir, 0);
            put16(dir, 0);
            // The attributes fill only the lowest byte of this four-byte field.
            put32(dir, m.attributes);
            put32(dir, offsets_.back());
            dir += m.name + m.extra + m.comment;
        }
        // Taken before the directory is appended, so it is the position where the directory
        // starts.
        const std::uint32_t dirOffset = std::uint32_t(zip.size());
        zip += dir;
        put32(zip, 0x06054B50);
        put16(zip, 0);
        put16(zip, 0);
        // The count is written twice, for this disk and for the whole archive, which are the same
        // in a single-disk archive.
        put16(zip, std::uint16_t(members_.size()));
        put16(zip, std::uint16_t(members_.size()));
        put32(zip, std::uint32_t(dir.size()));
        put32(zip, dirOffset);
        put16(zip, std::uint16_t(comment_.size()));
        zip += comment_;
        return zip;
    }

    // Builds the archive anew, so the header offsets are refreshed too; false when opening fails
    // or fewer bytes are written.
    bool write(const QString& path)
    {
        const std::string data = bytes();
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(data.data(), qint64(data.size())) == qint64(data.size());
    }

    // Empty until the archive is first built; entries are in the order of members().
    const std::vector<std::uint32_t>& headerOffsets() const { return offsets_; }
    const std::vector<ZipMember>& members() const { return members_; }

    // Low byte first whatever the host's byte order: put32 of 0x04034B50 appends 50 4B 03 04.
    static void put16(std::string& s, std::uint16_t v)
    {
        s += char(v & 0xFF);
        s += char(v >> 8);
    }
    static void put32(std::string& s, std::uint32_t v)
    {
        put16(s, std::uint16_t(v & 0xFFFF));
        put16(s, std::uint16_t(v >> 16));
    }

private:
    std::vector<ZipMember> members_;
    std::vector<std::uint32_t> offsets_;
    std::string comment_;
};

inline bool writeFile(const QString& path, const std::string& data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data.data(), qint64(data.size())) == qint64(data.size());
}

// Writes a pak of deflated members (name, bytes) in the order given.
inline bool writeDeflatedPak(const QString& path, const std::vector<std::pair<std::string, std::string>>& members)
{
    // Names are not compared, so a repeated name gives two members.
    ZipWriter zip;
    for (const auto& [name, data] : members) {
        ZipMember m;
        m.name = name;
        m.data = data;
        m.method = 8;
        zip.add(m);
    }
    return writeFile(path, zip.bytes());
}

} // namespace testsupport
