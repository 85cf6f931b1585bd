#pragma once
#include <QHash>
#include <QStringList>
#include <QTextStream>

// One sub-command of reelcaster-cli. A command file defines its commands and registers
// them at file scope:
//   static int runHeader(const QStringList& args);   // args after the command word(s)
//   REELCASTER_CLI_COMMAND(header, "header", "header FILE", runHeader)
// A command prints its result on stdout, a one-line message on stderr when it fails, and
// returns the exit code.
namespace cli {

using CommandFn = int (*)(const QStringList& args);

struct Command {
    const char* words; // "catalogue", "pak list": the words that select the command
    const char* usage;
    CommandFn run;
};

bool registerCommand(const Command& command);

QTextStream& out(); // stdout, UTF-8
QTextStream& err(); // stderr, UTF-8

// How a listing is written: TSV (the default) or one JSON document ("--format json").
enum class Format { Tsv, Json };
// Reads the option "format" ("tsv" or "json"; tsv when absent); false and a message on
// stderr for any other value.
bool formatOption(const QHash<QString, QString>& options, Format& format);

// One field of TSV output, in the linear-TSV convention: '\' TAB LF CR written as \\ \t
// \n \r, so a field never breaks its row. A byte of a file name that is not UTF-8 (kept
// as an escape by platform/NativeNames.h) is written \xNN, unambiguous because a real
// backslash is doubled. Demo and pak bytes are Latin-1 characters and come out as UTF-8.
QString tsvField(const QString& text);

// A JSON string literal with its quotes. A byte of a file name that is not UTF-8 is written
// \udcNN: the surrogate-escape form, which gives the name's exact bytes back to a reader
// that decodes names that way (Python's os.fsencode does).
QString jsonString(const QString& text);

// Fails with a one-line message: prints "reelcaster-cli: " + message on stderr, returns 2.
int fail(const QString& message);

// Reads "--name VALUE" from args; false and a message on stderr when an option is unknown
// or has no value. Options not in `known` are refused.
bool parseOptions(const QStringList& args, const QStringList& known, QStringList& positional,
                  QHash<QString, QString>& options);

// A directory given on the command line, without trailing separators.
QString directoryOption(QString dir);

// The folders a command works on, as the program has them.
struct GameFolders {
    QString demosDir;     // the demos folder walked
    QStringList pakDirs;  // the folders whose paks are read, in the engine's search order
    QString gameDemosDir; // where the engine looks for the demos it plays (play links go there)
};

// The options naming the folders: "--demos DIR [--base DIR]", or "--installation
// ioquake3|openarena [--demos DIR]" for a game installed on this system (its pak folders in
// the engine's search order, its home's demos folder unless --demos names another, the
// home's demos folder as the game's). Without --base the demos folder is the game's. False
// and a message on stderr when --demos is missing without --installation ("<command> needs
// --demos DIR"), both --base and --installation are given, the base folder is no directory,
// or the installation is not a system one or not installed. The folders are as given (a
// relative path stays relative).
bool gameFoldersOption(const QHash<QString, QString>& options, const QString& command, GameFolders& folders);

} // namespace cli

#define REELCASTER_CLI_COMMAND(id, words, usage, fn) \
    static const bool cliRegistered_##id = ::cli::registerCommand(::cli::Command{words, usage, fn});
