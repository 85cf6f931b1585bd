// reelcaster-cli index: brings the collection index up to date, and the index options the
// catalogue shares (--index FILE, --no-index).
#include "cli/CliCommand.h"
#include "cli/IndexOption.h"

#include "catalogue/Catalogue.h"
#include "game/AppPaths.h"
#include "index/FullReads.h"
#include "index/IndexedCatalogue.h"
#include "platform/NativeNames.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>


namespace cli {

QString programDir()
{
    return programDirOf(QCoreApplication::applicationDirPath());
}

std::unique_ptr<demoindex::CollectionIndex> indexOption(const QHash<QString, QString>& options, bool makeOwn,
                                                        QString& message)
{
    message.clear();
    if (options.contains(QStringLiteral("no-index")))
        return nullptr;
    QString path = options.value(QStringLiteral("index"));
    if (path.isEmpty()) {
        const QString dir = programDir();
        path = AppPaths::indexFileOf(dir);
        if (!platform::pathExists(path)) {
            if (!makeOwn)
                return nullptr; // the program has no index yet: nothing to take rows from
            // The program makes its description folder at start; so does the index command.
            QDir().mkpath(AppPaths::descriptionDirOf(dir));
        }
    }
    // An index of an earlier version is brought up to date first: each step is said on stderr.
    QElapsedTimer clock;
    clock.start();
    return demoindex::CollectionIndex::open(path, message, [&clock](const demoindex::SchemaUpdate& update) {
        cli::err() << demoindex::schemaUpdateText(update, clock.elapsed()) << "...\n";
        cli::err().flush();
    });
}

} // namespace cli

namespace {

// index --demos DIR [--base DIR] [--index FILE]
// index --installation ioquake3|openarena [--demos DIR] [--index FILE]
cli::Exit runIndex(const QStringList& args)
{
    QHash<QString, QString> options;
    const QStringList known{QStringLiteral("demos"), QStringLiteral("base"), QStringLiteral("installation"),
                            QStringLiteral("index")};
    if (const cli::Exit code = cli::parseOptionsOnly(args, known, options); code != cli::Exit::Done)
        return code;
    cli::GameFolders folders;
    if (const cli::Exit code = cli::gameFoldersOption(options, QStringLiteral("index"), folders); code != cli::Exit::Done)
        return code;
    QString message;
    const std::unique_ptr<demoindex::CollectionIndex> index = cli::indexOption(options, true, message);
    if (!message.isEmpty()) {
        // A temporary index would keep nothing of the work: refused rather than done for nothing.
        if (index->isTemporary())
            return cli::fail(cli::Exit::Refused, message);
        cli::warn(message);
    }
    if (!platform::isDirectory(folders.demosDir) || !platform::isReadable(folders.demosDir))
        cli::warn(QStringLiteral("cannot read the demos directory %1; indexing the demos in paks only").arg(folders.demosDir));
    QTextStream& err = cli::err();

    QElapsedTimer clock;
    clock.start();
    Catalogue list;
    demoindex::BuildCounts built;
    QString failure;
    demoindex::BuildIndexedCatalogue(list, folders.demosDir, folders.pakDirs, *index, demoindex::Trust::Verify, &built,
                                     &failure);
    if (!failure.isEmpty())
        return cli::fail(cli::Exit::Damaged, QStringLiteral("the collection index %1 failed: %2").arg(index->path(), failure));

    // Progress: a line after the first read and then at most one a second.
    qint64 shown = -1000;
    demoindex::FullReadCounts read;
    try {
        read = demoindex::ReadPendingDemos(*index, folders.demosDir, folders.pakDirs,
                                           [&](std::int64_t done, std::int64_t total) {
                                               if (clock.elapsed() - shown >= 1000) {
                                                   shown = clock.elapsed();
                                                   err << "Indexing " << done << " of " << total << " demos\n";
                                                   err.flush();
                                               }
                                               return true;
                                           });
    } catch (const sqlite::Error& e) {
        return cli::fail(cli::Exit::Damaged,
                         QStringLiteral("the collection index %1 failed: %2").arg(index->path(), QString::fromUtf8(e.what())));
    }
    cli::out() << list.size() << " demos: " << built.known << " unchanged, " << built.read << " read, "
               << built.removed << " removed; read whole: " << read.read << " complete, " << read.partial
               << " partial, " << read.unreadable << " unreadable, " << read.changed << " changed meanwhile; "
               << QString::number(double(clock.elapsed()) / 1000.0, 'f', 3) << " s\n";
    return cli::Exit::Done;
}

} // namespace

REELCASTER_CLI_COMMAND(index, "index",
                       "index --demos DIR [--base DIR] [--index FILE]\n"
                       "  reelcaster-cli index --installation ioquake3|openarena [--demos DIR] [--index FILE]",
                       runIndex)
