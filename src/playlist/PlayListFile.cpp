#include "playlist/PlayListFile.h"

#include "catalogue/ConversionError.h"
#include "catalogue/PakDemos.h"
#include "catalogue/Utils.h"
#include "platform/NativeNames.h"
#include "playlist/PlayListScript.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>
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
    // A pak row's play path is its link or ends in its caption, and only finding its
    // member's folder reads the pak: only rows the entries may name are looked up there.
    // A caption holds no '/' (a pak's member names have '\' once read), so only the part
    // of a name after its last '/' can be one: one part per name keeps the work linear in
    // the file's length, however many '/' a hand-edited name holds.
    QSet<QString> named, lastParts;
    for (qsizetype i = FirstEntryLine; i < lines.size() - 1; ++i) {
        const QString text = namedDemo(lines[i]);
        named.insert(text);
        lastParts.insert(text.mid(text.lastIndexOf(QLatin1Char('/')) + 1));
    }
    // The first row of each play path, in catalogue order. Lists written before pak demos
    // in sub-folders of demos were named by their member's path name them by their caption:
    // such a name finds the first pak row of that caption when no play path is the same.
    QHash<QString, int> firstRow, formerRow;
    firstRow.reserve(catalogue.size());
    playlinks::PakDemoFolders pakFolders;
    for (int i = catalogue.size() - 1; i >= 0; --i) {
        const DemoEntry& row = catalogue.at(i);
        if (IsPakFileName(row.column(ColLocation))) {
            if (!lastParts.contains(row.Caption) && !named.contains(playlinks::PlayLinkPath(row)))
                continue;
            formerRow[row.Caption] = i;
        }
        firstRow[DemoPlayPath(row, gameDemosDir, pakFolders)] = i;
    }
    for (qsizetype i = FirstEntryLine; i < lines.size() - 1; ++i) {
        const QString text = namedDemo(lines[i]);
        if (text.isEmpty())
            continue;
        auto row = firstRow.constFind(text);
        if (row == firstRow.cend()) {
            row = formerRow.constFind(text);
            if (row == formerRow.cend())
                continue;
        }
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
        // The exact time where the index knows it; a length that is not a time counts nothing.
        const std::int64_t s = RowLengthSeconds(entry);
        if (s > 0)
            seconds += static_cast<std::uint64_t>(s);
    }
    if (seconds > 0xFFFFFFFFu)
        seconds = 0xFFFFFFFFu;
    return QStringLiteral("%1 Items. Total Length: %2")
        .arg(QString::number(entries.size()), SecondsToTime(static_cast<std::uint32_t>(seconds)));
}
