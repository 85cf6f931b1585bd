#pragma once
#include <QDir>
#include <QFile>
#include <QString>

namespace testsupport {

// Makes game a game folder the start-up check accepts: baseq3/demos and an executable game
// program (empty: it is only looked for, never started).
inline bool makeGameFolder(const QString& game)
{
    if (!QDir().mkpath(game + QStringLiteral("/baseq3/demos")))
        return false;
    QFile program(game + QStringLiteral("/quake3.x86_64"));
    return program.open(QIODevice::WriteOnly) &&
           program.setPermissions(program.permissions() | QFileDevice::ExeOwner);
}

} // namespace testsupport
