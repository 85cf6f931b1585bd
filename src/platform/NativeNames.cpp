#include "platform/NativeNames.h"
#include "platform/FileStamp.h"
#include "platform/RegularFile.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr char16_t EscapeBase = 0xDC00;

bool isHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The code point of the valid UTF-8 sequence at p (at most left bytes), and its length;
// 0 when the bytes there are not one (overlong forms and encoded surrogates included).
int utf8Sequence(const unsigned char* p, qsizetype left, char32_t& cp)
{
    const unsigned char b = p[0];
    int length;
    char32_t least;
    if ((b & 0xE0) == 0xC0) {
        length = 2, cp = b & 0x1Fu, least = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        length = 3, cp = b & 0x0Fu, least = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        length = 4, cp = b & 0x07u, least = 0x10000;
    } else {
        return 0;
    }
    if (left < length)
        return 0;
    for (int k = 1; k < length; ++k) {
        if ((p[k] & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (p[k] & 0x3Fu);
    }
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return length;
}

void appendUtf8(QByteArray& out, char32_t cp)
{
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// Windows-1252 for the bytes 0x80..0x9F; 0 where the page defines no character.
constexpr char16_t Cp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

QString errnoText() { return QString::fromLocal8Bit(std::strerror(errno)); }

// rename(2) that never replaces an existing entry.
bool renameWithoutReplacing(const QByteArray& source, const QByteArray& target)
{
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the no-replace rename: look first.
    struct stat st {};
    if (::lstat(target.constData(), &st) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::rename(source.constData(), target.constData()) == 0;
}

// What a kind of file is called in a message.
QString kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("a directory");
    if (S_ISFIFO(mode))
        return QStringLiteral("a FIFO");
    if (S_ISCHR(mode))
        return QStringLiteral("a character device");
    if (S_ISBLK(mode))
        return QStringLiteral("a block device");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    return QStringLiteral("a special file");
}

// The folder part of a path ("." for a bare name, "/" for one in the root).
QByteArray folderOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
}

// The file a write to path lands on: path itself, or for a symbolic link the entry at the
// end of its chain of links (a relative target read from the link's own folder); that entry
// need not exist. existing receives what stands there (st_mode 0: nothing). False, with
// error, when the chain does not end or ends at something else than a regular file;
// refused then says the writer declines to replace it.
bool landingPlace(QByteArray& target, struct stat& existing, QString& error, bool& refused)
{
    const QByteArray given = target;
    constexpr int MaxLinks = 40; // the system's own limit on links in a path
    for (int links = 0;; ++links) {
        existing = {};
        if (::lstat(target.constData(), &existing) != 0) {
            existing.st_mode = 0; // nothing there (or nothing to look at: the create says why)
            return true;
        }
        if (S_ISREG(existing.st_mode))
            return true;
        if (!S_ISLNK(existing.st_mode)) {
            refused = true;
            error = QStringLiteral("Cannot write file: ") +
                    (target == given ? QStringLiteral("it is ") : QStringLiteral("its link leads to ") + decodeName(target) + QStringLiteral(", ")) +
                    kindOf(existing.st_mode) + QStringLiteral(", not a regular file; left as it is");
            return false;
        }
        QByteArray next(PATH_MAX, Qt::Uninitialized);
        const ssize_t n = ::readlink(target.constData(), next.data(), static_cast<std::size_t>(next.size()));
        if (links == MaxLinks || n <= 0 || n == next.size()) {
            if (links == MaxLinks)
                errno = ELOOP;
            error = QStringLiteral("Cannot write file: ") + errnoText();
            return false;
        }
        next.truncate(n);
        target = next.startsWith('/') ? next : folderOf(target) + '/' + next;
    }
}

} // namespace

QString decodeName(QByteArrayView bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n && p[i] < 0x80)
        ++i;
    if (i == n)
        return QString::fromLatin1(bytes.data(), n); // plain ASCII, the usual case
    QString out = QString::fromLatin1(bytes.data(), i);
    out.reserve(n);
    while (i < n) {
        if (p[i] < 0x80) {
            out += QChar(p[i++]);
            continue;
        }
        char32_t cp = 0;
        const int length = utf8Sequence(p + i, n - i, cp);
        if (length == 0) {
            out += QChar(char16_t(EscapeBase + p[i++]));
            continue;
        }
        if (cp > 0xFFFF) {
            out += QChar(char16_t(0xD800 + ((cp - 0x10000) >> 10)));
            out += QChar(char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            out += QChar(char16_t(cp));
        }
        i += length;
    }
    return out;
}

QByteArray encodeName(QStringView name)
{
    QByteArray out;
    out.reserve(name.size());
    const char16_t* s = name.utf16();
    const qsizetype n = name.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = s[i];
        if (c < 0x80) {
            out += char(c);
        } else if (isHighSurrogate(c) && i + 1 < n && isLowSurrogate(s[i + 1])) {
            appendUtf8(out, 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(s[i + 1]) - 0xDC00));
            ++i;
        } else if (c >= 0xDC80 && c <= 0xDCFF) {
            out += char(c - EscapeBase); // a lone low surrogate here is always an escape
        } else if (isHighSurrogate(c) || isLowSurrogate(c)) {
            appendUtf8(out, 0xFFFD); // a lone surrogate no decoding makes
        } else {
            appendUtf8(out, c);
        }
    }
    return out;
}

