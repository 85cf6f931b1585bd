#include "folders/FolderTreeFile.h"

#include "folders/NodeUtil.h"
#include "platform/NativeNames.h"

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
    // Only a regular file is read (a FIFO or a device would block or never end), never past
    // its size, and by the exact bytes of its path.
    QByteArray bytes;
    QString error;
    bool missing = false;
    if (platform::readRegularFile(path, bytes, error, &missing))
        return ParseFolderTree(bytes);
    FolderTreeRead unread;
    if (!missing)
        unread.error = QStringLiteral("%1 %2").arg(error, platform::displayName(path));
    return unread;
}

QString BackUpFolderTreeFile(const QString& path)
{
    QString backup = path + QStringLiteral(".bak");
    for (int n = 1; platform::pathExists(backup); ++n)
        backup = path + QStringLiteral(".bak.%1").arg(n);
    QByteArray bytes;
    QString error;
    if (!platform::readRegularFile(path, bytes, error) || !platform::writeFileReplacing(backup, bytes, error))
        throw FolderTreeError(QStringLiteral("Cannot keep a copy of %1 as %2 (%3); the folder tree file was not written.")
                                  .arg(platform::displayName(path), platform::displayName(backup), error)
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
    QString error;
    if (!platform::writeFileReplacing(path, FormatFolderTree(lines), error))
        throw FolderTreeError(QStringLiteral("Unable to write to %1 (%2)").arg(platform::displayName(path), error).toStdString());
}
