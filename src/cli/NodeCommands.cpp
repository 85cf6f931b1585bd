// reelcaster-cli sync: what start-up does to the node files.
#include "cli/CliCommand.h"

#include "catalogue/Catalogue.h"
#include "catalogue/CatalogueBuilder.h"
#include "folders/NodeUtil.h"
#include "platform/NativeNames.h"

#include <QFileInfo>

namespace {

bool isReadableDir(const QString& dir)
{
    return platform::isDirectory(dir) && platform::isReadable(dir);
}

// sync --demos DIR [--base DIR] --nodes DIR, or sync --installation ioquake3|openarena
// [--demos DIR] --nodes DIR: builds the catalogue, seeds ROOT.node when it is missing,
// synchronises the node files and prints the number of their lines.
cli::Exit runSync(const QStringList& args)
{
    QHash<QString, QString> options;
    const QStringList known{QStringLiteral("demos"), QStringLiteral("base"), QStringLiteral("nodes"),
                            QStringLiteral("installation")};
    if (const cli::Exit code = cli::parseOptionsOnly(args, known, options); code != cli::Exit::Done)
        return code;
    if (!options.contains(QStringLiteral("nodes")))
        return cli::fail(QStringLiteral("sync needs --nodes DIR"));
    cli::GameFolders folders;
    if (const cli::Exit code = cli::gameFoldersOption(options, QStringLiteral("sync"), folders); code != cli::Exit::Done)
        return code;
    const QString& demosDir = folders.demosDir;
    const QString nodeDir = cli::directoryOption(options.value(QStringLiteral("nodes")));
    if (!isReadableDir(demosDir)) {
        // An installed game's home has no demos folder before its engine's first start:
        // as the catalogue (and the program) does, the pak demos are synced. A demos folder
        // named by --demos must be there: a sync without it would take every demo on disk
        // out of the node files.
        if (!folders.homeDemos || platform::pathExists(demosDir))
            return cli::fail(cli::Exit::Unreadable, QStringLiteral("cannot read the demos directory %1").arg(demosDir));
        cli::warn(QStringLiteral("cannot read the demos directory %1; syncing the demos in paks only").arg(demosDir));
    }
    const QString baseDir = cli::directoryOption(options.value(QStringLiteral("base")));
    if (!baseDir.isEmpty() && !isReadableDir(baseDir))
        return cli::fail(cli::Exit::Unreadable, QStringLiteral("cannot read the base directory %1").arg(baseDir));
    if (!isReadableDir(nodeDir))
        return cli::fail(cli::Exit::Unreadable, QStringLiteral("cannot read the node directory %1").arg(nodeDir));

    Catalogue list;
    BuildCatalogue(list, demosDir, folders.pakDirs);
    try {
        SeedRootNode(list, demosDir, nodeDir);
        SyncNodes(demosDir, folders.pakDirs, nodeDir);
    } catch (const NodeFileError& e) {
        // A node file that cannot be read or written (a directory, a FIFO, no permission).
        return cli::fail(cli::Exit::Unreadable, QString::fromStdString(e.what()));
    }
    cli::out() << NodeEntryTotal << '\n';
    return cli::Exit::Done;
}

} // namespace

REELCASTER_CLI_COMMAND(sync, "sync",
                       "sync --demos DIR [--base DIR] --nodes DIR\n"
                       "  reelcaster-cli sync --installation ioquake3|openarena [--demos DIR] --nodes DIR",
                       runSync)
