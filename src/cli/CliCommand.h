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

QTextStream& out(); // stdout, 8-bit text
QTextStream& err(); // stderr

// Fails with a one-line message: prints "reelcaster-cli: " + message on stderr, returns 2.
int fail(const QString& message);

// Reads "--name VALUE" from args; false and a message on stderr when an option is unknown
// or has no value. Options not in `known` are refused.
bool parseOptions(const QStringList& args, const QStringList& known, QStringList& positional,
                  QHash<QString, QString>& options);

// A directory given on the command line, without trailing separators.
QString directoryOption(QString dir);

} // namespace cli

#define REELCASTER_CLI_COMMAND(id, words, usage, fn) \
    static const bool cliRegistered_##id = ::cli::registerCommand(::cli::Command{words, usage, fn});
