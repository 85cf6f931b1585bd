#pragma once
#include <cstdint>
#include <cstdio>

// One walk over a pak's central directory. The caller owns the cursor (usually on its
// stack) and passes it to the ZipRead operations; the member fields describe the member
// read last and stay readable after the walk is closed.
struct PakCursor {
    std::uint8_t* Window = nullptr; // the part of the central directory in memory; null: closed
    std::uint32_t WindowSize = 0;   // bytes the window holds
    std::uint32_t Position = 0;     // offset in the window of the next record
    std::uint32_t Time = 0;         // MS-DOS stamp: time in the low 16 bits, date in the high
    std::uint32_t Size = 0;         // uncompressed size (unsigned, as the ZIP format has it)
    std::uint32_t CompressedSize = 0;
    std::int32_t HeaderOffset = 0;  // local header offset from the start of the pak
    std::uint32_t Crc = 0;
    char Name[260] = {};            // at most 259 characters, separators turned into '\'
    std::uint16_t Method = 0;
    std::uint16_t Attributes = 0;   // MS-DOS attribute byte, 0 for other hosts
    std::uint16_t Flags = 0;        // ZIP general-purpose flags

    // Window mode (a directory of 128000 bytes or more): the pak stays open for refills.
    std::FILE* File = nullptr;

    PakCursor() = default;
    PakCursor(const PakCursor&) = delete;
    PakCursor& operator=(const PakCursor&) = delete;
    ~PakCursor();
};
