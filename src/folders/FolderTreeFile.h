#pragma once
#include <QList>
#include <QString>

#include <stdexcept>

// The folder tree file "vd" in the node directory: one line per folder, depth-first (a
// folder before its sub folders), each line made of one TAB per level of depth, the
// folder's name and CR LF. The first line is ROOT.

// One line of the tree file: the folder's depth (0 for top-level folders) and its name.
struct FolderLine {
    int depth = 0;
    QString text;
    bool operator==(const FolderLine&) const = default;
};

// A tree file that cannot be read or written, or a faulty line in it; what() says which.
class FolderTreeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The result of reading a tree file: the lines read, with depths made consistent (each line
// at most one level below the line before it; the first at depth 0), and, when reading
// stopped at a faulty line, a message naming it (the lines before it are kept).
struct FolderTreeRead {
    QList<FolderLine> lines;
    QString error;
};

// Reads the tree from the file's bytes. Names are decoded losslessly (platform::decodeName,
// FormatFolderTree writes bytes that are not UTF-8 back unchanged). Leading TAB and blank
// characters give a line's depth. A line more than one level deeper than the line before
// it, or a name that could not name a node file (IsSafeFolderName), stops the reading.
// Lines that hold nothing are skipped.
FolderTreeRead ParseFolderTree(const QByteArray& bytes);

// Reads the tree file; a missing file gives no lines and no error. A file that exists but
// cannot be read gives no lines and an error naming it.
FolderTreeRead ReadFolderTreeFile(const QString& path);

// Copies the tree file to a name beside it that nothing has yet: path + ".bak", else
// path + ".bak.1", ".bak.2" and so on. Returns the copy's path. Throws FolderTreeError when
// no copy could be made. Used before a tree file that was not read whole is rewritten.
QString BackUpFolderTreeFile(const QString& path);

// The file's bytes for these lines (TABs, name, CR LF).
QByteArray FormatFolderTree(const QList<FolderLine>& lines);

// Replaces the tree file atomically. Throws FolderTreeError.
void WriteFolderTreeFile(const QString& path, const QList<FolderLine>& lines);

// Whether the tree file can hold name as a folder's name and read it back as it was: a
// safe folder name (IsSafeFolderName) that does not start with a blank (leading blanks
// are depth).
bool FolderTreeCanHold(const QString& name);
