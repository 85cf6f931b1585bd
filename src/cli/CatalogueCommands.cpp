// reelcaster-cli catalogue / header: the demo catalogue and a demo's full header.
#include "cli/CatalogueFields.h"
#include "cli/CliCommand.h"
#include "cli/IndexOption.h"

#include "catalogue/Catalogue.h"
#include "catalogue/CatalogueBuilder.h"
#include "catalogue/DemoColumns.h"
#include "catalogue/Utils.h"
#include "index/FullReads.h"
#include "index/IndexedCatalogue.h"
#include "platform/NativeNames.h"

#include <QFileInfo>

namespace {

// catalogue --demos DIR [--base DIR] [--format tsv|json] [--index FILE | --no-index] [--exact]
// catalogue --installation ioquake3|openarena [--demos DIR] [--format tsv|json] [...]
cli::Exit runCatalogue(const QStringList& args)
{
    QHash<QString, QString> options;
    const QStringList known{QStringLiteral("demos"), QStringLiteral("base"), QStringLiteral("format"),
                            QStringLiteral("installation"), QStringLiteral("index")};
    const QStringList flags{QStringLiteral("no-index"), QStringLiteral("exact")};
    if (const cli::Exit code = cli::parseOptionsOnly(args, known, options, flags); code != cli::Exit::Done)
        return code;
    if (options.contains(QStringLiteral("index")) && options.contains(QStringLiteral("no-index")))
        return cli::fail(QStringLiteral("catalogue takes --index or --no-index, not both"));
    cli::GameFolders folders;
    if (const cli::Exit code = cli::gameFoldersOption(options, QStringLiteral("catalogue"), folders); code != cli::Exit::Done)
        return code;
    cli::Format format;
    if (!cli::formatOption(options, format))
        return cli::Exit::Usage;
    const QString& demosDir = folders.demosDir;
    // Like the program, a build without its demos folder lists the demos in the paks.
    if (!platform::isDirectory(demosDir) || !platform::isReadable(demosDir))
        cli::warn(QStringLiteral("cannot read the demos directory %1; listing the demos in paks only").arg(demosDir));

    // With an index the catalogue printed is the verified one: rows of unchanged files from
    // the index, changed and new files read (and kept), vanished ones dropped.
    QString message;
    std::unique_ptr<demoindex::CollectionIndex> index = cli::indexOption(options, false, message);
    if (!message.isEmpty())
        cli::warn(message);
    const bool exact = options.contains(QStringLiteral("exact"));
    if (exact && !index)
        index = demoindex::CollectionIndex::openTemporary(); // the reads' results for this run only
    Catalogue list;
    QString failure;
    if (index)
        demoindex::BuildIndexedCatalogue(list, demosDir, folders.pakDirs, *index, demoindex::Trust::Verify, nullptr,
                                         &failure);
    else
        BuildCatalogue(list, demosDir, folders.pakDirs);
    std::vector<std::int64_t> durations(std::size_t(list.size()), -1);
    if (!failure.isEmpty()) {
        cli::warn(QStringLiteral("the collection index %1 failed (%2); the catalogue was built without it")
                      .arg(index->path(), failure));
    } else {
        try {
            if (exact)
                demoindex::ReadPendingDemos(*index, demosDir, folders.pakDirs);
            for (int i = 0; i < list.size(); ++i) {
                const DemoEntry& row = list.at(i);
                durations[std::size_t(i)] = row.DurationMs;
                if (exact && row.IndexId && row.DurationMs < 0)
                    durations[std::size_t(i)] = index->fullRead(row.IndexId).second;
            }
        } catch (const sqlite::Error& e) {
            cli::warn(QStringLiteral("the collection index %1 failed (%2)").arg(index->path(), QString::fromUtf8(e.what())));
        }
    }

    const QStringList names = cli::catalogueFieldNames();
    const auto fieldsOf = [&](int i) { return cli::catalogueFields(list.at(i), demosDir, durations[std::size_t(i)]); };
    QTextStream& out = cli::out();
    if (format == cli::Format::Tsv) {
        out << names.join(QLatin1Char('\t')) << '\n';
        for (int i = 0; i < list.size(); ++i) {
            out << cli::tsvRow(fieldsOf(i));
        }
        out << "Total\t" << cli::tsvField(list.CatalogueLength) << '\n';
        return cli::Exit::Done;
    }
    // One object per row, its fields named as the TSV header names them; the icon index
    // and the playing time are numbers (the time null when not known).
    out << "{\n  \"demos\": [";
    for (int i = 0; i < list.size(); ++i) {
        out << (i ? ",\n    " : "\n    ");
        cli::writeJsonRow(out, names, fieldsOf(i));
    }
    out << (list.size() ? "\n  ],\n" : "],\n");
    out << "  \"Total\": " << cli::jsonString(list.CatalogueLength) << "\n}\n";
    return cli::Exit::Done;
}

// header FILE [--format tsv|json]
cli::Exit runHeader(const QStringList& args)
{
    QStringList positional;
    QHash<QString, QString> options;
    if (!cli::parseOptions(args, {QStringLiteral("format")}, positional, options))
        return cli::Exit::Usage;
    if (positional.size() != 1)
        return cli::fail(QStringLiteral("usage: header FILE [--format tsv|json]"));
    cli::Format format;
    if (!cli::formatOption(options, format))
        return cli::Exit::Usage;
    const QString path = positional.first();
    if (!platform::isRegularFile(path) || !platform::isReadable(path))
        return cli::fail(cli::Exit::Unreadable, QStringLiteral("cannot read %1").arg(path));

    QString failure;
    const catalogue::Reporter previous =
        catalogue::setReporter([&failure](const QString& text) { failure = text; });
    DemoHeader.clear();
    GetFromDemo(path);
    catalogue::setReporter(previous);
    if (!failure.isEmpty())
        return cli::fail(cli::Exit::Damaged, QStringLiteral("%1: %2").arg(path, failure));
    // The fields are printed as the read gives them; a demo in which the read found no server
    // information (the string holding "\\gamename" that the scans look for) is an input
    // that cannot be decoded.
    const cli::Exit code = DemoHeader.Info.contains(QLatin1String("\\gamename")) ? cli::Exit::Done : cli::Exit::Damaged;
    const auto done = [&code, &path] {
        if (code == cli::Exit::Done)
            return code;
        return cli::fail(code, QStringLiteral("no server information found in %1").arg(path));
    };

    const std::pair<const char*, const QString*> single[] = {
        {"Info", &DemoHeader.Info},         {"FileDate", &DemoHeader.FileDate}, {"FileSize", &DemoHeader.FileSize},
        {"MapTitle", &DemoHeader.MapTitle}, {"MapMusic", &DemoHeader.MapMusic},
    };
    // The playing time, only when the read measured it (the later formats; a .dm3 records
    // none it could be read from): Duration as hh:mm:ss (whole seconds) and DurationMs.
    const qint64 ms = DemoHeader.DurationMs;
    const QString duration = ms >= 0 ? SecondsToTime(static_cast<std::uint32_t>(ms / 1000)) : QString();
    QTextStream& out = cli::out();
    if (format == cli::Format::Tsv) {
        for (const auto& [name, value] : single)
            out << name << '\t' << cli::tsvField(*value) << '\n';
        if (ms >= 0)
            out << "Duration\t" << duration << "\nDurationMs\t" << ms << '\n';
        for (const QString& player : DemoHeader.Players)
            out << "Player\t" << cli::tsvField(player) << '\n';
        for (const QString& scores : DemoHeader.Scores)
            out << "Score\t" << cli::tsvField(scores) << '\n';
        return done();
    }
    const auto array = [](const QStringList& texts) {
        QStringList items;
        for (const QString& t : texts)
            items << cli::jsonString(t);
        return items.isEmpty() ? QStringLiteral("[]") : QStringLiteral("[\n    %1\n  ]").arg(items.join(QStringLiteral(",\n    ")));
    };
    out << "{\n";
    for (const auto& [name, value] : single)
        out << "  \"" << name << "\": " << cli::jsonString(*value) << ",\n";
    if (ms >= 0)
        out << "  \"Duration\": " << cli::jsonString(duration) << ",\n  \"DurationMs\": " << ms << ",\n";
    out << "  \"Players\": " << array(DemoHeader.Players) << ",\n";
    out << "  \"Scores\": " << array(DemoHeader.Scores) << "\n}\n";
    return done();
}

} // namespace

REELCASTER_CLI_COMMAND(catalogue, "catalogue",
                       "catalogue --demos DIR [--base DIR] [--format tsv|json] [--index FILE | --no-index] [--exact]\n"
                       "  reelcaster-cli catalogue --installation ioquake3|openarena [--demos DIR] [--format tsv|json]"
                       " [--index FILE | --no-index] [--exact]",
                       runCatalogue)
REELCASTER_CLI_COMMAND(header, "header", "header FILE [--format tsv|json]", runHeader)
