#pragma once
#include "pak/packdefs.h"

#include <QString>

// Walking a pak's central directory through a PakCursor. Every operation returns
//   0  the cursor describes a member, the walk is open
//   1  no further member (end of the directory, a malformed or unreadable record, or no match)
//  -1  the pak cannot be opened, is empty or unreadable, or has no end record
//  -2  the walk is not open; or the end record lies within the first 46 bytes of the pak
// Any result but 0 leaves the walk closed. Names and patterns use '\' as the separator.

// Sizes of the windows the directory is read through.
inline constexpr std::uint32_t PakEndSearchWindow = 4096;
inline constexpr std::uint32_t PakDirectoryWindow = 128000;
inline constexpr int PakMaxNameLength = 259;

int GetFirstInPak(const QString& pakPath, PakCursor& cursor);
int GetNextInPak(PakCursor& cursor);
// Member name compared without regard to ASCII letter case.
int FindInPak(const QString& pakPath, const QString& memberName, PakCursor& cursor);
// Wildcard pattern ('*', '?'); member name and pattern lower-cased with the user's locale.
int FindFirstInPak(const QString& pakPath, const QString& pattern, PakCursor& cursor);
int FindNextInPak(const QString& pattern, PakCursor& cursor);
void ClosePakCursor(PakCursor& cursor);

// The current member's name as text (bytes map 1:1 to characters).
QString pakMemberName(const PakCursor& cursor);
