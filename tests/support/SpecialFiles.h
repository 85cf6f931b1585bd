#pragma once
// Special files for tests: FIFOs named like the program's files, and a guard that frees a
// reader which would otherwise wait on one forever, so that a fault fails the test instead
// of hanging it.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

inline bool makeFifo(const QString& path)
{
    return ::mkfifo(QFile::encodeName(path).constData(), 0644) == 0;
}

// While it lives, watches FIFOs: after `patience` it opens each for writing now and then
// (without blocking), which lets a reader stuck in open or read go on, and records that it
// had to. released() says whether any reader was stuck.
class FifoGuard {
public:
    explicit FifoGuard(QStringList fifos, std::chrono::milliseconds patience = std::chrono::seconds(10))
        : fifos_(std::move(fifos)), patience_(patience), thread_([this] { watch(); })
    {
    }
    ~FifoGuard() { stop(); }
    bool released()
    {
        stop();
        return released_;
    }

private:
    void watch()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (wake_.wait_for(lock, patience_, [this] { return stopping_; }))
            return;
        while (!stopping_) {
            for (const QString& fifo : fifos_) {
                const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) { // someone has it open for reading
                    released_ = true;
                    ::close(fd);
                }
            }
            wake_.wait_for(lock, std::chrono::milliseconds(50), [this] { return stopping_; });
        }
    }
    void stop()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable())
            thread_.join();
    }

    QStringList fifos_;
    std::chrono::milliseconds patience_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::atomic<bool> released_{false};
    std::thread thread_;
};

} // namespace testsupport
