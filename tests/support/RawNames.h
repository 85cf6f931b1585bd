#pragma once
// Files whose names are raw bytes (not always valid UTF-8), made and looked at with the
// system calls themselves, not with Qt's name encoding.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

// A temporary directory that is removed with the names' own bytes (QTemporaryDir decodes
// the names it removes and leaves those that are not UTF-8 behind).
class RawTempDir {
public:
    RawTempDir() = default;
    RawTempDir(const RawTempDir&) = delete;
    RawTempDir& operator=(const RawTempDir&) = delete;
    ~RawTempDir()
    {
        ::nftw(QFile::encodeName(dir_.path()).constData(),
               [](const char* p, const struct stat*, int, struct FTW*) { return ::remove(p); }, 16,
               FTW_DEPTH | FTW_PHYS);
    }
    QString path() const { return dir_.path(); }
    // The bytes of a path below the directory (relative name in bytes, '/' between parts).
    QByteArray raw(const QByteArray& relative) const { return QFile::encodeName(dir_.path()) + '/' + relative; }

private:
    QTemporaryDir dir_;
};

// Makes the directories of a raw path and writes the file; false when that fails.
inline bool writeRaw(const QByteArray& path, const QByteArray& content)
{
    for (qsizetype slash = path.indexOf('/', 1); slash > 0; slash = path.indexOf('/', slash + 1))
        ::mkdir(path.left(slash).constData(), 0755);
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, content.constData(), size_t(content.size())) == content.size();
    ::close(fd);
    return ok;
}

inline bool existsRaw(const QByteArray& path)
{
    struct stat st {};
    return ::lstat(path.constData(), &st) == 0;
}

// The file's first 64 KiB, or "<missing>".
inline QByteArray contentRaw(const QByteArray& path)
{
    const int fd = ::open(path.constData(), O_RDONLY);
    if (fd < 0)
        return "<missing>";
    QByteArray b(65536, '\0');
    const ssize_t n = ::read(fd, b.data(), size_t(b.size()));
    ::close(fd);
    return b.left(n < 0 ? 0 : n);
}

} // namespace testsupport
