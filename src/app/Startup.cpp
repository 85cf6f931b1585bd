/*
 * Derives start-up values from the command line and the paths record, and makes the folders the
 * program writes to; nothing is remembered between calls. splashWanted and fileArguments read the
 * same argument list and must agree on what counts as an option. setProgramDir has to run before
 * createDescriptionDirectories, which works from the paths it fills in.
 */
#include "app/Startup.h"

#include "platform/SHFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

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

QStringList fileArguments(const QStringList& arguments, const QString& currentDir)
{
    QStringList files;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        QString arg = arguments.at(i);
        // The word is an option at index 1 only, matching splashWanted: "nosplash.dm_68" at index
        // 2 is kept as a file.
        if (arg.isEmpty() || arg.startsWith(QLatin1Char('-')) || (i == 1 && arg.contains(QLatin1String("nosplash"))))
            continue;
        if (arg.startsWith(QLatin1String("file:")))
            arg = QUrl(arg).toLocalFile();
        // An absolute path ignores currentDir; "../a.dm_68" against "/home/demos" becomes
        // "/home/a.dm_68".
        files << QDir::cleanPath(QDir(currentDir).absoluteFilePath(arg));
    }
    return files;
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
    // mkdir makes a single level and fails if the parent is missing, so the mkpath calls must come
    // first.
    for (const QString& d : {paths.DescriptionDir, paths.MapDescDir, paths.PlayerDescDir, paths.NodeDir})
        dir.mkdir(d);
}

QString windowCaption(const AppPaths& paths)
{
    return QStringLiteral("Reelcaster (") + paths.DemosDir + QLatin1Char(')');
}

} // namespace startup
