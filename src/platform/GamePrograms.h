#pragma once
#include <QString>
#include <QStringList>

namespace platform {

// The names the game program may have in the game folder, in the order they are tried.
const QStringList& gameProgramNames();

// The full path of the first game program that exists in gameDir, or an empty text.
QString gameProgramIn(const QString& gameDir);

// Whether the process pid still runs: /proc holds it and it is not a zombie (a started game
// is detached, and whoever reaps it may take its time).
bool processRunning(qint64 pid);

} // namespace platform
