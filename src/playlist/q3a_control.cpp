/*
 * Detects a running game, passes console lines to it and starts it. Detecting and sending walk the
 * same PipeFolders list in the same order and turn to window titles when no pipe serves. Each
 * StartGame form adds GameArguments, which gives the game the pipe name that the other functions
 * look for, so both sides must keep using PipeName.
 */
#include "playlist/q3a_control.h"

#include "playlist/GameLog.h"

#include "game/GameInterface.h"
#include "platform/CommandPipe.h"
#include "platform/GamePrograms.h"
#include "platform/GameWindows.h"

#include <QDir>
#include <QProcess>

namespace q3a_control {

namespace {

// One list for the whole process, created on first use, so it does not depend on the order in
// which static objects are built.
QStringList& setFolders()
{
    static QStringList folders;
    return folders;
}

QList<platform::WindowId> classicWindows(const char* title)
{
    return platform::findTopLevelWindows(QString(), QString::fromUtf8(title));
}

} // namespace

void SetPipeFolders(const QStringList& folders)
{
    setFolders() = folders;
}

QStringList PipeFolders()
{
    // Works on a copy, so the defaults are not added to the stored list. A default that was also
    // set explicitly keeps its earlier place and is searched once.
    QStringList folders = setFolders();
    for (const char* below : game::DefaultHomeGameFolders)
        if (const QString dflt = QDir::homePath() + QLatin1Char('/') + QLatin1String(below); !folders.contains(dflt))
            folders << dflt;
    // An empty folder would otherwise become a pipe path directly below the root directory.
    folders.removeAll(QString());
    return folders;
}

bool IsGameRunning()
{
    for (const QString& folder : PipeFolders())
        if (platform::pipeHasReader(folder + QLatin1Char('/') + QLatin1String(PipeName)))
            return true;
    return !platform::findTopLevelWindows(QLatin1String(game::EngineWindowClass), QLatin1String(game::EngineWindowTitle)).isEmpty()
        || !classicWindows(game::MainWindowTitle).isEmpty();
}

Sent SendToGameConsole(const QString& text)
{
    // The limit counts UTF-8 bytes, not characters: an "é" uses two of them.
    if (text.toUtf8().size() > MaxCommandBytes)
        return Sent::TooLong;
    // A pipe that does not take the line is passed over and the next folder is tried; the first
    // success ends the search, so the line is not sent twice.
    for (const QString& folder : PipeFolders())
        if (platform::writePipeLine(folder + QLatin1Char('/') + QLatin1String(PipeName), text) == platform::PipeWrite::Written)
            return Sent::Pipe;
    // Only the classic game is driven by keys. An engine window without a usable pipe makes
    // IsGameRunning true, yet ends here as Nothing.
    if (classicWindows(game::MainWindowTitle).isEmpty())
        return Sent::Nothing;
    const QList<platform::WindowId> consoles = classicWindows(game::ConsoleWindowTitle);
    if (consoles.isEmpty())
        return Sent::Nothing;
    return platform::sendKeysToDescendants(consoles.first(), text) ? Sent::Console : Sent::Nothing;
}

QString TooLongText(const QString& text)
{
    return QStringLiteral("Not sent: the command has %1 bytes, the game takes at most %2 in one piece.")
        .arg(text.toUtf8().size())
        .arg(MaxCommandBytes);
}

QStringList GameArguments(const QString& scriptFile)
{
    return {QStringLiteral("+set"), QString::fromLatin1(game::PipeFileVariable), QString::fromLatin1(PipeName),
            QString::fromLatin1(game::ExecArgument), scriptFile};
}

bool StartGame(const QString& gameDir, const QString& scriptFile, qint64* pid)
{
    const QString program = platform::gameProgramIn(gameDir);
    if (program.isEmpty())
        return false;
    return QProcess::startDetached(program, GameArguments(scriptFile), gameDir, pid);
}

bool StartGame(const QString& program, const QStringList& arguments, const QString& workingDir,
               const QString& scriptFile, qint64* pid)
{
    if (program.isEmpty())
        return false;
    // The installation's own arguments stay in front, with the pipe setting and the script after
    // them.
    return QProcess::startDetached(program, arguments + GameArguments(scriptFile), workingDir, pid);
}

bool StartGame(const QString& program, const QStringList& arguments, const QString& workingDir,
               const QString& scriptFile, const QString& logFile, qint64* pid)
{
    if (program.isEmpty())
        return false;
    // A shell waits for the game and appends its exit status to the log, so the status is
    // known even though the game is detached (and outlives the program).
    QProcess game;
    game.setProgram(QStringLiteral("/bin/sh"));
    // After "-c" and the script text, the shell takes the next argument as $0 and the rest as
    // "$@". The program and its arguments therefore stay separate words, and blanks in a path need
    // no quoting.
    game.setArguments(QStringList{QStringLiteral("-c"), QString::fromLatin1(gamelog::ExitScript), program} + arguments +
                      GameArguments(scriptFile));
    game.setWorkingDirectory(workingDir);
    game.setStandardInputFile(QProcess::nullDevice());
    // Both streams append to one file, so neither overwrites the other or what the log already
    // holds.
    game.setStandardOutputFile(logFile, QIODevice::Append);
    game.setStandardErrorFile(logFile, QIODevice::Append);
    // The id and the result belong to the shell: true means that the shell started.
    return game.startDetached(pid);
}

} // namespace q3a_control
