// reelcaster-cli catalogue / header: the demo catalogue and a demo's full header.
#include "cli/CliCommand.h"

#include "catalogue/Catalogue.h"
#include "catalogue/CatalogueBuilder.h"
#include "catalogue/DemoColumns.h"
#include "catalogue/Utils.h"
#include "platform/NativeNames.h"

#include <QFileInfo>

namespace {

// catalogue --demos DIR [--base DIR]
int runCatalogue(const QStringList& args)
{
    QStringList positional;
    QHash<QString, QString> options;
    if (!cli::parseOptions(args, {QStringLiteral("demos"), QStringLiteral("base")}, positional, options))
        return 2;
    if (!positional.isEmpty())
        return cli::fail(QStringLiteral("unexpected argument %1").arg(positional.first()));
    if (!options.contains(QStringLiteral("demos")))
        return cli::fail(QStringLiteral("catalogue needs --demos DIR"));
    const QString demosDir = cli::directoryOption(options.value(QStringLiteral("demos")));
    if (!platform::isDirectory(demosDir) || !platform::isReadable(demosDir))
        return cli::fail(QStringLiteral("cannot read the demos directory %1").arg(demosDir));
    const QString baseDir = cli::directoryOption(options.value(QStringLiteral("base")));
    if (!baseDir.isEmpty() && !platform::isDirectory(baseDir))
        return cli::fail(QStringLiteral("cannot read the base directory %1").arg(baseDir));

    Catalogue list;
    BuildCatalogue(list, demosDir, baseDir);

    QTextStream& out = cli::out();
    out << CaptionColumnTitle;
    for (const char* title : DemoColumnTitles)
        out << '\t' << title;
    out << "\tIcon\tDemoKey\n";
    for (int i = 0; i < list.size(); ++i) {
        const DemoEntry& row = list.at(i);
        out << row.Caption;
        for (const QString& text : row.Columns)
            out << '\t' << text;
        out << '\t' << row.ImageIndex << '\t' << KeyOfRow(row, demosDir) << '\n';
    }
    out << "Total\t" << list.CatalogueLength << '\n';
    return 0;
}

// header FILE
int runHeader(const QStringList& args)
{
    if (args.size() != 1 || args.first().startsWith(QLatin1String("--")))
        return cli::fail(QStringLiteral("usage: header FILE"));
    const QString path = args.first();
    if (!platform::isRegularFile(path) || !platform::isReadable(path))
        return cli::fail(QStringLiteral("cannot read %1").arg(path));

    QString failure;
    const catalogue::Reporter previous =
        catalogue::setReporter([&failure](const QString& text) { failure = text; });
    DemoHeader.clear();
    GetFromDemo(path);
    catalogue::setReporter(previous);
    if (!failure.isEmpty())
        return cli::fail(failure);

    QTextStream& out = cli::out();
    out << "Info\t" << DemoHeader.Info << '\n';
    out << "FileDate\t" << DemoHeader.FileDate << '\n';
    out << "FileSize\t" << DemoHeader.FileSize << '\n';
    out << "MapTitle\t" << DemoHeader.MapTitle << '\n';
    out << "MapMusic\t" << DemoHeader.MapMusic << '\n';
    for (const QString& player : DemoHeader.Players)
        out << "Player\t" << player << '\n';
    for (const QString& scores : DemoHeader.Scores)
        out << "Score\t" << scores << '\n';
    return 0;
}

} // namespace

REELCASTER_CLI_COMMAND(catalogue, "catalogue", "catalogue --demos DIR [--base DIR]", runCatalogue)
REELCASTER_CLI_COMMAND(header, "header", "header FILE", runHeader)
