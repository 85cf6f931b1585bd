/*
 * Lists a ZIP archive's members by walking its central directory through a caller-owned cursor. A
 * walk starts by finding the end record from the back of the pak, loads the directory or its first
 * 128000 bytes into a heap window, and then decodes one record per step into the cursor. The find
 * operations are loops over the same two steps, first and next, with a name test in between. A
 * non-null window is what marks a walk as open, and each step that yields no member frees it, so
 * callers need to close only walks they abandon.
 */
#include "pak/ZipRead.h"

#include "pak/Wildcard.h"
#include "platform/RegularFile.h"

#include <QFile>
#include <QLocale>

#include <cstring>

namespace {

constexpr std::uint32_t EndRecordSize = 22;
constexpr std::uint32_t CentralRecordSize = 46;
constexpr std::uint8_t EndSignature[4] = {0x50, 0x4B, 0x05, 0x06};
constexpr std::uint8_t CentralSignature[4] = {0x50, 0x4B, 0x01, 0x02};

std::uint16_t get16(const std::uint8_t* p) { return std::uint16_t(p[0] | (p[1] << 8)); }
std::uint32_t get32(const std::uint8_t* p)
{
    // Each byte is widened before its shift, since a top byte of 0x80 or more shifted by 24 would
    // not fit a signed int.
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16)
        | (std::uint32_t(p[3]) << 24);
}

std::FILE* openForReading(const QString& path)
{
    // Read-only, so other readers (a second cursor, the extraction) share the pak; only a
    // regular file, so a FIFO or device named "*.pk3" is a pak that cannot be opened.
    return platform::openRegularStream(path);
}

// A short read still returns true, so callers must check `got`; only a failed seek or a stream
// error gives false.
bool readAt(std::FILE* f, long offset, std::uint8_t* into, std::size_t count, std::size_t& got)
{
    if (std::fseek(f, offset, SEEK_SET) != 0)
        return false;
    got = std::fread(into, 1, count, f);
    return !std::ferror(f);
}

// Position of the end-of-central-directory record, searched backwards from the end of the
// pak in windows of 4096 bytes that overlap by 22 bytes; -1 when there is none.
long findEndRecord(std::FILE* f, long fileSize, std::uint8_t* endOut)
{
    // Each step goes back 4096 - 22 = 4074 bytes, so a record cut by one window's start lies whole
    // in the next. For a pak of 5000 bytes the windows start at 904 and then at 0. A pak under 22
    // bytes skips the inner loop and yields -1.
    std::uint8_t window[PakEndSearchWindow];
    const long windowSize = fileSize < long(PakEndSearchWindow) ? fileSize : long(PakEndSearchWindow);
    long start = fileSize - windowSize;
    for (;;) {
        std::size_t got = 0;
        if (!readAt(f, start, window, std::size_t(windowSize), got) || got != std::size_t(windowSize))
            return -1;
        for (long i = windowSize - long(EndRecordSize); i >= 0; --i) {
            if (std::memcmp(window + i, EndSignature, 4) == 0) {
                std::memcpy(endOut, window + i, EndRecordSize);
                return start + i;
            }
        }
        if (start == 0)
            return -1;
        start -= long(PakEndSearchWindow - EndRecordSize);
        if (start < 0)
            start = 0;
    }
}

bool inWindow(const PakCursor& c, std::uint64_t count)
{
    // The sum is taken in 64 bits so that a large count cannot wrap around and seem to fit.
    return std::uint64_t(c.Position) + count <= c.WindowSize;
}

// Bytes the record at Position needs in the window: its fixed part, then with name, extra
// field and comment once the fixed part is there.
std::uint64_t recordSpan(const PakCursor& c)
{
    if (!inWindow(c, CentralRecordSize))
        return CentralRecordSize;
    const std::uint8_t* r = c.Window + c.Position;
    return CentralRecordSize + std::uint64_t(get16(r + 28)) + get16(r + 30) + get16(r + 32);
}

// Window mode: move the unread rest to the front and top the window up from the pak.
bool refill(PakCursor& c)
{
    // Reading exactly as many bytes as were dropped keeps the window within its allocation. The
    // read continues at the stream's current position, just behind the window's last byte, so
    // nothing else may move File during a walk.
    const std::uint32_t dropped = c.Position;
    const std::uint32_t rest = c.WindowSize - c.Position;
    std::memmove(c.Window, c.Window + c.Position, rest);
    c.Position = 0;
    c.WindowSize = rest;
    const std::size_t got = std::fread(c.Window + rest, 1, dropped, c.File);
    if (std::ferror(c.File))
        return false;
    c.WindowSize += std::uint32_t(got);
    return true;
}

