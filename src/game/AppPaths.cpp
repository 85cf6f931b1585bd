/*
 * Works out from a program folder, by looking at the disk and creating nothing, where settings and
 * descriptions belong and which folder holds the main program.
 */
#include "game/AppPaths.h"

#include "platform/NativeNames.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

FilePlaces filePlacesFor(const QString& appDir)
{
    static const QString Settings = QStringLiteral("Reelcaster.ini");
    FilePlaces places;
    const QFileInfo folder(appDir);
    // An existing settings file decides first, so even a read-only or "bin" folder holding one
    // stays portable. appDir must have no trailing '/': fileName() of "/opt/x/bin/" is empty and
    // would not match "bin".
    places.portable = QFileInfo::exists(appDir + QLatin1Char('/') + Settings) ||
                      (folder.isDir() && folder.isWritable() && folder.fileName() != QLatin1String("bin"));
    if (places.portable) {
        places.settingsFile = appDir + QLatin1Char('/') + Settings;
        places.descriptionDir = appDir + QStringLiteral("/description");
        return places;
    }
    // Qt reads $XDG_CONFIG_HOME and $XDG_DATA_HOME (absolute only) with the defaults below HOME.
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    places.settingsFile = config + QStringLiteral("/reelcaster/") + Settings;
    places.descriptionDir = data + QStringLiteral("/reelcaster");
    return places;
}

QString programDirOf(const QString& ownDir)
{
    static const QString Program = QStringLiteral("/reelcaster"); // as the build makes it
    // For "/b/cli" this tries "/b/cli/reelcaster", then "/b/reelcaster"; cleanPath resolves the
    // ".." in the text alone, without following links.
    for (const QString& dir : {ownDir, QDir::cleanPath(ownDir + QStringLiteral("/.."))})
        if (platform::isRegularFile(dir + Program))
            return dir;
    return ownDir;
}
