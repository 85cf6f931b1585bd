#include "app/Startup.h"

#include "platform/SHFolder.h"

#include <QDir>
#include <QFileInfo>

namespace startup {

QString defaultGameDir()
{
    QString programs;
    if (GetFolderPath(CSIDL_PROGRAM_FILES, programs))
        return programs + QStringLiteral("/Quake III Arena");
    return QStringLiteral("/usr/local/games/Quake III Arena");
}

bool splashWanted(bool noSplashSetting, const QStringList& arguments)
{
    if (noSplashSetting)
        return false;
    return !(arguments.size() > 1 && arguments.at(1).contains(QLatin1String("nosplash")));
}

void setProgramDir(AppPaths& paths, const QString& appDir)
{
    paths.setProgramDir(appDir);
}

void createDescriptionDirectories(const AppPaths& paths)
{
    QDir dir;
    // An installed program's folders below ~/.config and ~/.local/share may not exist yet.
    dir.mkpath(QFileInfo(paths.SettingsFile).path());
    dir.mkpath(QFileInfo(paths.DescriptionDir).path());
    for (const QString& d : {paths.DescriptionDir, paths.MapDescDir, paths.PlayerDescDir, paths.NodeDir})
        dir.mkdir(d);
}

QString windowCaption(const AppPaths& paths)
{
    return QStringLiteral("Reelcaster (") + paths.DemosDir + QLatin1Char(')');
}

} // namespace startup
