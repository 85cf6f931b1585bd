#include "platform/CommandPipe.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <climits>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

static_assert(PipeLineBytes == PIPE_BUF, "a pipe takes PIPE_BUF bytes in one piece");

namespace {

// Opens path for writing without blocking when it is a FIFO with a reader; -1 otherwise
// (not there, not a FIFO, or ENXIO: nobody reads it).
int openWriter(const QString& path)
{
    if (path.isEmpty())
        return -1;
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::stat(native.constData(), &st) != 0 || !S_ISFIFO(st.st_mode))
        return -1;
    int fd;
    do
        fd = ::open(native.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return -1;
    // The name may have been swapped for something else between the two looks.
    if (::fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

bool pipeHasReader(const QString& path)
{
    const int fd = openWriter(path);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

PipeWrite writePipeLine(const QString& path, const QString& line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    if (bytes.size() > PipeLineBytes)
        return PipeWrite::TooLong;
    const int fd = openWriter(path);
    if (fd < 0)
        return PipeWrite::NoReader;
    // A reader that goes away between the open and the write must not end this program with
    // SIGPIPE: the signal is held back for this thread and a pending one is taken away.
    sigset_t pipeSignal, before;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    const bool alreadyPending = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &before);
    // One write of at most PIPE_BUF bytes without blocking: all of it lands, never mixed with
    // another writer's line, or none of it (EAGAIN) when the pipe lacks the room.
    ssize_t written;
    do
        written = ::write(fd, bytes.constData(), size_t(bytes.size()));
    while (written < 0 && errno == EINTR);
    const int error = written < 0 ? errno : 0;
    if (error == EPIPE && !alreadyPending) {
        const timespec now{0, 0};
        while (sigtimedwait(&pipeSignal, nullptr, &now) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    ::close(fd);
    if (written == bytes.size())
        return PipeWrite::Written;
    return error == EAGAIN || error == EWOULDBLOCK ? PipeWrite::Full : PipeWrite::NoReader;
}

} // namespace platform
