#include "playlist/PlayListScript.h"

QString ShortPathOf(const QString&)
{
    return {};
}

QString DemoPlayPath(const DemoEntry& entry, const QString&)
{
    return entry.Caption;
}

void WritePlayList(const QString&, const std::vector<DemoEntry>&, const AppOptions&, const QString&)
{
}
