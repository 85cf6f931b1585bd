#pragma once
#include <QString>
#include <memory>

class QLockFile;

namespace platform {

// A lock named for the program, held for the life of the process. A lock left behind
// by a process that has died is taken over.
class SingleInstance {
public:
    explicit SingleInstance(const QString& name);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // True when another running process holds the lock already.
    bool alreadyRunning() const { return !held_; }

    static QString lockDirectory();

private:
    std::unique_ptr<QLockFile> lock_;
    bool held_ = false;
};

} // namespace platform
