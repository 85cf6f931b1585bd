#include "platform/ShellLink.h"

void GetDesktopFolder(QString&)
{
}

bool CreateShellLink(const QString&, const QString&, const QString&, const QString&, const QString&)
{
    return false;
}
