// reelcaster-cli playlist: the game script for chosen catalogue rows.
#include "cli/CliCommand.h"

#include "catalogue/Catalogue.h"
#include "catalogue/CatalogueBuilder.h"
#include "playlist/PlayListScript.h"
#include "platform/NativeNames.h"
#include "platform/ShellLink.h"

#include <QFileInfo>
#include <QHash>

namespace {

// The exit status of a play link that cannot be had.
cli::Exit exitStatusOf(playlinks::LinkProblem problem)
{
    switch (problem) {
    case playlinks::LinkProblem::Refused: return cli::Exit::Refused;     // not the program's own
    case playlinks::LinkProblem::Damaged: return cli::Exit::Damaged;     // a member that cannot be extracted
    case playlinks::LinkProblem::Failed: break;
    }
    return cli::Exit::Unreadable; // a folder or file the system would not let us make or read
}

// A 0|1 option; false when the value is neither.
bool flagOption(const QHash<QString, QString>& options, const QString& name, bool& value)
{
    if (!options.contains(name))
        return true;
    const QString text = options.value(name);
    if (text != QLatin1String("0") && text != QLatin1String("1"))
        return false;
    value = text == QLatin1String("1");
    return true;
}

// playlist --demos DIR [--base DIR] [--loop 0|1] [--timedemo 0|1] --out FILE KEY...
// playlist --installation ioquake3|openarena [--demos DIR] ... --out FILE KEY...
cli::Exit runPlaylist(const QStringList& args)
{
    QStringList keys;
    QHash<QString, QString> options;
    if (!cli::parseOptions(args,
                           {QStringLiteral("demos"), QStringLiteral("base"), QStringLiteral("installation"),
                            QStringLiteral("loop"), QStringLiteral("timedemo"), QStringLiteral("out")},
                           keys, options))
        return cli::Exit::Usage;
    cli::GameFolders folders;
    if (const cli::Exit code = cli::gameFoldersOption(options, QStringLiteral("playlist"), folders); code != cli::Exit::Done)
        return code;
    if (!options.contains(QStringLiteral("out")))
        return cli::fail(QStringLiteral("playlist needs --out FILE"));
    if (keys.isEmpty())
        return cli::fail(QStringLiteral("playlist needs at least one demo key"));
    ScriptOptions playOptions;
    if (!flagOption(options, QStringLiteral("loop"), playOptions.LoopDemos))
        return cli::fail(QStringLiteral("--loop takes 0 or 1"));
    if (!flagOption(options, QStringLiteral("timedemo"), playOptions.TimeDemos))
        return cli::fail(QStringLiteral("--timedemo takes 0 or 1"));
    const QString out = options.value(QStringLiteral("out"));
    // Before any link is made.
    if (const cli::Exit code = cli::checkOutputTarget(out); code != cli::Exit::Done)
        return code;

    // As Play does, an installed game's home gets the demos folder its engine makes only
    // at its first start.
    if (options.contains(QStringLiteral("installation")) &&
        platform::entryKind(folders.gameDemosDir) == platform::EntryKind::Missing)
        platform::makeDirectories(folders.gameDemosDir);
    if (!platform::isDirectory(folders.demosDir) || !platform::isReadable(folders.demosDir))
        return cli::fail(cli::Exit::Unreadable, QStringLiteral("cannot read the demos directory %1").arg(folders.demosDir));

    // Absolute paths: play links point at the demos from below the game's demos folder.
    const QString demos = QFileInfo(folders.demosDir).absoluteFilePath();
    const QString gameDemosDir = QFileInfo(folders.gameDemosDir).absoluteFilePath();
    QStringList pakDirs;
    for (const QString& dir : folders.pakDirs)
        pakDirs << (dir.isEmpty() ? dir : QFileInfo(dir).absoluteFilePath());

    Catalogue list;
    BuildCatalogue(list, demos, pakDirs);
    QHash<QString, int> rowOfKey;
    for (int i = list.size() - 1; i >= 0; --i)
        rowOfKey.insert(KeyOfRow(list.at(i), demos), i);
    std::vector<DemoEntry> playList;
    for (const QString& key : keys) {
        const auto row = rowOfKey.constFind(key);
        if (row == rowOfKey.cend())
            return cli::fail(cli::Exit::Unreadable, QStringLiteral("no demo with the key %1").arg(key));
        playList.push_back(list.at(*row));
    }

    PlayListWritten written;
    try {
        written = WritePlayList(out, playList, playOptions, gameDemosDir);
    } catch (const PlayListWriteError& e) {
        return cli::fail(e.refused ? cli::Exit::Refused : cli::Exit::Unreadable,
                         QStringLiteral("cannot write %1: %2").arg(out, QString::fromStdString(e.what())));
    }
    // A demo whose play link cannot be had is left out of the script: one line for each, and
    // the exit status of the first.
    for (const LeftOutEntry& left : written.leftOut)
        cli::warn(QStringLiteral("left out %1: %2").arg(keys[qsizetype(left.entry)], left.why.reason));
    if (!written.written)
        cli::warn(QStringLiteral("nothing written to %1: no demo of the list can be played").arg(out));
    if (!written.leftOut.empty())
        return exitStatusOf(written.leftOut.front().why.problem);
    return cli::Exit::Done;
}

} // namespace

REELCASTER_CLI_COMMAND(playlist, "playlist",
                       "playlist --demos DIR [--base DIR] [--loop 0|1] [--timedemo 0|1] --out FILE KEY...\n"
                       "  reelcaster-cli playlist --installation ioquake3|openarena [--demos DIR] [--loop 0|1] [--timedemo 0|1] --out FILE KEY...",
                       runPlaylist)
