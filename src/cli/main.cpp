#include "cli/CliCommand.h"
#include "platform/DirectoryListing.h"
#include "platform/NativeNames.h"
#include "platform/ShellLink.h"

#include <QCoreApplication>
#include <QHash>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace cli {
namespace {
std::vector<Command>& commands()
{
    static std::vector<Command> all;
    return all;
}
} // namespace

bool registerCommand(const Command& command)
{
    commands().push_back(command);
    return true;
}

QTextStream& out()
{
    static QTextStream stream(stdout);
    stream.setEncoding(QStringConverter::Utf8);
    return stream;
}

QTextStream& err()
{
    static QTextStream stream(stderr);
    stream.setEncoding(QStringConverter::Utf8);
    return stream;
}

void warn(const QString& message)
{
    out().flush();
    // A name byte that is not UTF-8 shows as the character it stands for.
    err() << "reelcaster-cli: " << platform::displayName(message) << '\n';
    err().flush();
}

Exit fail(Exit code, const QString& message)
{
    warn(message);
    return code;
}

Exit fail(const QString& message)
{
    return fail(Exit::Usage, message);
}

Exit checkOutputTarget(const QString& path)
{
    const QString what = [&path]() -> QString {
        switch (platform::entryKind(path)) {
        case platform::EntryKind::Missing:
        case platform::EntryKind::RegularFile:
            return QString();
        case platform::EntryKind::Directory:
            return QStringLiteral("it is a directory");
        case platform::EntryKind::SymbolicLink:
            // Written through when it names a regular file or nothing.
            if (platform::isRegularFile(path) || platform::canonicalPath(path).isEmpty())
                return QString();
            return QStringLiteral("it is a link to something that is not a regular file");
        case platform::EntryKind::Other:
            break;
        }
        return QStringLiteral("it is not a regular file");
    }();
    if (what.isEmpty())
        return Exit::Done;
    return fail(Exit::Refused, QStringLiteral("refusing to write %1: %2").arg(path, what));
}

bool parseOptions(const QStringList& args, const QStringList& known, QStringList& positional,
                  QHash<QString, QString>& options, const QStringList& flags)
{
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (!a.startsWith(QLatin1String("--"))) {
            positional << a;
            continue;
        }
        const QString name = a.mid(2);
        if (flags.contains(name)) {
            options.insert(name, QString());
            continue;
        }
        if (!known.contains(name)) {
            fail(QStringLiteral("unknown option %1").arg(a));
            return false;
        }
        if (i + 1 >= args.size()) {
            fail(QStringLiteral("option %1 needs a value").arg(a));
            return false;
        }
        options.insert(name, args[++i]);
    }
    return true;
}

Exit parseOptionsOnly(const QStringList& args, const QStringList& known, QHash<QString, QString>& options,
                      const QStringList& flags)
{
    QStringList positional;
    if (!parseOptions(args, known, positional, options, flags))
        return Exit::Usage;
    if (!positional.isEmpty())
        return fail(QStringLiteral("unexpected argument %1").arg(positional.first()));
    return Exit::Done;
}

QString directoryOption(QString dir)
{
    while (dir.size() > 1 && dir.endsWith(QLatin1Char('/')))
        dir.chop(1);
    return dir;
}

} // namespace cli

