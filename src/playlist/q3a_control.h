#pragma once
#include <QString>
#include <QStringList>

#include "game/GameInterface.h"
#include "platform/CommandPipe.h"

// The link to the running game: is it running, and typing a command line into its console.
namespace q3a_control {

// The name of the command pipe the game makes when the program starts it.
inline constexpr const char* PipeName = game::PipeName;

// Folders searched for the command pipe: the ones set here (the main window sets {HomeGameDir})
// followed by the engines' default home game folders ($HOME/.q3a/baseq3,
// $HOME/.openarena/baseoa).
void SetPipeFolders(const QStringList& folders);
// Every folder searched, in order.
QStringList PipeFolders();

// A game window of either kind exists (the engine's "ioquake3" window, or the classic
// "Quake 3: Arena" window), or a command pipe has a reader.
bool IsGameRunning();

// The longest command line the link sends, in UTF-8 bytes: what a pipe takes in one piece
// less the line feed. The console and the game's pipe run a line only whole; a longer one
// would reach the game in parts, the rest glued onto the next command.
inline constexpr qsizetype MaxCommandBytes = platform::PipeLineBytes - 1;

enum class Sent { Pipe, Console, Nothing, TooLong };
// Channels in order: the command pipe (the first with a reader that has room for the whole
// line); else the two windows of the classic game (main window + console window: keys to
// every descendant of the console, then Return); else nothing. A text longer than
// MaxCommandBytes goes nowhere (TooLong).
Sent SendToGameConsole(const QString& text);

// The remote console's log line for a command that was TooLong.
QString TooLongText(const QString& text);

// The arguments Play starts the game with: "+set" "com_pipefile" "reelcaster.pipe" "+exec" script.
QStringList GameArguments(const QString& scriptFile);

// Starts the game program of gameDir (platform::gameProgramIn) detached, in gameDir, with
// GameArguments(scriptFile). False when there is none or it cannot start. pid, when given,
// receives the started process's id.
bool StartGame(const QString& gameDir, const QString& scriptFile, qint64* pid = nullptr);

// Starts program detached in workingDir with arguments (an installation's own, such as
// "+set fs_basepath DIR") followed by GameArguments(scriptFile). False when program is empty
// or cannot start.
bool StartGame(const QString& program, const QStringList& arguments, const QString& workingDir,
               const QString& scriptFile, qint64* pid = nullptr);
// The same with the game's stdout and stderr appended to logFile (gamelog::beginRun first).
bool StartGame(const QString& program, const QStringList& arguments, const QString& workingDir,
               const QString& scriptFile, const QString& logFile, qint64* pid);

// The windows the link recognises: the engine's one window (game::EngineWindowClass and
// title), and the classic game's main window and console window, found by title alone (under
// Wine the X11 class is the program's own, the game's window classes are not visible).

} // namespace q3a_control
