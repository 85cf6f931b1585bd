#include "platform/SingleInstance.h"

#include <QDir>
#include <QLockFile>
#include <QStandardPaths>

namespace platform {

QString SingleInstance::lockDirectory()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    return dir;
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

} // namespace platform
