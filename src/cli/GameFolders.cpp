// The folders of a game the commands work on: --demos, --base or --installation.
#include "cli/CliCommand.h"

#include "game/GameInstallation.h"
#include "game/GameInterface.h"
#include "platform/NativeNames.h"

namespace cli {

bool gameFoldersOption(const QHash<QString, QString>& options, const QString& command, GameFolders& folders)
{
    const bool installed = options.contains(QStringLiteral("installation"));
    if (!options.contains(QStringLiteral("demos")) && !installed) {
        fail(QStringLiteral("%1 needs --demos DIR").arg(command));
        return false;
    }
    if (installed && options.contains(QStringLiteral("base"))) {
        fail(QStringLiteral("%1 takes --base or --installation, not both").arg(command));
        return false;
    }
    folders.demosDir = directoryOption(options.value(QStringLiteral("demos")));
    if (!installed) {
        const QString baseDir = directoryOption(options.value(QStringLiteral("base")));
        if (!baseDir.isEmpty() && !platform::isDirectory(baseDir)) {
            fail(QStringLiteral("cannot read the base directory %1").arg(baseDir));
            return false;
        }
        folders.pakDirs = QStringList{baseDir};
        folders.gameDemosDir =
            baseDir.isEmpty() ? folders.demosDir : baseDir + QLatin1Char('/') + QLatin1String(game::DemosFolder);
        return true;
    }
    // An installed game: the paks of its folders in the engine's search order, and the
    // demos its engine recorded (unless --demos names a folder).
    const QString name = options.value(QStringLiteral("installation"));
    const std::optional<installation::Kind> kind = installation::kindFromName(name);
    if (!kind || *kind == installation::Kind::Folder || *kind == installation::Kind::Portable) {
        fail(QStringLiteral("--installation names ioquake3 or openarena, not %1").arg(name));
        return false;
    }
    const auto inst = installation::systemInstallation(*kind, installation::Roots::real());
    if (!inst) {
        fail(QStringLiteral("%1 is not installed").arg(installation::kindName(*kind)));
        return false;
    }
    folders.pakDirs = inst->pakDirs();
    folders.gameDemosDir = inst->defaultDemosDir();
    if (folders.demosDir.isEmpty())
        folders.demosDir = folders.gameDemosDir;
    return true;
}

} // namespace cli
