#include "pak/unzip.h"

#include "pak/BitReader.h"
#include "pak/Crc32.h"
#include "pak/Decoders.h"
#include "platform/KeyState.h"
#include "platform/RegularFile.h"
#include "platform/Pump.h"

#include <QFile>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr std::size_t ChunkSize = 2048;
constexpr std::size_t StoredPiece = 32768;
constexpr std::uint32_t SupportedMethods = 383; // bits 0..6 and 8
constexpr std::uint16_t FlagEncrypted = 0x1;
constexpr std::uint16_t FlagDataDescriptor = 0x8;

// Shared by every extraction of a thread: one runs at a time on each.
thread_local bool inUse = false;
thread_local std::uint32_t lastPumpTick = 0;

std::uint16_t get16(const std::uint8_t* p) { return std::uint16_t(p[0] | (p[1] << 8)); }
std::uint32_t get32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16)
        | (std::uint32_t(p[3]) << 24);
}

void pump()
{
    platform::pumpMessages();
    lastPumpTick = platform::tickCount();
}

// The compressed data of one member, read in chunks of 2048 bytes. Before each chunk the
// pending messages are pumped and, when the progress percentage has changed, the abort key
// is asked for.
class MemberInput : public pak::ChunkSource {
public:
    MemberInput(std::FILE* file, std::uint32_t compressedSize, int abortKey)
        : file_(file), compressedSize_(compressedSize), abortKey_(abortKey)
    {
    }

    std::size_t nextChunk(const std::uint8_t*& data) override
    {
        if (readSoFar_ > std::uint64_t(compressedSize_) + 2)
            return 0;
        progress();
        const std::size_t n = std::fread(buffer_, 1, ChunkSize, file_);
        if (n == 0)
            return 0;
        readSoFar_ += n;
        data = buffer_;
        return n;
    }

    // Pump, then poll the abort key if the percentage moved.
    void progress()
    {
        pump();
        if (compressedSize_ == 0)
            return;
        const int percent = int(std::min<std::uint64_t>(100, readSoFar_ * 100 / compressedSize_));
        if (percent == lastPercent_)
            return;
        lastPercent_ = percent;
        if (platform::isKeyDown(abortKey_))
            aborted = true;
    }

    void countRead(std::size_t n) { readSoFar_ += n; }

private:
    std::FILE* file_;
    std::uint32_t compressedSize_;
    int abortKey_;
    std::uint64_t readSoFar_ = 0;
    int lastPercent_ = 0;
    std::uint8_t buffer_[ChunkSize];
};

struct LocalHeader {
    std::uint16_t flags;
    std::uint16_t method;
    std::uint32_t crc;
    std::uint32_t compressedSize;
    std::uint32_t size;
    long dataOffset;
};

// Where the caller's bytes go; the CRC runs over the bytes kept.
struct Target {
    std::uint8_t* buffer;
    std::uint32_t capacity;
    std::uint32_t written = 0;
    std::uint32_t crc = 0xFFFFFFFFu;

    bool flush(const std::uint8_t* data, std::size_t n)
    {
        const std::size_t fits = std::min<std::size_t>(n, capacity - written);
        crc = pak::crc32Update(crc, data, fits);
        std::copy(data, data + fits, buffer + written);
        written += std::uint32_t(fits);
        return fits == n;
    }
};

int copyStored(std::FILE* f, const LocalHeader& h, MemberInput& input, Target& target)
{
    std::vector<std::uint8_t> piece(StoredPiece);
    std::uint32_t left = h.compressedSize;
    while (left > 0) {
        const std::size_t want = std::min<std::size_t>(left, StoredPiece);
        const std::size_t got = std::fread(piece.data(), 1, want, f);
        if (got != want)
            return pak::DecodeTruncated;
        left -= std::uint32_t(got);
        if (!target.flush(piece.data(), got))
            return pak::DecodeFull;
        input.countRead(got);
        input.progress();
        if (input.aborted)
            return pak::DecodeAborted;
    }
    return pak::DecodeOk;
}

// The decoders that write straight into the caller's buffer.
int decodeInPlace(pak::BitReader& in, const LocalHeader& h, Target& target)
{
    pak::OutputBuffer out{target.buffer, target.buffer, target.buffer + target.capacity};
    int r;
    if (h.method == 8)
        r = pak::inflate(in, out);
    else if (h.method == 6)
        r = pak::explode(in, out, h.flags, h.size);
    else if (h.method == 1)
        r = pak::unshrink(in, out, h.size);
    else
        r = pak::unreduce(in, out, h.method - 1, h.size);
    target.written = std::uint32_t(out.written());
    target.crc = pak::crc32Update(target.crc, target.buffer, target.written);
    return r;
}

