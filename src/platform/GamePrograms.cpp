/*
 * Finds the game's executable by trying fixed names in order, and tells from /proc whether a
 * process is alive.
 */
#include "platform/GamePrograms.h"

#include <QFile>
#include <QFileInfo>

namespace platform {

const QStringList& gameProgramNames()
{
    static const QStringList names{
        QStringLiteral("quake3.exe"),     QStringLiteral("quake3.x86_64"),
        QStringLiteral("ioquake3.x86_64"), QStringLiteral("quake3.x86"),
        QStringLiteral("quake3"),          QStringLiteral("ioquake3"),
    };
    return names;
}

QString gameProgramIn(const QString& gameDir)
{
    if (gameDir.isEmpty())
        return {};
    for (const QString& name : gameProgramNames()) {
        // A directory called quake3 is passed over, a link to a file is accepted.
        const QFileInfo candidate(gameDir + QLatin1Char('/') + name);
        if (candidate.isFile())
            return candidate.filePath();
    }
    return {};
}

bool processRunning(qint64 pid)
{
    if (pid <= 0)
        return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    // "pid (name) S ...": the state follows the last ')' (the name may hold any character).
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    // The state is two places on, after a blank: in "7 (quake3) S 1" the bracket is at 9 and S at
    // 11.
    if (close < 0 || close + 2 >= line.size())
        return false;
    const char state = line.at(close + 2);
    return state != 'Z' && state != 'X';
}

} // namespace platform
