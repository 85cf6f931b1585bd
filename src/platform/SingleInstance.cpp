/*
 * Lets one copy of the program run per user and passes later command lines to it. The lock decides
 * which copy that is; the server and the sender then meet at the path socketName gives both of
 * them. Take the lock before making an InstanceServer, since its constructor removes whatever
 * socket has that name. A message has no length or end mark: the sender's closing of the
 * connection completes it.
 */
#include "platform/SingleInstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>

#include <unistd.h>

namespace platform {

QString SingleInstance::lockDirectory()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    return dir;
}

QString SingleInstance::socketName(const QString& name)
{
    return lockDirectory() + QLatin1Char('/') + name + QLatin1Char('-') + QString::number(::getuid()) +
           QStringLiteral(".socket");
}

SingleInstance::SingleInstance(const QString& name)
    : lock_(std::make_unique<QLockFile>(lockDirectory() + QLatin1Char('/') + name + QStringLiteral(".lock")))
{
    lock_->setStaleLockTime(0); // a lock is stale only when its process is gone
    held_ = lock_->tryLock(0);
}

SingleInstance::~SingleInstance()
{
    if (held_)
        lock_->unlock();
}

InstanceServer::InstanceServer(const QString& name, QObject* parent)
    : QObject(parent), server_(new QLocalServer(this))
{
    const QString socket = SingleInstance::socketName(name);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // The lock is ours: a socket left there belongs to a copy that has died.
    QLocalServer::removeServer(socket);
    server_->listen(socket);
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* client = server_->nextPendingConnection()) {
            // One buffer per connection, shared by both handlers and freed by the disconnected
            // one.
            auto* data = new QByteArray;
            connect(client, &QLocalSocket::readyRead, client, [client, data] { *data += client->readAll(); });
            connect(client, &QLocalSocket::disconnected, this, [this, client, data] {
                *data += client->readAll();
                // Decoded only once complete, as a read may end in the middle of a UTF-8
                // character.
                QStringList lines = QString::fromUtf8(*data).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
                delete data;
                client->deleteLater();
                emit received(lines);
            });
        }
    });
}

InstanceServer::~InstanceServer() = default;

bool InstanceServer::listening() const { return server_->isListening(); }

bool sendToRunningInstance(const QString& name, const QStringList& lines, int waitMs)
{
    const QDeadlineTimer deadline(waitMs);
    QLocalSocket socket;
    for (;;) {
        socket.connectToServer(SingleInstance::socketName(name));
        if (socket.waitForConnected(1000))
            break;
        // Checked only after a failed attempt, so a waitMs of 0 still tries once.
        if (deadline.hasExpired())
            return false;
        QThread::msleep(100); // the running copy may not listen yet
    }
    QByteArray data;
    for (const QString& line : lines)
        data += line.toUtf8() + '\n';
    socket.write(data);
    if (!socket.waitForBytesWritten(5000))
        return false;
    socket.disconnectFromServer();
    // The connection may have closed already, and then there is nothing to wait for. The bytes are
    // written by now, so the wait's outcome does not change the result.
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(5000);
    return true;
}

} // namespace platform
