#include "playlist/q3a_control.h"

namespace q3a_control {

void SetPipeFolders(const QStringList&) {}
QStringList PipeFolders() { return {}; }
bool IsGameRunning() { return false; }
Sent SendToGameConsole(const QString&) { return Sent::Nothing; }
QStringList GameArguments(const QString& scriptFile)
{
    return {QStringLiteral("+set"), QStringLiteral("com_pipefile"), QString::fromLatin1(PipeName),
            QStringLiteral("+exec"), scriptFile};
}
bool StartGame(const QString&, const QString&) { return false; }

} // namespace q3a_control
