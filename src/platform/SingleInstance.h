#pragma once
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

class QLocalServer;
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

    // The local socket of the running copy, named for the user and the program: in the
    // lock directory (the user's runtime folder), with the user's id in the name for the
    // shared temporary folder.
    static QString socketName(const QString& name);

private:
    std::unique_ptr<QLockFile> lock_;
    bool held_ = false;
};

// The running copy's end of the hand-over of a command line (the program's "FILE..."): it
// listens on SingleInstance::socketName; each connection sends UTF-8 lines and closes, and
// the lines arrive as one received().
class InstanceServer : public QObject {
    Q_OBJECT
public:
    explicit InstanceServer(const QString& name, QObject* parent = nullptr);
    ~InstanceServer() override;
    // False when the socket cannot be made (then no copy receives anything).
    bool listening() const;

signals:
    void received(const QStringList& lines);

private:
    QLocalServer* server_ = nullptr;
};

// A later copy's end: sends lines to the copy listening on SingleInstance::socketName(name),
// waiting up to waitMs for it to listen (it may be starting). False when none took them.
bool sendToRunningInstance(const QString& name, const QStringList& lines, int waitMs);

} // namespace platform
