#include "folders/FolderTreeFile.h"

#include "folders/NodeUtil.h"
#include "platform/NativeNames.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

bool FolderTreeCanHold(const QString& name)
{
    return IsSafeFolderName(name) && !name.front().isSpace();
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
        // Names are bytes (a tree file from an old Windows disk holds Latin-1 names): they
        // are decoded losslessly, so the name still finds its node file and is written back as
        // it was.
        const QString text = platform::decodeName(line.mid(indent));
        if (text.isEmpty())
            continue;
        if (!IsSafeFolderName(text)) {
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
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return {};
    FolderTreeRead unread;
    // Only a regular file is opened: a FIFO or a device would block or never end.
    if (!info.isFile()) {
        unread.error = QStringLiteral("Cannot open file %1. It is not a regular file.").arg(path);
        return unread;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        unread.error = QStringLiteral("Cannot open file %1. %2").arg(path, file.errorString());
        return unread;
    }
    const QByteArray bytes = file.read(info.size());
    if (bytes.size() != info.size()) {
        unread.error = QStringLiteral("Cannot read file %1. %2").arg(path, file.errorString());
        return unread;
    }
    return ParseFolderTree(bytes);
}

QString BackUpFolderTreeFile(const QString& path)
{
    QString backup = path + QStringLiteral(".bak");
    for (int n = 1; QFileInfo::exists(backup) || QFileInfo(backup).isSymLink(); ++n)
        backup = path + QStringLiteral(".bak.%1").arg(n);
    // Only a regular file is copied (a FIFO would block the copy).
    if (!QFileInfo(path).isFile() || !QFile::copy(path, backup))
        throw FolderTreeError(QStringLiteral("Cannot keep a copy of %1 as %2; the folder tree file was not written.")
                                  .arg(path, backup)
                                  .toStdString());
    return backup;
}

QByteArray FormatFolderTree(const QList<FolderLine>& lines)
{
    QByteArray out;
    for (const FolderLine& line : lines)
        out += QByteArray(qMax(0, line.depth), '\t') + platform::encodeName(line.text) + "\r\n";
    return out;
}

void WriteFolderTreeFile(const QString& path, const QList<FolderLine>& lines)
{
    QSaveFile file(path);
    const QByteArray bytes = FormatFolderTree(lines);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw FolderTreeError(QStringLiteral("Unable to write to %1").arg(path).toStdString());
}