bool holdsEscapedBytes(QStringView name)
{
    char16_t previous = 0;
    for (const QChar c : name) {
        if (isEscapedByte(c.unicode(), previous))
            return true;
        // The second half of a pair is no longer "previous" for what follows it.
        previous = isHighSurrogate(previous) && isLowSurrogate(c.unicode()) ? 0 : c.unicode();
    }
    return false;
}

QString displayName(const QString& name)
{
    if (!holdsEscapedBytes(name))
        return name;
    QString out;
    out.reserve(name.size() + 8);
    char16_t previous = 0;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        if (isEscapedByte(u, previous)) {
            const unsigned byte = u - EscapeBase;
            const char16_t shown = byte < 0xA0 ? Cp1252High[byte - 0x80] : char16_t(byte);
            if (shown)
                out += QChar(shown);
            else
                out += QStringLiteral("\\x") + QString::number(byte, 16).toUpper();
            previous = 0;
            continue;
        }
        out += c;
        previous = isHighSurrogate(previous) && isLowSurrogate(u) ? 0 : u;
    }
    return out;
}

int openFile(const QString& path, int flags, unsigned mode)
{
    return ::open(encodeName(path).constData(), flags | O_CLOEXEC, static_cast<mode_t>(mode));
}

std::FILE* openStream(const QString& path, const char* mode)
{
    return std::fopen(encodeName(path).constData(), mode);
}

bool pathExists(const QString& path)
{
    struct stat st {};
    return ::lstat(encodeName(path).constData(), &st) == 0;
}