// Reads the record at Position into the cursor; 0 or 1 (the walk stays as it is).
int readRecord(PakCursor& c)
{
    // With Position at 0 a refill would free no room, so a record larger than the whole window
    // ends the walk with 1. The span is computed again below because a refill can bring in the
    // length fields it depends on.
    if (c.File && !inWindow(c, recordSpan(c)) && c.Position > 0 && !refill(c))
        return 1;
    if (inWindow(c, 4) && std::memcmp(c.Window + c.Position, EndSignature, 4) == 0)
        return 1;
    if (!inWindow(c, CentralRecordSize) || !inWindow(c, recordSpan(c))
        || std::memcmp(c.Window + c.Position, CentralSignature, 4) != 0)
        return 1;
    const std::uint8_t* r = c.Window + c.Position;
    c.Size = get32(r + 24);
    c.CompressedSize = get32(r + 20);
    c.Attributes = r[5] == 0 ? r[38] : 0;
    c.Time = get32(r + 12);
    c.Crc = get32(r + 16);
    c.Flags = get16(r + 8);
    // Offsets of 2 GiB or more turn negative here, and the extraction refuses negative offsets.
    c.HeaderOffset = std::int32_t(get32(r + 42));
    c.Method = get16(r + 10);
    const std::uint16_t nameLength = get16(r + 28);
    int n = 0;
    for (; n < nameLength && n < PakMaxNameLength && r[46 + n] != 0; ++n)
        c.Name[n] = r[46 + n] == '/' ? '\\' : char(r[46 + n]);
    c.Name[n] = 0;
    // The step covers the record's full span, so a name cut at 259 characters or at a zero byte
    // does not misplace the next record.
    c.Position += std::uint32_t(recordSpan(c));
    return 0;
}

int endWalk(PakCursor& c, int code)
{
    if (code != 0)
        ClosePakCursor(c);
    return code;
}

bool sameNameIgnoringAsciiCase(const char* a, const QByteArray& b)
{
    const std::size_t n = std::strlen(a);
    if (n != std::size_t(b.size()))
        return false;
    for (std::size_t i = 0; i < n; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

bool matchesPattern(const PakCursor& c, const QLocale& locale, const QString& lowerPattern)
{
    return pak::matchWildcard(locale.toLower(pakMemberName(c)), lowerPattern);
}

// Continues a walk from the member just read until `matches` accepts one.
template <typename Match>
int walkUntil(PakCursor& c, int code, Match matches)
{
    // The member already read is tested first; a match leaves the walk open on it, while any other
    // code comes from a step that has closed the cursor.
    while (code == 0 && !matches(c))
        code = GetNextInPak(c);
    return code;
}

} // namespace

PakCursor::~PakCursor() { ClosePakCursor(*this); }

QString pakMemberName(const PakCursor& cursor) { return QString::fromLatin1(cursor.Name); }

int GetFirstInPak(const QString& pakPath, PakCursor& cursor)
{
    ClosePakCursor(cursor);
    std::FILE* f = openForReading(pakPath);
    if (!f)
        return -1;
    auto fail = [&](int code) {
        std::fclose(f);
        return code;
    };
    if (std::fseek(f, 0, SEEK_END) != 0)
        return fail(-1);
    const long fileSize = std::ftell(f);
    if (fileSize <= 0)
        return fail(-1);
    std::uint8_t end[EndRecordSize];
    const long endPos = findEndRecord(f, fileSize, end);
    if (endPos < 0)
        return fail(-1);
    const std::uint32_t dirOffset = get32(end + 16);
    if (endPos < long(CentralRecordSize))
        return fail(-2);
    // The 4 extra bytes take in the end record's signature, which stops the walk: a directory at
    // 1000 with its end record at 1100 gives 104. An offset beyond that point wraps to a huge span
    // and is read in window mode.
    const std::uint32_t span = std::uint32_t(endPos) - dirOffset + 4; // unsigned on purpose
    const std::uint32_t windowSize = span < PakDirectoryWindow ? span : PakDirectoryWindow;
    auto* window = new std::uint8_t[windowSize];
    std::size_t got = 0;
    if (!readAt(f, long(dirOffset), window, windowSize, got)) {
        delete[] window;
        return fail(-1);
    }
    cursor.Window = window;
    cursor.WindowSize = std::uint32_t(got);
    cursor.Position = 0;
    // A span below the window size is already in memory, so the file can go; otherwise the cursor
    // takes over the handle and closes it with the walk.
    if (span < PakDirectoryWindow)
        std::fclose(f);
    else
        cursor.File = f;
    return endWalk(cursor, readRecord(cursor));
}

int GetNextInPak(PakCursor& cursor)
{
    if (!cursor.Window)
        return -2;
    return endWalk(cursor, readRecord(cursor));
}

int FindInPak(const QString& pakPath, const QString& memberName, PakCursor& cursor)
{
    const QByteArray wanted = memberName.toLatin1();
    return walkUntil(cursor, GetFirstInPak(pakPath, cursor),
                     [&](const PakCursor& c) { return sameNameIgnoringAsciiCase(c.Name, wanted); });
}

int FindFirstInPak(const QString& pakPath, const QString& pattern, PakCursor& cursor)
{
    const QLocale locale = QLocale::system();
    const QString lowerPattern = locale.toLower(pattern);
    return walkUntil(cursor, GetFirstInPak(pakPath, cursor),
                     [&](const PakCursor& c) { return matchesPattern(c, locale, lowerPattern); });
}

int FindNextInPak(const QString& pattern, PakCursor& cursor)
{
    const QLocale locale = QLocale::system();
    const QString lowerPattern = locale.toLower(pattern);
    // Stepping first moves past the previous match. The cursor does not keep the pattern, so it
    // has to be passed on each call.
    return walkUntil(cursor, GetNextInPak(cursor),
                     [&](const PakCursor& c) { return matchesPattern(c, locale, lowerPattern); });
}

void ClosePakCursor(PakCursor& cursor)
{
    if (!cursor.Window)
        return;
    if (cursor.File) {
        std::fclose(cursor.File);
        cursor.File = nullptr;
    }
    delete[] cursor.Window;
    // The null makes a second close, such as the destructor's, do nothing.
    cursor.Window = nullptr;
}
