#pragma once
// The recordings the demo tests read: the fixture demos, and OpenArena's own match demo from
// its installed pak.
#include "pak/ZipRead.h"
#include "pak/unzip.h"
#include "support/Fixtures.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

namespace demotest {

// A fixture demo's bytes; empty when it is not there.
inline QByteArray fixture(const char* name)
{
    QFile f(testsupport::fixtureFolder("demos") + QLatin1String(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A demo inside one of OpenArena's installed paks ("pak6-misc.pk3", "demos\\flyby_oa_dm3.dm_70");
// empty when OpenArena is not installed.
inline QByteArray openArenaPakDemo(const char* pakName, const QString& member)
{
    const QString pak = QStringLiteral("/usr/share/games/openarena/baseoa/") + QLatin1String(pakName);
    if (!QFileInfo::exists(pak))
        return {};
    PakCursor cursor;
    QByteArray bytes;
    if (FindInPak(pak, member, cursor) == 0) {
        bytes.resize(qsizetype(cursor.Size));
        std::uint32_t size = cursor.Size;
        if (unzipfiletomemory(pak, reinterpret_cast<std::uint8_t*>(bytes.data()), size, cursor.HeaderOffset) != 0)
            bytes.clear();
    }
    ClosePakCursor(cursor);
    return bytes;
}

// OpenArena's match demo demo088-test1.dm_71; empty when OpenArena is not installed.
inline QByteArray openArenaDemo()
{
    return openArenaPakDemo("pak6-patch088.pk3", QStringLiteral("demos\\demo088-test1.dm_71"));
}

} // namespace demotest
