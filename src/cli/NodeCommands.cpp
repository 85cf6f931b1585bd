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
int runSync(const QStringList& args)
{
    QStringList positional;
    QHash<QString, QString> options;
    if (!cli::parseOptions(args,
                           {QStringLiteral("demos"), QStringLiteral("base"), QStringLiteral("nodes"),
                            QStringLiteral("installation")},
                           positional, options))
        return 2;
    if (!positional.isEmpty())
        return cli::fail(QStringLiteral("unexpected argument %1").arg(positional.first()));
    if (!options.contains(QStringLiteral("nodes")))
        return cli::fail(QStringLiteral("sync needs --nodes DIR"));
    cli::GameFolders folders;
    if (!cli::gameFoldersOption(options, QStringLiteral("sync"), folders))
        return 2;
    const QString& demosDir = folders.demosDir;
    const QString nodeDir = cli::directoryOption(options.value(QStringLiteral("nodes")));
    if (!isReadableDir(demosDir))
        return cli::fail(QStringLiteral("cannot read the demos directory %1").arg(demosDir));
    const QString baseDir = cli::directoryOption(options.value(QStringLiteral("base")));
    if (!baseDir.isEmpty() && !isReadableDir(baseDir))
        return cli::fail(QStringLiteral("cannot read the base directory %1").arg(baseDir));
    if (!isReadableDir(nodeDir))
        return cli::fail(QStringLiteral("cannot read the node directory %1").arg(nodeDir));

    Catalogue list;
    BuildCatalogue(list, demosDir, folders.pakDirs);
    try {
        SeedRootNode(list, demosDir, nodeDir);
        SyncNodes(demosDir, folders.pakDirs, nodeDir);
    } catch (const NodeFileError& e) {
        return cli::fail(QString::fromStdString(e.what()));
    }
    cli::out() << NodeEntryTotal << '\n';
    return 0;
}

} // namespace

REELCASTER_CLI_COMMAND(sync, "sync",
                       "sync --demos DIR [--base DIR] --nodes DIR\n"
                       "  reelcaster-cli sync --installation ioquake3|openarena [--demos DIR] --nodes DIR",
                       runSync)