int readLocalHeader(std::FILE* f, std::int32_t headerOffset, LocalHeader& h)
{
    std::uint8_t raw[30];
    if (headerOffset < 0 || std::fseek(f, long(headerOffset), SEEK_SET) != 0)
        return 4;
    if (std::fread(raw, 1, sizeof raw, f) != sizeof raw)
        return 4;
    if (get32(raw) != 0x04034B50u)
        return 4;
    h.flags = get16(raw + 6);
    h.method = get16(raw + 8);
    h.crc = get32(raw + 14);
    h.compressedSize = get32(raw + 18);
    h.size = get32(raw + 22);
    h.dataOffset = long(headerOffset) + 30 + get16(raw + 26) + get16(raw + 28);
    if ((h.flags & FlagDataDescriptor) && h.method != 0 && h.compressedSize == 0) {
        h.compressedSize = UnzipUnknownSize;
        h.size = UnzipUnknownSize;
        h.crc = 0;
    }
    return 0;
}

int extract(std::FILE* f, std::int32_t headerOffset, Target& target, int abortKey)
{
    LocalHeader h{};
    if (const int r = readLocalHeader(f, headerOffset, h))
        return r;
    if (h.method > 15 || !(SupportedMethods & (1u << h.method)))
        return 6;
    if (h.flags & FlagEncrypted)
        return 7;
    if (std::fseek(f, h.dataOffset, SEEK_SET) != 0)
        return 4;
    // A whole extraction (room for the declared size) ends at the declared size: a member
    // whose data would run on is checked against its CRC like any other, never taken as a
    // full buffer. One whose declared size its compressed size cannot produce is corrupt.
    const bool knownSize = !((h.flags & FlagDataDescriptor) && h.size == UnzipUnknownSize);
    const bool whole = knownSize && target.capacity >= h.size;
    if (whole) {
        if (h.size > UnzipMaxSize(h.method, h.compressedSize))
            return 4;
        target.capacity = h.size;
    }
    MemberInput input(f, h.compressedSize, abortKey);
    pump();

    int result;
    std::unique_ptr<pak::BitReader> in;
    if (h.method == 0) {
        result = copyStored(f, h, input, target);
        if (result == 0 && (h.flags & FlagDataDescriptor))
            in = std::make_unique<pak::BitReader>(input); // restart at the file position
    } else {
        in = std::make_unique<pak::BitReader>(input);
        result = decodeInPlace(*in, h, target);
    }
    if (result == 0 && (h.flags & FlagDataDescriptor)) {
        // The descriptor: its signature (always taken as present), then the CRC.
        in->alignToByte();
        in->take(16);
        in->take(16);
        h.crc = in->take(16);
        h.crc |= in->take(16) << 16;
    }
    if (result == pak::DecodeFull && !whole)
        return 0; // the beginning the caller asked for: no CRC to check
    if (result != 0 && result != pak::DecodeFull)
        return result;
    return ~target.crc == h.crc ? 0 : 1;
}

} // namespace

std::uint64_t UnzipMaxSize(std::uint16_t method, std::uint32_t compressedSize)
{
    // The input may run a little past the member (the last 2048-byte chunk), and one symbol
    // may be decoded from the zero bits that follow the input: both are allowed for.
    const std::uint64_t in = std::uint64_t(compressedSize) + ChunkSize + 2;
    switch (method) {
    case 0: // stored: exactly the compressed bytes
        return compressedSize;
    case 1: {
        // LZW: the n-th code names a string of at most n bytes, and a code takes 9 bits
        // or more, so n codes give at most n (n + 1) / 2 bytes.
        const std::uint64_t codes = in * 8 / 9 + 2;
        return codes * (codes + 1) / 2;
    }
    case 2: case 3: case 4: case 5:
        // At best 385 bytes (a length of 127 + 255 + 3) from four follower-coded bytes of
        // two bits each.
        return in * 385 + 385;
    case 6:
        // At best 321 bytes (length code 63 + 255 + 3) from 17 bits.
        return in * 152 + 321;
    case 8:
        // At best 258 bytes from a one-bit length code and a one-bit distance code.
        return in * 1032 + 258;
    default: // not decoded at all
        return UINT64_MAX;
    }
}

int unzipfiletomemory(const QString& pakPath, std::uint8_t* buffer, std::uint32_t& size,
                      std::int32_t headerOffset, int abortKey)
{
    if (inUse && std::uint32_t(platform::tickCount() - lastPumpTick) <= UnzipStaleMs)
        return -1;
    inUse = true;
    lastPumpTick = platform::tickCount();
    Target target{buffer, size};
    int result = 3;
    if (std::FILE* f = platform::openRegularStream(pakPath)) {
        result = extract(f, headerOffset, target, abortKey);
        std::fclose(f);
    }
    size = target.written;
    inUse = false;
    return result;
}
