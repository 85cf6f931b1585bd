#include "platform/FileStamp.h"

#include <chrono>

#include <sys/stat.h>

namespace platform {

namespace {

std::int64_t nanoseconds(const timespec& t)
{
    return std::int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

void fill(const struct stat& st, FileStamp& stamp)
{
    stamp.size = std::int64_t(st.st_size);
    stamp.modifiedNs = nanoseconds(st.st_mtim);
    stamp.changedNs = nanoseconds(st.st_ctim);
    stamp.inode = std::uint64_t(st.st_ino);
    stamp.device = std::uint64_t(st.st_dev);
    stamp.regular = S_ISREG(st.st_mode);
    stamp.directory = S_ISDIR(st.st_mode);
}

} // namespace

bool stampOf(const QByteArray& encodedPath, FileStamp& stamp)
{
    struct stat st {};
    if (::stat(encodedPath.constData(), &st) != 0)
        return false;
    fill(st, stamp);
    return true;
}

bool stampAt(int directory, const char* name, FileStamp& stamp)
{
    struct stat st {};
    if (::fstatat(directory, name, &st, 0) != 0)
        return false;
    fill(st, stamp);
    return true;
}

bool stampOfOpenFile(int fd, FileStamp& stamp)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return false;
    fill(st, stamp);
    return true;
}

bool stampIsSettled(const FileStamp& stamp, std::int64_t nowNs)
{
    // Every change of a file (its data, its name, its attributes; even setting its
    // modification time) moves its status-change time to the clock's time of the change,
    // so only that time says whether a later change could leave the same stamp. Times with
    // a fraction of a second come from a file system that keeps clock ticks (a few
    // milliseconds at most); whole seconds may mean one that keeps one or two-second steps.
    const bool fine = stamp.changedNs % 1000000000 != 0;
    const std::int64_t step = fine ? 100000000 : 3000000000;
    return nowNs - stamp.changedNs > step;
}

std::int64_t systemClockNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace platform
