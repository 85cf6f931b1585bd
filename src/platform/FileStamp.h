#pragma once
#include "platform/NativeNames.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

// What tells one version of a file from another without reading it: kept beside what was
// learnt from a file, so that a later look (one stat) says whether it still holds.
namespace platform {

struct FileStamp {
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0; // last write, nanoseconds since the epoch
    std::int64_t changedNs = 0;  // last status change (any write, a rename over it, chmod)
    std::uint64_t inode = 0;
    std::uint64_t device = 0;
    bool regular = false;
    bool directory = false;

    bool operator==(const FileStamp&) const = default;
};

// The stamp of what is at path (its bytes as encodeName gives them; links followed).
// False when nothing is there or it cannot be looked at.
bool stampOf(const QByteArray& encodedPath, FileStamp& stamp);
inline bool stampOf(const QString& path, FileStamp& stamp) { return stampOf(encodeName(path), stamp); }
// The same for the entry `name` (its bytes as the file system holds them) of an open
// directory (platform::DirEntry's handle and system name while it is visited).
bool stampAt(int directory, const char* name, FileStamp& stamp);
// The stamp of an open file.
bool stampOfOpenFile(int fd, FileStamp& stamp);

// Whether a stamp taken at nowNs (system clock, nanoseconds since the epoch) is old enough
// that any later change of the file shows in it. File systems keep times in coarse steps
// (a clock tick; whole seconds or two on some), so a file changed again within the step it
// was last changed in can keep its stamp: such a stamp is not trusted. Judged by the
// status-change time, which every change moves to the clock's time (a modification time
// can be set to anything).
bool stampIsSettled(const FileStamp& stamp, std::int64_t nowNs);

// The system clock in nanoseconds since the epoch, as file times are kept.
std::int64_t systemClockNs();

} // namespace platform

