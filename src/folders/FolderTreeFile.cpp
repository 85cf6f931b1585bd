#include "folders/FolderTreeFile.h"

#include <QFile>
#include <QSaveFile>

namespace {
constexpr int MaxNameBytes = 200;
}

bool FolderNameAllowed(const QString& name)
{
    if (name.isEmpty() || name.contains(QLatin1String("..")) || name.toUtf8().size() > MaxNameBytes)
        return false;
    if (name.front().isSpace() || name.back().isSpace() || name == QLatin1String("."))
        return false;
    for (QChar c : name) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7f || c == QLatin1Char('/') || c == QLatin1Char('\\') ||
            c.category() == QChar::Other_Control || c.category() == QChar::Separator_Line ||
            c.category() == QChar::Separator_Paragraph)
            return false;
    }
    return true;
}

FolderTreeRead ParseFolderTree(const QByteArray& bytes)
{
    FolderTreeRead result;
    int previousDepth = -1; // the depth in the tree of the entry read last
    int lineNumber = 0;
    for (QByteArray line : bytes.split('\n')) {
        ++lineNumber;
        if (line.endsWith('\r'))
            line.chop(1);
        int indent = 0;
        while (indent < line.size() && (line[indent] == '\t' || line[indent] == ' '))
            ++indent;
        const QString text = QString::fromUtf8(line.mid(indent));
        if (text.isEmpty())
            continue;
        if (!FolderNameAllowed(text)) {
            result.error = QStringLiteral("Folder tree file, line %1: the folder name \"%2\" is not allowed.")
                               .arg(lineNumber)
                               .arg(text.left(80));
            return result;
        }
        int depth = 0;
        if (previousDepth >= 0) {
            if (indent > previousDepth + 1) {
                result.error = QStringLiteral("Folder tree file, line %1: the folder \"%2\" is more than one level "
                                              "below the folder before it.")
                                   .arg(lineNumber)
                                   .arg(text.left(80));
                return result;
            }
            depth = indent;
        }
        result.lines.push_back({depth, text});
        previousDepth = depth;
    }
    return result;
}

FolderTreeRead ReadFolderTreeFile(const QString& path)
{
    QFile file(path);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        throw FolderTreeError(QStringLiteral("Cannot open file %1. %2").arg(path, file.errorString()).toStdString());
    return ParseFolderTree(file.readAll());
}

QByteArray FormatFolderTree(const QList<FolderLine>& lines)
{
    QByteArray out;
    for (const FolderLine& line : lines)
        out += QByteArray(qMax(0, line.depth), '\t') + line.text.toUtf8() + "\r\n";
    return out;
}

void WriteFolderTreeFile(const QString& path, const QList<FolderLine>& lines)
{
    QSaveFile file(path);
    const QByteArray bytes = FormatFolderTree(lines);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw FolderTreeError(QStringLiteral("Unable to write to %1").arg(path).toStdString());
}
