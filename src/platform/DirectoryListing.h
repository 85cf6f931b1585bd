#pragma once
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <functional>

namespace platform {

struct DirEntry {
    QString name;        // the entry's name, no path, decoded losslessly (NativeNames.h)
    bool isDirectory = false;
    bool isRegular = false;       // a regular file (links followed): the only kind readFileHead opens
    std::int64_t size = 0;        // filled in by readFileHead
    QDateTime lastWrite;          // by readFileHead: local time, in two-second steps like a DOS listing

    // While the entry is being visited: the listed directory and the entry's name as the
    // file system holds it, for readFileHead.
    int directoryHandle = -1;
    const char* systemName = nullptr;
};

// Lists the entries of dir in the file system's own order, hidden entries included,
// "." and ".." left out, without a stat call unless the file system leaves an entry's kind
// open (size and date come from readFileHead). Returns false when dir cannot be read.
bool listDirectory(const QString& dir, const std::function<void(const DirEntry&)>& visit);

// An entry of listDirectoryBytes: its name's bytes as the file system holds them (valid
// while it is visited), its kind as listDirectory gives it and the listed directory.
struct RawDirEntry {
    const char* name = nullptr; // NUL-terminated
    qsizetype length = 0;
    bool isDirectory = false;
    bool isRegular = false;
    int directoryHandle = -1;
};

// listDirectory on bytes: dir is its path's bytes (encodeName) and no name is decoded, the
// entries, their order and kinds are listDirectory's (it is made of this).
bool listDirectoryBytes(const QByteArray& dir, const std::function<void(const RawDirEntry&)>& visit);

// A file time truncated to the two-second steps of a DOS directory listing.
QDateTime dosListingTime(std::int64_t secondsSinceEpoch);

// Opens the entry being visited (relative to its directory, no path look-up), takes its
// size and last-write time from the open file and reads up to capacity bytes from its
// start (nothing when it is empty), then closes it: the least a catalogue needs of a demo.
// A file that cannot be opened reads nothing, but its size and time are still filled in;
// so does anything that is not a regular file (a FIFO, socket or device, which is never
// opened; its size counts as 0). Never reads more than the file's size.
// Returns the number of bytes read, -1 when the file is gone.
qsizetype readFileHead(DirEntry& entry, char* buffer, qsizetype capacity);

// Settles the process's time zone once, so that converting file times to local time does
// not look up the zone file again for every file. Called at program start.
void settleTimeZone();

} // namespace platform
