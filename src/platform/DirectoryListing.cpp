#include "platform/DirectoryListing.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

QDateTime dosListingTime(std::int64_t secondsSinceEpoch)
{
    return QDateTime::fromSecsSinceEpoch(secondsSinceEpoch - (secondsSinceEpoch & 1));
}

bool listDirectory(const QString& dir,
                   const std::function<bool(const QString& name)>& wantDetails,
                   const std::function<void(const DirEntry&)>& visit)
{
    const QByteArray encoded = QFile::encodeName(dir);
    DIR* handle = ::opendir(encoded.constData());
    if (!handle)
        return false;
    const int dirFd = ::dirfd(handle);
    DirEntry entry;
    while (const dirent* raw = ::readdir(handle)) {
        const char* n = raw->d_name;
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)))
            continue;
        entry.name = QFile::decodeName(n);
        entry.size = 0;
        entry.lastWrite = QDateTime();
        bool isDir = raw->d_type == DT_DIR;
        const bool unknownType = raw->d_type == DT_UNKNOWN || raw->d_type == DT_LNK;
        const bool details = !isDir && wantDetails && wantDetails(entry.name);
        if (unknownType || details) {
            struct stat st {};
            if (::fstatat(dirFd, n, &st, 0) == 0) {
                isDir = S_ISDIR(st.st_mode);
                if (!isDir && details) {
                    entry.size = st.st_size;
                    entry.lastWrite = dosListingTime(st.st_mtim.tv_sec);
                }
            } else if (unknownType) {
                continue; // a dangling link: nothing to list
            }
        }
        entry.isDirectory = isDir;
        visit(entry);
    }
    ::closedir(handle);
    return true;
}

} // namespace platform
