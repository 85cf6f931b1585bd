#pragma once
#include <QString>
#include <QStringList>

// The started game's output: the engine writes its messages (and its reason for stopping)
// to stdout and stderr; Play sends both into one log file in the program's data folder, so
// that a game that stops at once can be explained and the whole output read later.
namespace gamelog {

// The log's name in the program's data folder, and the older log's.
inline constexpr const char* FileName = "game.log";
inline constexpr const char* OlderSuffix = ".1";
// A log longer than this at a game's start becomes the older log (replacing the one there),
// and the new run starts an empty log: at most about twice this is kept.
inline constexpr qint64 KeptBytes = 256 * 1024;
// A game that ends within this many seconds of its start is reported with its last error line.
inline constexpr int EarlyEndSeconds = 10;

// The shell script the game runs under (sh -c SCRIPT PROGRAM ARGUMENTS...): it runs the
// game and appends "==== exit status N" to the log when the game ends.
inline constexpr const char* ExitScript = "\"$0\" \"$@\"; echo \"==== exit status $?\"";

// The exit status the log records for the run whose output starts at offset; -1 while the
// game runs (or when the shell was killed before it could write it).
int exitStatus(const QString& logFile, qint64 offset);

// Makes the log ready for a run of program with arguments: an over-long log becomes the
// older log, then a line naming the run is appended. The size of the log before that line
// (where this run's output is looked for); -1 when the log cannot be written.
qint64 beginRun(const QString& logFile, const QString& program, const QStringList& arguments);

// The line of the output written from offset on that says why the game stopped: the last
// one naming an error ("ERROR: ...", "... is missing", "... failed", "couldn't ..."),
// else the last line; colour codes and our own "==== " lines taken out. Empty when there is no output.
QString lastErrorLine(const QString& logFile, qint64 offset);

} // namespace gamelog