bool isDirectory(const QString& path)
{
    struct stat st {};
    return ::stat(encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isRegularFile(const QString& path)
{
    struct stat st {};
    return ::stat(encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

bool isReadable(const QString& path)
{
    return ::access(encodeName(path).constData(), R_OK) == 0;
}

QString canonicalPath(const QString& path)
{
    if (path.isEmpty())
        return QString();
    const QByteArray resolved = canonicalPathBytes(encodeName(path));
    return resolved.isEmpty() ? QString() : decodeName(resolved);
}

QByteArray canonicalPathBytes(const QByteArray& path)
{
    if (path.isEmpty())
        return QByteArray();
    char* resolved = ::realpath(path.constData(), nullptr);
    if (!resolved)
        return QByteArray();
    QByteArray bytes(resolved);
    std::free(resolved);
    return bytes;
}

QDateTime lastWriteTime(const QString& path)
{
    struct stat st {};
    if (::stat(encodeName(path).constData(), &st) != 0)
        return QDateTime();
    return QDateTime::fromSecsSinceEpoch(st.st_mtim.tv_sec);
}

bool renameFile(const QString& from, const QString& to)
{
    return renameWithoutReplacing(encodeName(from), encodeName(to));
}

bool removeFile(const QString& path)
{
    return ::unlink(encodeName(path).constData()) == 0;
}

bool makeDirectory(const QString& path)
{
    return ::mkdir(encodeName(path).constData(), 0777) == 0 || isDirectory(path);
}

bool readRegularFile(const QString& path, QByteArray& bytes, QString& error, bool* missing, FileStamp* stamp)
{
    bytes.clear();
    if (missing)
        *missing = false;
    // Only a regular file is opened (RegularFile.h): a FIFO would wait for a writer, a
    // device might never end.
    FileFacts facts;
    const int fd = openRegularFile(path, &facts);
    if (fd < 0) {
        if (missing)
            *missing = facts.error == ENOENT;
        if (facts.directory)
            error = QStringLiteral("Cannot open file: it is a directory");
        else if (facts.exists && !facts.regular)
            error = QStringLiteral("Cannot open file: not a regular file");
        else
            error = QStringLiteral("Cannot open file: ") + QString::fromLocal8Bit(std::strerror(facts.error));
        return false;
    }
    if (stamp && !stampOfOpenFile(fd, *stamp)) {
        error = QStringLiteral("Cannot read file: ") + errnoText();
        ::close(fd);
        return false;
    }
    try {
        bytes.resize(static_cast<qsizetype>(facts.size));
    } catch (const std::bad_alloc&) {
        ::close(fd);
        error = QStringLiteral("Cannot read file: too large");
        return false;
    }
    qsizetype got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, static_cast<std::size_t>(bytes.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = QStringLiteral("Cannot read file: ") + errnoText();
            ::close(fd);
            bytes.clear();
            return false;
        }
        if (n == 0)
            break; // shorter than it was: what is there
        got += n;
    }
    bytes.resize(got);
    ::close(fd);
    return true;
}

bool writeFileReplacing(const QString& path, const QByteArray& bytes, QString& error, bool* refused)
{
    bool declined = false;
    if (refused)
        *refused = false;
    // A link is written through: the entry at the end of its chain gets the new content and
    // the link stays. Only a regular file, or nothing, is ever replaced there.
    QByteArray target = encodeName(path);
    struct stat old {};
    if (!landingPlace(target, old, error, declined)) {
        if (refused)
            *refused = declined;
        return false;
    }
    // A short name beside the target, whatever the target's own length: a name near the
    // system's limit of 255 bytes leaves no room for a suffix.
    QByteArray temporary = folderOf(target) + "/.rc-XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        error = QStringLiteral("Cannot create file: ") + errnoText();
        return false;
    }
    // The new file keeps the old one's permissions, or gets the usual ones of a new file.
    mode_t mode;
    if (old.st_mode != 0) {
        mode = old.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::fchmod(fd, mode);
    qsizetype done = 0;
    bool ok = true;
    while (ok && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<std::size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            done += n;
    }
    ok = ok && ::fdatasync(fd) == 0;
    if (!ok)
        error = QStringLiteral("Cannot write file: ") + errnoText();
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = QStringLiteral("Cannot write file: ") + errnoText();
    }
    // Over the regular file that was there, or into a free name that must still be free:
    // what appeared there meanwhile (a FIFO, a folder) is not replaced.
    if (ok) {
        ok = old.st_mode != 0 ? ::rename(temporary.constData(), target.constData()) == 0
                              : renameWithoutReplacing(temporary, target);
        if (!ok)
            error = QStringLiteral("Cannot write file: ") + errnoText();
    }
    if (!ok)
        ::unlink(temporary.constData());
    return ok;
}

} // namespace platform
