#include "platform/RegularFile.h"

#include "platform/NativeNames.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

void describe(const struct stat& st, FileFacts& facts)
{
    facts.exists = true;
    facts.regular = S_ISREG(st.st_mode);
    facts.directory = S_ISDIR(st.st_mode);
    facts.size = facts.regular ? static_cast<std::int64_t>(st.st_size) : 0;
    facts.lastWrite = static_cast<std::int64_t>(st.st_mtim.tv_sec);
    if (!facts.regular)
        facts.error = facts.directory ? EISDIR : ENODEV;
}

int fail(FileFacts& facts, int error)
{
    facts.error = error;
    return -1;
}

// Opens `name` relative to `directory` (AT_FDCWD: a path) when it is a regular file.
int openRegular(int directory, const char* name, FileFacts& facts, bool listedRegular)
{
    facts = FileFacts();
    struct stat st {};
    if (!listedRegular) {
        if (::fstatat(directory, name, &st, 0) != 0)
            return fail(facts, errno);
        describe(st, facts);
        if (!facts.regular)
            return -1; // never opened: a device may act on an open, a FIFO would wait
    }
    // O_NONBLOCK: should the entry have become a FIFO since the look, the open returns at
    // once instead of waiting for a writer. O_NOCTTY: a terminal never becomes ours.
    const int fd = ::openat(directory, name, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return fail(facts, errno);
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        return fail(facts, error);
    }
    describe(st, facts);
    if (!facts.regular) {
        ::close(fd);
        return -1;
    }
    return fd; // O_NONBLOCK stays: it changes nothing for a regular file
}

} // namespace

int openRegularFile(const QString& path, FileFacts* facts)
{
    FileFacts local;
    if (path.isEmpty()) {
        (facts ? *facts : local) = FileFacts{.error = ENOENT};
        return -1;
    }
    return openRegular(AT_FDCWD, encodeName(path).constData(), facts ? *facts : local, false);
}

int openRegularFileAt(int directory, const char* name, FileFacts* facts, bool listedRegular)
{
    FileFacts local;
    return openRegular(directory, name, facts ? *facts : local, listedRegular);
}

std::FILE* openRegularStream(const QString& path, FileFacts* facts)
{
    const int fd = openRegularFile(path, facts);
    if (fd < 0)
        return nullptr;
    std::FILE* stream = ::fdopen(fd, "rb");
    if (!stream)
        ::close(fd);
    return stream;
}

std::int64_t readUpTo(int fd, void* buffer, std::int64_t count)
{
    auto* to = static_cast<char*>(buffer);
    std::int64_t got = 0;
    while (got < count) {
        const ssize_t n = ::read(fd, to + got, static_cast<std::size_t>(count - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        got += n;
    }
    return got;
}

} // namespace platform
