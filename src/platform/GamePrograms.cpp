#include "platform/GamePrograms.h"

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
        const QFileInfo candidate(gameDir + QLatin1Char('/') + name);
        if (candidate.isFile())
            return candidate.filePath();
    }
    return {};
}

} // namespace platform
