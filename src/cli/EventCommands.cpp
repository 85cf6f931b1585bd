// reelcaster-cli events DEMO | events PAK MEMBER [--format tsv|json]: the events of a demo
// from its complete decode (highlights/Events.h).
#include "cli/CliCommand.h"
#include "cli/DemoInput.h"
#include "demo/Demo.h"
#include "highlights/Events.h"

namespace {

// The game time of an event: minutes, seconds and milliseconds ("2:05.350").
QString timeText(std::int64_t ms)
{
    return QStringLiteral("%1:%2.%3")
        .arg(ms / 60000)
        .arg((ms / 1000) % 60, 2, 10, QLatin1Char('0'))
        .arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

// events DEMO [--format tsv|json], events PAK MEMBER [--format tsv|json]
cli::Exit runEvents(const QStringList& args)
{
    QStringList positional;
    QHash<QString, QString> options;
    if (!cli::parseOptions(args, {QStringLiteral("format")}, positional, options))
        return cli::Exit::Usage;
    if (positional.size() != 1 && positional.size() != 2)
        return cli::fail(QStringLiteral("usage: events DEMO [--format tsv|json], events PAK MEMBER [--format tsv|json]"));
    cli::Format format;
    if (!cli::formatOption(options, format))
        return cli::Exit::Usage;
    QByteArray bytes;
    QString name;
    int protocol = 0;
    if (const cli::Exit e = cli::readDemoInput(positional, bytes, name, protocol); e != cli::Exit::Done)
        return e;
    const demo::Demo decoded = demo::decode(bytes, protocol);
    if (!decoded.tables)
        return cli::fail(cli::Exit::Damaged, QStringLiteral("%1: %2").arg(positional.back(), decoded.errors.front().text));
    if (!decoded.gameState)
        return cli::fail(cli::Exit::Damaged, QStringLiteral("%1: no game state could be decoded").arg(positional.back()));
    // The messages that could not be decoded are named; the events of the rest are listed.
    for (const demo::MessageError& e : decoded.errors)
        cli::warn(QStringLiteral("%1: message %2 at byte %3: %4")
                      .arg(positional.back())
                      .arg(e.sequence)
                      .arg(e.offset)
                      .arg(e.text));

    const std::vector<highlights::Event> events = highlights::findEvents(decoded);
    QTextStream& out = cli::out();
    if (format == cli::Format::Tsv) {
        out << "Time\tKind\tWho\tWhat\n";
        for (const highlights::Event& e : events)
            out << timeText(e.gameMs) << '\t' << highlights::kindName(e.kind) << '\t'
                << cli::tsvField(QString::fromLatin1(e.who)) << '\t' << cli::tsvField(QString::fromLatin1(e.what)) << '\n';
        return cli::Exit::Done;
    }
    out << "{\n  \"events\": [";
    for (std::size_t i = 0; i < events.size(); ++i) {
        const highlights::Event& e = events[i];
        out << (i ? ",\n    {" : "\n    {") << "\"Time\": " << cli::jsonString(timeText(e.gameMs))
            << ", \"TimeMs\": " << e.gameMs << ", \"Kind\": " << cli::jsonString(QString::fromLatin1(highlights::kindName(e.kind)))
            << ", \"Who\": " << cli::jsonString(QString::fromLatin1(e.who))
            << ", \"What\": " << cli::jsonString(QString::fromLatin1(e.what)) << '}';
    }
    out << (events.empty() ? "],\n" : "\n  ],\n");
    out << "  \"Errors\": " << decoded.errors.size() << "\n}\n";
    return cli::Exit::Done;
}

} // namespace

REELCASTER_CLI_COMMAND(events, "events",
                       "events DEMO [--format tsv|json]\n  reelcaster-cli events PAK MEMBER [--format tsv|json]", runEvents)
