// The folders of a game the commands work on: --demos, --base or --installation.
#include "cli/CliCommand.h"

#include "game/GameInstallation.h"
#include "game/GameInterface.h"
#include "platform/NativeNames.h"

namespace cli {

Exit gameFoldersOption(const QHash<QString, QString>& options, const QString& command, GameFolders& folders)
{
    const bool installed = options.contains(QStringLiteral("installation"));
    if (!options.contains(QStringLiteral("demos")) && !installed)
        return fail(QStringLiteral("%1 needs --demos DIR").arg(command));
    if (installed && options.contains(QStringLiteral("base")))
        return fail(QStringLiteral("%1 takes --base or --installation, not both").arg(command));
    folders.demosDir = directoryOption(options.value(QStringLiteral("demos")));
    if (!installed) {
        const QString baseDir = directoryOption(options.value(QStringLiteral("base")));
        if (!baseDir.isEmpty() && !platform::isDirectory(baseDir))
            return fail(Exit::Unreadable, QStringLiteral("cannot read the base directory %1").arg(baseDir));
        folders.pakDirs = QStringList{baseDir};
        folders.gameDemosDir =
            baseDir.isEmpty() ? folders.demosDir : baseDir + QLatin1Char('/') + QLatin1String(game::DemosFolder);
        return Exit::Done;
    }
    // An installed game: the paks of its folders in the engine's search order, and the
    // demos its engine recorded (unless --demos names a folder).
    const QString name = options.value(QStringLiteral("installation"));
    const std::optional<installation::Kind> kind = installation::kindFromName(name);
    if (!kind || *kind == installation::Kind::Folder || *kind == installation::Kind::Portable)
        return fail(QStringLiteral("--installation names ioquake3 or openarena, not %1").arg(name));
    const auto inst = installation::systemInstallation(*kind, installation::Roots::real());
    if (!inst)
        return fail(Exit::Unreadable, QStringLiteral("%1 is not installed").arg(installation::kindName(*kind)));
    folders.pakDirs = inst->pakDirs();
    folders.gameDemosDir = inst->defaultDemosDir();
    if (folders.demosDir.isEmpty()) {
        folders.demosDir = folders.gameDemosDir;
        folders.homeDemos = true;
    }
    return Exit::Done;
}

} // namespace cli
