#include "cli/CliCommand.h"
#include "platform/DirectoryListing.h"
#include "platform/NativeNames.h"

#include <QCoreApplication>
#include <QHash>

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

int fail(const QString& message)
{
    out().flush();
    // A name byte that is not UTF-8 shows as the character it stands for.
    err() << "reelcaster-cli: " << platform::displayName(message) << '\n';
    err().flush();
    return 2;
}

bool parseOptions(const QStringList& args, const QStringList& known, QStringList& positional,
                  QHash<QString, QString>& options)
{
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (!a.startsWith(QLatin1String("--"))) {
            positional << a;
            continue;
        }
        const QString name = a.mid(2);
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

QString directoryOption(QString dir)
{
    while (dir.size() > 1 && dir.endsWith(QLatin1Char('/')))
        dir.chop(1);
    return dir;
}

} // namespace cli

static int usage()
{
    cli::err() << "usage: reelcaster-cli COMMAND ...\n";
    for (const cli::Command& c : cli::commands())
        cli::err() << "  reelcaster-cli " << c.usage << '\n';
    cli::err().flush();
    return 2;
}

int main(int argc, char** argv)
{
    platform::settleTimeZone();
    QCoreApplication app(argc, argv);
    // Paths keep their exact bytes (a name that is not UTF-8 too).
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << platform::decodeName(QByteArrayView(argv[i], qsizetype(std::strlen(argv[i]))));
    // The longest registered word sequence that starts the arguments selects the command.
    const cli::Command* best = nullptr;
    qsizetype bestWords = 0;
    for (const cli::Command& c : cli::commands()) {
        const QStringList words = QString::fromLatin1(c.words).split(QLatin1Char(' '));
        if (words.size() > args.size() || words.size() <= bestWords)
            continue;
        if (args.mid(0, words.size()) == words) {
            best = &c;
            bestWords = words.size();
        }
    }
    if (!best)
        return usage();
    const int code = best->run(args.mid(bestWords));
    cli::out().flush();
    cli::err().flush();
    return code;
}
