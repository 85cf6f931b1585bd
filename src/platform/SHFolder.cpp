#include "platform/SHFolder.h"

#include <QDir>
#include <QStandardPaths>

bool GetFolderPath(int csidl, QString& path)
{
    switch (csidl) {
    case CSIDL_PROGRAM_FILES:
        // Games installed outside the package manager live here on Linux.
        path = QStringLiteral("/usr/local/games");
        return true;
    case CSIDL_DESKTOPDIRECTORY:
        path = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
        return !path.isEmpty();
    default:
        path.clear();
        return false;
    }
}
