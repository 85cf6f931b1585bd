#pragma once
#include <QString>

#include <cstdint>
#include <cstdio>

// Opening the program's input files (demos, paks, node files, the tree file, the
// settings) for reading. Names are only names: a FIFO, socket or device can be called
// "x.dm3", "x.pk3" or "ROOT.node" (or be a link to /dev/zero), and reading one would wait
// forever for a writer or never end. So only regular files are opened: the kind is looked
// at before the open (links followed) and again on the open descriptor, and the open
// itself never blocks. Anything else counts as a file that cannot be read.

namespace platform {

// What was found at a path.
struct FileFacts {
    bool exists = false;       // something is there (links followed)
    bool regular = false;      // it is a regular file
    bool directory = false;    // it is a directory
    std::int64_t size = 0;     // a regular file's size when it was opened; 0 for other kinds
    std::int64_t lastWrite = 0; // seconds since the epoch
    int error = 0;             // why it was not opened: an errno value (ENOENT, EISDIR, ...)
};

// Opens a regular file for reading only (close-on-exec); -1 when path is missing, is no
// regular file or cannot be opened, with facts saying which. facts may be null.
int openRegularFile(const QString& path, FileFacts* facts = nullptr);

// The same for the entry `name` (its bytes as the file system holds them) of an open
// directory. listedRegular: the directory listing already said it is a regular file, so
// the look before the open is left out (the open descriptor is still checked).
int openRegularFileAt(int directory, const char* name, FileFacts* facts = nullptr, bool listedRegular = false);

// openRegularFile as a C stream for binary reading; null when not opened.
std::FILE* openRegularStream(const QString& path, FileFacts* facts = nullptr);

// Reads up to count bytes from the descriptor's position, going on after short reads and
// interruptions; returns the number read (fewer at the end of the file), -1 on an error.
std::int64_t readUpTo(int fd, void* buffer, std::int64_t count);

} // namespace platform