namespace {

// The words of a command ("pak list" -> pak, list).
QStringList wordsOf(const cli::Command& c)
{
    return QString::fromLatin1(c.words).split(QLatin1Char(' '));
}

// The usage lines of the commands whose words start with `words` (all for none).
void printUsages(QTextStream& to, const QStringList& words)
{
    for (const cli::Command& c : cli::commands())
        if (wordsOf(c).mid(0, words.size()) == words)
            to << "  reelcaster-cli " << c.usage << '\n';
}

void printUsage(QTextStream& to)
{
    to << "usage: reelcaster-cli COMMAND ...\n";
    printUsages(to, {});
    to << "  reelcaster-cli help [COMMAND]       # also --help, -h; or COMMAND --help\n"
          "exit codes:\n";
    for (const cli::ExitCodeText& e : cli::ExitCodeTable)
        to << "  " << static_cast<int>(e.code) << "  " << e.meaning << '\n';
    to.flush();
}

// The command named by the first words of args (the longest match), or null.
const cli::Command* commandOf(const QStringList& args, qsizetype& wordCount)
{
    const cli::Command* best = nullptr;
    wordCount = 0;
    for (const cli::Command& c : cli::commands()) {
        const QStringList words = wordsOf(c);
        if (words.size() > args.size() || words.size() <= wordCount)
            continue;
        if (args.mid(0, words.size()) == words) {
            best = &c;
            wordCount = words.size();
        }
    }
    return best;
}

// Whether args ask for help: "--help" where an option name stands (every option takes a
// value, so "--out --help" names a file).
bool asksForHelp(const QStringList& args)
{
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--help"))
            return true;
        if (args[i].startsWith(QLatin1String("--")))
            ++i;
    }
    return false;
}

// Prints the usage of the command named by words on stdout (Exit::Done), or says that no
// command has that name (Exit::Usage): a first word that starts commands ("pak") lists them.
cli::Exit helpFor(const QStringList& words)
{
    QString text;
    QTextStream lines(&text);
    printUsages(lines, words);
    lines.flush();
    if (words.isEmpty() || text.isEmpty())
        return cli::Exit::Usage;
    cli::out() << "usage:\n" << text;
    return cli::Exit::Done;
}

cli::Exit unknownCommand(const QStringList& args)
{
    // The words that start a command ("pak"), then the first one that does not fit.
    qsizetype known = 0;
    for (const cli::Command& c : cli::commands()) {
        const QStringList words = wordsOf(c);
        qsizetype n = 0;
        while (n < words.size() && n < args.size() && words[n] == args[n])
            ++n;
        known = std::max(known, n);
    }
    if (known > 0 && known < args.size() && !args[known].startsWith(QLatin1String("-")))
        return cli::fail(QStringLiteral("unknown command %1 (reelcaster-cli %2 --help lists them)")
                             .arg(args.mid(0, known + 1).join(QLatin1Char(' ')), args.mid(0, known).join(QLatin1Char(' '))));
    if (known > 0)
        return cli::fail(QStringLiteral("%1 needs a command word (reelcaster-cli %1 --help lists them)")
                             .arg(args.mid(0, known).join(QLatin1Char(' '))));
    return cli::fail(QStringLiteral("unknown command %1 (reelcaster-cli --help lists the commands)").arg(args.first()));
}

cli::Exit run(const QStringList& args)
{
    if (args.isEmpty()) {
        printUsage(cli::err());
        return cli::Exit::Usage;
    }
    const QString& first = args.first();
    if (first == QLatin1String("--help") || first == QLatin1String("-h") || first == QLatin1String("help")) {
        if (args.size() == 1) {
            printUsage(cli::out());
            return cli::Exit::Done;
        }
        if (helpFor(args.mid(1)) == cli::Exit::Done)
            return cli::Exit::Done;
        return unknownCommand(args.mid(1));
    }
    qsizetype wordCount = 0;
    const cli::Command* command = commandOf(args, wordCount);
    if (asksForHelp(args.mid(wordCount)) && helpFor(args.mid(0, wordCount)) == cli::Exit::Done)
        return cli::Exit::Done;
    if (!command) {
        // "pak --help": the usages of the commands that start with pak.
        const qsizetype option = args.indexOf(QStringLiteral("--help"));
        if (option > 0 && helpFor(args.mid(0, option)) == cli::Exit::Done)
            return cli::Exit::Done;
        return unknownCommand(args);
    }
    return command->run(args.mid(wordCount));
}

} // namespace

int main(int argc, char** argv)
{
    platform::settleTimeZone();
    QCoreApplication app(argc, argv);
    // Paths keep their exact bytes (a name that is not UTF-8 too).
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << platform::decodeName(QByteArrayView(argv[i], qsizetype(std::strlen(argv[i]))));
    const cli::Exit code = run(args);
    cli::out().flush();
    cli::err().flush();
    return static_cast<int>(code);
}
