#include "playlist/PlayListFile.h"

std::optional<std::vector<DemoEntry>> ReadPlayList(const QString&, const Catalogue&, const QString&)
{
    return std::nullopt;
}

bool IsSystemFileName(const QString&)
{
    return false;
}

QString PlayListTotals(const std::vector<DemoEntry>& entries)
{
    return QStringLiteral("%1 Items. Total Length: 00:00:00").arg(entries.size());
}
