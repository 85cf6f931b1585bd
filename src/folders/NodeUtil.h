#pragma once
#include "catalogue/Catalogue.h"
#include "catalogue/DemoEntry.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <stdexcept>

// The node store: each virtual folder's demos are listed, one DemoKey per line, in the
// file "<folder>.node" in the node directory; ROOT.node holds every demo the user has not
// filed elsewhere. The sync keeps the node files in step with the demos that exist.
// Node files are read whole and written whole, atomically, with CR LF line ends.

// A node file that cannot be read or written; what() names the file.
class NodeFileError : public std::runtime_error {
public:
    explicit NodeFileError(const QString& fileName, const QString& reason);
    const QString& fileName() const { return m_fileName; }

private:
    QString m_fileName;
};

// One node file during a sync: its name ("ROOT.node") and its lines in file order.
struct NodeInfo {
    QString FileName;
    QStringList Keys;
};

// The number of lines in all node files after the last sync.
extern int NodeEntryTotal;

// The node file of a folder: nodeDir + "/" + folder + ".node"; empty when the folder name
// could leave the node directory or is not a plain name (IsSafeFolderName). Reading the
// empty path gives no lines, writing it throws NodeFileError.
QString NodeFilePath(const QString& nodeDir, const QString& folder);

// The one rule for folder names (the tree file reader, renaming, node file paths): a name
// can name a node file unless it is empty, exactly "." or "..", or holds '/', '\', NUL or
// another control character (C0, DEL, C1). Dots elsewhere are fine ("Top 10...", "x..y").
bool IsSafeFolderName(const QString& folder);

// Reads a node file's lines; a missing file gives no lines. Throws NodeFileError when the
// file exists but cannot be read.
QStringList ReadNodeFile(const QString& path);
// Replaces a node file with these lines. Throws NodeFileError.
void WriteNodeFile(const QString& path, const QStringList& keys);

// Appends the keys of the demo files below dir (dir lies in or is demosDir) to keys, in
// file-system order.
void CollectDiskKeys(const QString& dir, const QString& demosDir, QStringList& keys);

// The keys of the demos in the paks of baseDir ("pak0.pk3_demo001"), paks in the file
// system's order, members in central-directory order.
QStringList CollectPakKeys(const QString& baseDir);

// Makes every node file agree with the demos on disk and in the paks: demos no node file
// lists join ROOT.node, lines naming no demo are dropped (none while the demos folder
// cannot be listed: its demos may only be out of reach). Sets and returns NodeEntryTotal.
// A node file that cannot be read stops the sync before anything is written (throws).
// Letter case is ignored when deciding whether a demo is listed, and significant when
// deciding whether a line still names a demo. A file whose content does not change is not
// rewritten. Costs grow linearly with the numbers of demos and lines (hashed look-ups).
// A line holding the text a key had before names Windows cannot hold got their own form
// (a tab as it is, a byte that is not UTF-8 as U+FFFD) becomes that key where it stands,
// when no demo has that text as its key and no other key had the same text.
int SyncNodes(const QString& demosDir, const QString& baseDir, const QString& nodeDir);
// The same with the paks of several folders (an installation's pak folders, in order).
int SyncNodes(const QString& demosDir, const QStringList& pakDirs, const QString& nodeDir);
// The two halves of a sync: the keys of the demos that exist (a walk of the demos folder and
// of the paks' directories; no node file touched, so any thread), then the node files made
// to agree with them (the window's thread, as every writer of node files).
QStringList ExistingDemoKeys(const QString& demosDir, const QStringList& pakDirs);
int SyncNodesWithKeys(const QStringList& found, const QString& demosDir, const QString& nodeDir);

// At the first start (no ROOT.node yet): ROOT.node lists every catalogue row's key, in
// catalogue order. Does nothing when ROOT.node exists. Throws NodeFileError.
void SeedRootNode(const Catalogue& catalogue, const QString& demosDir, const QString& nodeDir);

// The folder whose node file lists key (letter case ignored), first in directory order;
// empty when none does. Node files that cannot be read are passed over.
QString FindNodeOfKey(const QString& key, const QString& nodeDir);

// Every folder that files each key: the case-folded key (QString::toCaseFolded) to the
// folders whose node files list it, in directory order (a folder once per key). Node files
// that cannot be read are passed over.
QHash<QString, QStringList> FoldersByKey(const QString& nodeDir);

// Replaces the first line equal to oldKey (letter case ignored) by newKey, in the node file
// of folder, or of the folder FindNodeOfKey gives when folder is empty. Nothing changes when
// the file does not exist or does not list oldKey. Throws NodeFileError when the file
// cannot be read or written.
void ReplaceKeyInNode(const QString& oldKey, const QString& newKey, const QString& folder,
                      const QString& nodeDir);

// A disk row's directory below demosDir with '\' separators and a trailing '\'; empty
// directly in demosDir. Always the row's key without its caption (for a pak row the pak's
// name and "_"), so SubdirOfRow + KeyName(caption) is KeyOfRow.
QString SubdirOfRow(const DemoEntry& row, const QString& demosDir);

// The first catalogue row with the same caption and Location gets the new caption.
void RenameCatalogueRow(Catalogue& catalogue, const DemoEntry& row, const QString& caption);

// Removes the first catalogue row with the same caption and Location and lowers
// CatalogueLength by its length (never below 00:00:00). When either time cannot be read
// the row is still removed and CatalogueLength stays as it is.
void DeleteCatalogueRow(Catalogue& catalogue, const DemoEntry& row);

// A total length hh:mm:ss whose hours may have any number of digits, in seconds; -1 when
// the text is not of that form.
qint64 TotalTimeToSeconds(const QString& total);
