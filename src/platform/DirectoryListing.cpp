#include "platform/DirectoryListing.h"
#include "platform/NativeNames.h"
#include "platform/RegularFile.h"

#include <QFile>

#include <algorithm>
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
    thread_local std::int64_t quarter = INT64_MIN;
    thread_local int offset = 0;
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
    // Only what the listing calls a regular file is opened (and the open descriptor must
    // agree); for anything else, or a file that cannot be opened, size and time come from
    // a look at the entry and nothing is read.
    FileFacts facts;
    const int fd = entry.isRegular
        ? openRegularFileAt(entry.directoryHandle, entry.systemName, &facts, true)
        : -1;
    if (fd < 0 && !facts.exists) {
        struct stat st {};
        if (::fstatat(entry.directoryHandle, entry.systemName, &st, 0) != 0)
            return -1;
        facts.size = S_ISREG(st.st_mode) ? static_cast<std::int64_t>(st.st_size) : 0;
        facts.lastWrite = st.st_mtim.tv_sec;
    }
    entry.size = facts.size;
    entry.lastWrite = dosListingTime(facts.lastWrite);
    qsizetype got = 0;
    if (fd >= 0) {
        // Never more than the file held when it was opened.
        const std::int64_t want = std::min<std::int64_t>(capacity, facts.size);
        if (want > 0) {
            const std::int64_t n = readUpTo(fd, buffer, want);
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

bool listDirectoryBytes(const QByteArray& dir, const std::function<void(const RawDirEntry&)>& visit)
{
    DIR* handle = ::opendir(dir.constData());
    if (!handle)
        return false;
    const int dirFd = ::dirfd(handle);
    RawDirEntry entry;
    entry.directoryHandle = dirFd;
    while (const dirent* raw = ::readdir(handle)) {
        const char* n = raw->d_name;
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)))
            continue;
        bool isDir = raw->d_type == DT_DIR;
        bool isRegular = raw->d_type == DT_REG;
        if (raw->d_type == DT_UNKNOWN || raw->d_type == DT_LNK) {
            struct stat st {};
            if (::fstatat(dirFd, n, &st, 0) != 0)
                continue; // a dangling link: nothing to list
            isDir = S_ISDIR(st.st_mode);
            isRegular = S_ISREG(st.st_mode);
        }
        entry.name = n;
        entry.length = qsizetype(std::strlen(n));
        entry.isDirectory = isDir;
        entry.isRegular = isRegular;
        visit(entry);
    }
    ::closedir(handle);
    return true;
}

bool listDirectory(const QString& dir, const std::function<void(const DirEntry&)>& visit)
{
    DirEntry entry;
    return listDirectoryBytes(encodeName(dir), [&](const RawDirEntry& raw) {
        entry.name = decodeName(QByteArrayView(raw.name, raw.length));
        entry.isDirectory = raw.isDirectory;
        entry.isRegular = raw.isRegular;
        entry.directoryHandle = raw.directoryHandle;
        entry.systemName = raw.name;
        visit(entry);
    });
}

} // namespace platform
