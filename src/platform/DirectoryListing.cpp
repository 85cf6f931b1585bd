#include "platform/DirectoryListing.h"
#include "platform/NativeNames.h"

#include <QFile>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

QDateTime dosListingTime(std::int64_t secondsSinceEpoch)
{
    const std::int64_t even = secondsSinceEpoch - (secondsSinceEpoch & 1);
    // Asking the time zone costs microseconds per file. Offsets change only at quarter
    // hours, so the offset of the last quarter hour asked for is reused for its files.
    static std::int64_t quarter = INT64_MIN;
    static int offset = 0;
    const std::int64_t thisQuarter = even >= 0 ? even / 900 : -((899 - even) / 900);
    if (thisQuarter != quarter) {
        quarter = thisQuarter;
        offset = QDateTime::fromSecsSinceEpoch(quarter * 900).offsetFromUtc();
    }
    return QDateTime::fromSecsSinceEpoch(even, Qt::OffsetFromUTC, offset);
}

qsizetype readFileHead(DirEntry& entry, char* buffer, qsizetype capacity)
{
    if (entry.directoryHandle < 0 || !entry.systemName)
        return -1;
    struct stat st {};
    const int fd = ::openat(entry.directoryHandle, entry.systemName, O_RDONLY | O_CLOEXEC);
    if (fd < 0 ? ::fstatat(entry.directoryHandle, entry.systemName, &st, 0) != 0 : ::fstat(fd, &st) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    entry.size = st.st_size;
    entry.lastWrite = dosListingTime(st.st_mtim.tv_sec);
    qsizetype got = 0;
    if (fd >= 0) {
        if (st.st_size > 0 && capacity > 0) {
            const ssize_t n = ::read(fd, buffer, static_cast<std::size_t>(capacity));
            got = n > 0 ? static_cast<qsizetype>(n) : 0;
        }
        ::close(fd);
    }
    return got;
}

void settleTimeZone()
{
    // With TZ unset the C library checks /etc/localtime on every conversion.
    if (!std::getenv("TZ") && QFile::exists(QStringLiteral("/etc/localtime")))
        ::setenv("TZ", ":/etc/localtime", 0);
    ::tzset();
}

bool listDirectory(const QString& dir, const std::function<void(const DirEntry&)>& visit)
{
    const QByteArray encoded = encodeName(dir);
    DIR* handle = ::opendir(encoded.constData());
    if (!handle)
        return false;
    const int dirFd = ::dirfd(handle);
    DirEntry entry;
    while (const dirent* raw = ::readdir(handle)) {
        const char* n = raw->d_name;
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)))
            continue;
        entry.name = decodeName(QByteArrayView(n, qsizetype(std::strlen(n))));
        bool isDir = raw->d_type == DT_DIR;
        if (raw->d_type == DT_UNKNOWN || raw->d_type == DT_LNK) {
            struct stat st {};
            if (::fstatat(dirFd, n, &st, 0) != 0)
                continue; // a dangling link: nothing to list
            isDir = S_ISDIR(st.st_mode);
        }
        entry.isDirectory = isDir;
        entry.directoryHandle = dirFd;
        entry.systemName = n;
        visit(entry);
    }
    ::closedir(handle);
    return true;
}

} // namespace platform
