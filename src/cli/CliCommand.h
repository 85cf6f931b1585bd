#pragma once
#include <QHash>
#include <QString>
#include <QStringList>
#include <QTextStream>

// One sub-command of reelcaster-cli. A command file defines its commands and registers
// them at file scope:
//   static cli::Exit runHeader(const QStringList& args);   // args after the command word(s)
//   REELCASTER_CLI_COMMAND(header, "header", "header FILE", runHeader)
// A command prints its result on stdout, a one-line message on stderr when it fails, and
// returns its exit code from the one table below.
namespace cli {

// The exit codes of every command: one table, printed by --help (ExitCodeTable) and in
// README.md. A message for a failure of one of the core's readers (a pak walk, an
// extraction) ends with that reader's own code: "(code 7)".
enum class Exit : int {
    Done = 0,
    NothingMatched = 1, // a search that found nothing
    Usage = 2,          // an unknown command or option, an option without its value, a bad value
    Unreadable = 3,     // an input missing or unreadable (a file, folder, pak, member, demo key), or
                        // an output that cannot be written
    Damaged = 4,        // an input damaged: a CRC mismatch, data that cannot be decoded (a member,
                        // picture or demo), a file that is no pak, a demo without server information
    Refused = 5,        // refused to protect something: a declared size beyond what the data can
                        // give, an output target that is not a regular file
};

struct ExitCodeText {
    Exit code;
    const char* meaning;
};
inline constexpr ExitCodeText ExitCodeTable[] = {
    {Exit::Done, "done"},
    {Exit::NothingMatched, "nothing matched (a search that found nothing)"},
    {Exit::Usage, "wrong usage (an unknown command or option, a missing or bad argument)"},
    {Exit::Unreadable, "an input missing or unreadable (file, folder, pak, member, demo key), or the output cannot be written"},
    {Exit::Damaged, "an input damaged (a CRC mismatch, a member, picture or demo that cannot be decoded)"},
    {Exit::Refused, "refused to protect something (a declared size beyond what the data can give, a target that is not a regular file)"},
};

using CommandFn = Exit (*)(const QStringList& args);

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
// One TSV row: each field as tsvField writes it, TAB between them, LF at the end.
QString tsvRow(const QStringList& fields);

// A JSON string literal with its quotes. A byte of a file name that is not UTF-8 is written
// \udcNN: the surrogate-escape form, which gives the name's exact bytes back to a reader
// that decodes names that way (Python's os.fsencode does).
QString jsonString(const QString& text);

// Fails with a one-line message: prints "reelcaster-cli: " + message on stderr and returns
// code (Exit::Usage without one).
Exit fail(Exit code, const QString& message);
Exit fail(const QString& message);
// A warning: the same line on stderr, and the command goes on.
void warn(const QString& message);

// Checks an output file the command is to write before it does any work: Exit::Done when
// nothing is there, a regular file, or a symbolic link to one or to nothing (written
// through); otherwise (a directory, a FIFO, a device, a link to one) the message "refusing
// to write PATH: ..." and Exit::Refused.
Exit checkOutputTarget(const QString& path);

// Reads "--name VALUE" from args, and "--name" alone for the names in `flags` (their value
// is empty); false and a message on stderr when an option is unknown or has no value.
// Options not in `known` or `flags` are refused.
bool parseOptions(const QStringList& args, const QStringList& known, QStringList& positional,
                  QHash<QString, QString>& options, const QStringList& flags = {});
// parseOptions for a command that takes options alone: a positional argument fails with
// "unexpected argument X". Exit::Done when the options were read.
Exit parseOptionsOnly(const QStringList& args, const QStringList& known, QHash<QString, QString>& options,
                      const QStringList& flags = {});

// A directory given on the command line, without trailing separators.
QString directoryOption(QString dir);

// The folders a command works on, as the program has them.
struct GameFolders {
    QString demosDir;     // the demos folder walked
    QStringList pakDirs;  // the folders whose paks are read, in the engine's search order
    QString gameDemosDir; // where the engine looks for the demos it plays (play links go there)
    bool homeDemos = false; // the demos folder is the installed game's home one (no --demos)
};

// The options naming the folders: "--demos DIR [--base DIR]", or "--installation
// ioquake3|openarena [--demos DIR]" for a game installed on this system (its pak folders in
// the engine's search order, its home's demos folder unless --demos names another, the
// home's demos folder as the game's). Without --base the demos folder is the game's.
// Exit::Done, or a message on stderr and Exit::Usage when --demos is missing without
// --installation ("<command> needs --demos DIR"), both --base and --installation are given
// or the installation is not a system one; Exit::Unreadable when the base folder is no
// directory or the installation is not installed. The folders are as given (a relative path
// stays relative).
Exit gameFoldersOption(const QHash<QString, QString>& options, const QString& command, GameFolders& folders);

// The folder of the program (reelcaster): the command line's own folder when the program
// lies there (as installed), else the folder above it (the build keeps the command line in
// a folder below the program's). The program's description folder, and so its collection
// index, is where filePlacesFor puts it for that folder (AppPaths::indexFileOf).
QString programDir();

} // namespace cli

#define REELCASTER_CLI_COMMAND(id, words, usage, fn) \
    static const bool cliRegistered_##id = ::cli::registerCommand(::cli::Command{words, usage, fn});
