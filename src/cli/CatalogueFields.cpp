// The catalogue's fields as reelcaster-cli prints them (cli/CatalogueFields.h).
#include "cli/CatalogueFields.h"
#include "cli/CliCommand.h"

#include "catalogue/CatalogueBuilder.h"
#include "catalogue/DemoColumns.h"

namespace cli {

QStringList catalogueFieldNames()
{
    QStringList names = {QString::fromLatin1(CaptionColumnTitle)};
    for (const char* title : DemoColumnTitles)
        names << QString::fromLatin1(title);
    names << QStringLiteral("Icon") << QStringLiteral("DemoKey") << QStringLiteral("Duration");
    return names;
}

QStringList catalogueFields(const DemoEntry& row, const QString& demosDir, std::int64_t durationMs)
{
    QStringList fields = {row.Caption};
    for (const QString& text : row.Columns)
        fields << text;
    // The exact playing time as seconds with three decimals; empty when not known.
    const QString duration =
        durationMs < 0 ? QString()
                       : QStringLiteral("%1.%2").arg(durationMs / 1000).arg(durationMs % 1000, 3, 10, QLatin1Char('0'));
    fields << QString::number(row.ImageIndex) << KeyOfRow(row, demosDir) << duration;
    return fields;
}

void writeJsonRow(QTextStream& out, const QStringList& names, const QStringList& fields, const QString& extra)
{
    out << '{';
    for (qsizetype f = 0; f < fields.size(); ++f) {
        out << (f ? ", " : "") << jsonString(names[f]) << ": ";
        if (names[f] == QLatin1String("Icon"))
            out << fields[f];
        else if (names[f] == QLatin1String("Duration"))
            out << (fields[f].isEmpty() ? QStringLiteral("null") : fields[f]);
        else
            out << jsonString(fields[f]);
    }
    out << extra << '}';
}

} // namespace cli
