// The directory walk over an arbitrary file, and the extraction of every member it lists.
#include "pak/ZipRead.h"
#include "pak/unzip.h"

#include <QString>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Built once per process; the pid in the name keeps fuzzers running side by side from
    // overwriting each other's file.
    static const std::string path = [] {
        const char* dir = std::getenv("TMPDIR");
        return std::string(dir ? dir : "/tmp") + "/fuzz_directory_" + std::to_string(getpid()) + ".pk3";
    }();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    const QString pak = QString::fromStdString(path);

    PakCursor cursor;
    int members = 0;
    // A result of 0 means a member was found; the count stops the walk after 10000 members.
    for (int r = GetFirstInPak(pak, cursor); r == 0 && members < 10000; r = GetNextInPak(cursor), ++members) {
        if (cursor.Name[259] != 0 || cursor.Position > cursor.WindowSize)
            __builtin_trap();
        // The unsigned cast makes a Size of -1 become 4294967295, which is then cut to 1048576, so
        // a listed size cannot demand a huge buffer.
        std::uint32_t capacity = std::uint32_t(cursor.Size) > (1u << 20) ? (1u << 20) : std::uint32_t(cursor.Size);
        std::vector<std::uint8_t> buffer(capacity);
        // Goes in as the buffer's capacity and must not come back larger.
        std::uint32_t got = capacity;
        const int code = unzipfiletomemory(pak, buffer.data(), got, cursor.HeaderOffset);
        if (got > capacity || code < -1 || code > 7)
            __builtin_trap();
    }
    // Closed here because the pattern search below reuses the same cursor.
    ClosePakCursor(cursor);
    for (int r = FindFirstInPak(pak, QStringLiteral("demos\\*.dm3"), cursor); r == 0;
         r = FindNextInPak(QStringLiteral("demos\\*.dm3"), cursor)) {
    }
    ClosePakCursor(cursor);
    return 0;
}
