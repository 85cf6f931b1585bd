// reelcaster-cli cut DEMO --from SECONDS --to SECONDS --out NEW [--force] (DEMO may be
// PAK MEMBER): a clip of a demo as a demo of its own (highlights/Cut.h).
#include "cli/CliCommand.h"
#include "cli/DemoInput.h"
#include "highlights/Cut.h"
#include "platform/NativeNames.h"
#include "platform/ShellLink.h"

#include <cmath>
#include <optional>

namespace {

// A game time as the command line gives it: seconds ("75", "75.5") or as events prints it
// ("1:15.500"), in milliseconds; nothing for any other text or a time beyond a year.
std::optional<std::int64_t> gameTime(const QString& text)
{
    QString rest = text.trimmed();
    double minutes = 0;
    if (const qsizetype colon = rest.indexOf(QLatin1Char(':')); colon >= 0) {
        bool ok = false;
        const qint64 m = rest.left(colon).toLongLong(&ok);
        if (!ok || m < 0 || rest.left(colon).startsWith(QLatin1Char('+')))
            return std::nullopt;
        minutes = double(m);
        rest = rest.mid(colon + 1);
        if (rest.indexOf(QLatin1Char('.')) > 2 || rest.startsWith(QLatin1Char('.')))
            return std::nullopt;
    }
    bool ok = false;
    const double seconds = rest.toDouble(&ok);
    if (!ok || !std::isfinite(seconds) || seconds < 0 || rest.startsWith(QLatin1Char('+')))
        return std::nullopt;
    const double ms = (minutes * 60 + seconds) * 1000;
    if (ms > 365.0 * 24 * 3600 * 1000)
        return std::nullopt;
    return std::int64_t(std::llround(ms));
}

// cut DEMO --from S --to S --out NEW [--force], cut PAK MEMBER --from S --to S --out NEW [--force]
cli::Exit runCut(const QStringList& args)
{
    QStringList positional;
    QHash<QString, QString> options;
    if (!cli::parseOptions(args, {QStringLiteral("from"), QStringLiteral("to"), QStringLiteral("out")}, positional, options,
                           {QStringLiteral("force")}))
        return cli::Exit::Usage;
    if (positional.size() != 1 && positional.size() != 2)
        return cli::fail(QStringLiteral("usage: cut DEMO --from SECONDS --to SECONDS --out NEW [--force], "
                                        "cut PAK MEMBER --from SECONDS --to SECONDS --out NEW [--force]"));
    for (const char* needed : {"from", "to", "out"})
        if (!options.contains(QLatin1String(needed)))
            return cli::fail(QStringLiteral("cut needs --%1").arg(QLatin1String(needed)));
    const std::optional<std::int64_t> from = gameTime(options.value(QStringLiteral("from")));
    const std::optional<std::int64_t> to = gameTime(options.value(QStringLiteral("to")));
    if (!from || !to)
        return cli::fail(QStringLiteral("--from and --to take seconds of game time (\"75.5\" or \"1:15.500\"), not \"%1\"")
                             .arg(options.value(from ? QStringLiteral("to") : QStringLiteral("from"))));
    if (*to < *from)
        return cli::fail(QStringLiteral("--to (%1) is before --from (%2)")
                             .arg(options.value(QStringLiteral("to")), options.value(QStringLiteral("from"))));
    // Before any work: the clip never replaces a file without --force.
    const QString out = options.value(QStringLiteral("out"));
    if (platform::entryKind(out) != platform::EntryKind::Missing && !options.contains(QStringLiteral("force")))
        return cli::fail(cli::Exit::Refused, QStringLiteral("%1 is there already; --force replaces it").arg(out));
    if (const cli::Exit code = cli::checkOutputTarget(out); code != cli::Exit::Done)
        return code;

    QByteArray bytes;
    QString name;
    int protocol = 0;
    if (const cli::Exit e = cli::readDemoInput(positional, bytes, name, protocol); e != cli::Exit::Done)
        return e;
    const highlights::CutResult clip = highlights::cutDemo(bytes, protocol, *from, *to);
    if (!clip.error.isEmpty())
        return cli::fail(clip.rangeFault ? cli::Exit::Usage : cli::Exit::Damaged,
                         QStringLiteral("%1: %2").arg(positional.back(), clip.error));
    if (clip.damagedMessages > 0)
        cli::warn(QStringLiteral("%1: %2 messages could not be decoded; the clip leaves them out")
                      .arg(positional.back())
                      .arg(clip.damagedMessages));
    QString error;
    bool refused = false;
    if (!platform::writeFileReplacing(out, clip.demo, error, &refused))
        return cli::fail(refused ? cli::Exit::Refused : cli::Exit::Unreadable,
                         QStringLiteral("cannot write %1: %2").arg(out, error));
    cli::out() << out << ": " << clip.snapshots << " snapshots, server time " << clip.firstServerTime << " to "
               << clip.lastServerTime << ", " << clip.commands << " server commands, " << clip.demo.size() << " bytes\n";
    return cli::Exit::Done;
}

} // namespace

REELCASTER_CLI_COMMAND(cut, "cut",
                       "cut DEMO --from SECONDS --to SECONDS --out NEW [--force]\n"
                       "  reelcaster-cli cut PAK MEMBER --from SECONDS --to SECONDS --out NEW [--force]",
                       runCut)
