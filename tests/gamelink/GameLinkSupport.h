#pragma once
// Real game-side pieces for the game-link tests: a process reading a command FIFO (this
// test itself), and the stand-in game started as a real process under the test display.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <ostream>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Readable failure messages for Qt texts.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList& l, std::ostream* os)
{
    *os << "{";
    for (const QString& s : l)
        *os << "\n  \"" << s.toStdString() << '"';
    *os << " }";
}
QT_END_NAMESPACE

namespace gamelink {

inline bool haveDisplay()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY");
}

// A FIFO at path, held open for reading by this process while the object lives.
class PipeReader {
public:
    explicit PipeReader(const QString& path) : path_(path)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        ::mkfifo(QFile::encodeName(path).constData(), 0600);
        fd_ = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
    }
    ~PipeReader() { close(); }
    PipeReader(const PipeReader&) = delete;
    PipeReader& operator=(const PipeReader&) = delete;

    bool ok() const { return fd_ >= 0; }
    void close()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }
    // Everything written so far, or its first `most` bytes (a game that reads a little).
    QByteArray take(qsizetype most = -1)
    {
        QByteArray out;
        char buf[4096];
        for (ssize_t n; fd_ >= 0 && (most < 0 || out.size() < most)
                        && (n = ::read(fd_, buf, most < 0 ? sizeof buf : std::min<size_t>(sizeof buf, size_t(most - out.size())))) > 0;)
            out.append(buf, n);
        return out;
    }

private:
    QString path_;
    int fd_ = -1;
};

// Waits (dispatching nothing, the game is another process) until pred holds or 15 s pass.
template <typename Pred>
bool waitFor(Pred pred)
{
    const QDeadlineTimer deadline(15000);
    while (!pred()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(10);
    }
    return true;
}

// The stand-in game's log, one entry per line.
inline QStringList readLog(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    lines.removeAll(QString());
    return lines;
}

// The stand-in game as a real process, started in a game folder of its own.
class StandIn {
public:
    explicit StandIn(const QString& gameDir) : gameDir_(gameDir) { QDir().mkpath(gameDir + "/baseq3"); }
    ~StandIn() { stop(); }
    StandIn(const StandIn&) = delete;
    StandIn& operator=(const StandIn&) = delete;

    QString logPath() const { return gameDir_ + "/baseq3/standin.log"; }
    QStringList log() const { return readLog(logPath()); }

    // Starts it with args and waits until it is ready.
    bool start(const QStringList& args)
    {
        process_.setProgram(QStringLiteral(REELCASTER_STANDIN));
        process_.setArguments(args);
        process_.setWorkingDirectory(gameDir_);
        process_.start();
        if (!process_.waitForStarted())
            return false;
        return waitFor([&] { return log().contains(QStringLiteral("ready")); });
    }
    // Adopts a process started elsewhere (by the game link) by its id.
    void adopt(qint64 pid) { adopted_ = pid; }

    void stop()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            process_.waitForFinished(10000);
        }
        if (adopted_ > 0) {
            ::kill(pid_t(adopted_), SIGTERM);
            waitFor([&] { return log().contains(QStringLiteral("quit")); });
            adopted_ = 0;
        }
    }

private:
    QString gameDir_;
    QProcess process_;
    qint64 adopted_ = 0;
};

} // namespace gamelink
