#include "playlist/PlayListFile.h"

#include "catalogue/ConversionError.h"
#include "catalogue/Utils.h"
#include "platform/NativeNames.h"
#include "playlist/PlayListScript.h"

#include <QFileInfo>
#include <QHash>
#include <QStringList>

namespace {

constexpr qsizetype FirstEntryLine = 60;

// The file's lines as a line reader gives them: CR LF or LF ends a line; a last line
// without an end still counts, the empty text after the last end does not.
QStringList fileLines(const QByteArray& bytes)
{
    QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QString& line : lines)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    return lines;
}

// The text an entry line names its demo by: from five characters after the first "demo"
// to the line's first ';'; empty when either is missing or the ';' comes first.
QString namedDemo(const QString& line)
{
    const qsizetype at = line.indexOf(QLatin1String("demo"));
    const qsizetype semicolon = line.indexOf(QLatin1Char(';'));
    const qsizetype from = at + 5;
    if (at < 0 || semicolon <= from)
        return QString();
    return line.mid(from, semicolon - from);
}

} // namespace

std::optional<std::vector<DemoEntry>> ReadPlayList(const QString& path, const Catalogue& catalogue,
                                                   const QString& gameDemosDir)
{
    QByteArray bytes;
    QString error;
    if (!platform::readRegularFile(path, bytes, error))
        return std::nullopt;
    const QStringList lines = fileLines(bytes);
    if (lines.isEmpty() || !lines.first().contains(QLatin1String("Reelcaster Play List")))
        return std::nullopt;

    std::vector<DemoEntry> entries;
    if (lines.size() <= FirstEntryLine + 1)
        return entries;
    // The first row of each play path, in catalogue order.
    QHash<QString, int> firstRow;
    firstRow.reserve(catalogue.size());
    for (int i = catalogue.size() - 1; i >= 0; --i)
        firstRow[DemoPlayPath(catalogue.at(i), gameDemosDir)] = i;
    for (qsizetype i = FirstEntryLine; i < lines.size() - 1; ++i) {
        const QString named = namedDemo(lines[i]);
        const auto row = firstRow.constFind(named);
        if (named.isEmpty() || row == firstRow.cend())
            continue;
        entries.push_back(catalogue.at(*row));
    }
    return entries;
}

bool IsSystemFileName(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    return name == QLatin1String("autoexec.cfg") || name == QLatin1String("q3config.cfg");
}

QString PlayListTotals(const std::vector<DemoEntry>& entries)
{
    std::uint64_t seconds = 0;
    for (const DemoEntry& entry : entries) {
        try {
            const int s = TimeToSeconds(entry.column(ColLength));
            if (s > 0)
                seconds += static_cast<std::uint64_t>(s);
        } catch (const ConversionError&) {
            // a length that is not a time counts nothing
        }
    }
    if (seconds > 0xFFFFFFFFu)
        seconds = 0xFFFFFFFFu;
    return QStringLiteral("%1 Items. Total Length: %2")
        .arg(QString::number(entries.size()), SecondsToTime(static_cast<std::uint32_t>(seconds)));
}
