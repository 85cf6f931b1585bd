#include "folders/NodeUtil.h"

#include "catalogue/CatalogueBuilder.h"
#include "catalogue/PakDemos.h"
#include "catalogue/Utils.h"
#include "game/GameInterface.h"
#include "pak/ZipRead.h"
#include "platform/DirectoryListing.h"
#include "platform/NativeNames.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QSet>

#include <vector>

int NodeEntryTotal = 0;

namespace {

const QString NodeSuffix = QStringLiteral(".node");
const QString RootNodeName = QStringLiteral("ROOT.node");
bool isNodeFileName(const QString& name)
{
    return name.endsWith(NodeSuffix, Qt::CaseSensitive);
}

// The names of the node files in nodeDir, in the file system's order. Directories named
// "*.node" are listed too: they are node files that cannot be read.
QStringList listNodeFiles(const QString& nodeDir)
{
    QStringList names;
    platform::listDirectory(nodeDir, [&names](const platform::DirEntry& entry) {
        if (isNodeFileName(entry.name))
            names << entry.name;
    });
    return names;
}

// A node file's bytes as lines: CR LF, LF or CR end a line; a last line without an end
// counts; no line follows the last end.
QStringList linesOf(const QByteArray& bytes)
{
    QStringList lines;
    const char* p = bytes.constData();
    const char* end = p + bytes.size();
    const char* start = p;
    while (p < end) {
        if (*p == '\r' || *p == '\n') {
            lines << QString::fromUtf8(start, p - start);
            if (*p == '\r' && p + 1 < end && p[1] == '\n')
                ++p;
            start = ++p;
        } else {
            ++p;
        }
    }
    if (start < end)
        lines << QString::fromUtf8(start, end - start);
    return lines;
}

// The bytes of a node file: every key followed by CR LF. A line break inside a key
// becomes a blank, so a key is always one line.
QByteArray bytesOf(const QStringList& keys)
{
    QByteArray bytes;
    qsizetype size = 0;
    for (const QString& key : keys)
        size += key.size() + 2;
    bytes.reserve(size);
    for (const QString& key : keys) {
        QByteArray line = key.toUtf8();
        if (line.contains('\r') || line.contains('\n'))
            line.replace('\r', ' ').replace('\n', ' ');
        bytes += line;
        bytes += "\r\n";
    }
    return bytes;
}

// A node file's bytes, by the exact bytes of its name (a node file listed under a name that
// is not UTF-8 is read and written like any other). Only a regular file is read.
QByteArray readNodeBytes(const QString& path, bool& exists)
{
    QByteArray bytes;
    QString error;
    bool missing = false;
    exists = true;
    if (platform::readRegularFile(path, bytes, error, &missing))
        return bytes;
    if (!missing)
        throw NodeFileError(path, error);
    exists = false;
    return QByteArray();
}

void writeNodeBytes(const QString& path, const QByteArray& bytes)
{
    if (path.isEmpty())
        throw NodeFileError(path, QStringLiteral("Cannot create file: no valid folder name"));
    QString error;
    if (!platform::writeFileReplacing(path, bytes, error))
        throw NodeFileError(path, error);
}

// One node file during a sync, with the bytes it held when it was read, so that a file
// whose content does not change is left as it is.
struct LoadedNode {
    NodeInfo node;
    QString path;
    bool existed = false;
    QByteArray onDisk;

    void load(const QString& nodeDir, const QString& fileName)
    {
        node.FileName = fileName;
        path = nodeDir + QLatin1Char('/') + fileName;
        onDisk = readNodeBytes(path, existed);
        node.Keys = linesOf(onDisk);
    }

    void writeIfChanged()
    {
        QByteArray bytes = bytesOf(node.Keys);
        if (existed && bytes == onDisk)
            return;
        writeNodeBytes(path, bytes);
        existed = true;
        onDisk = std::move(bytes);
    }
};

// The walk below one directory; visited holds the canonical paths already walked (the
// catalogue's walk skips the same directories, so both see the same demos).
void collectDiskKeys(const QString& dir, const QString& demosDir, QStringList& keys, QSet<QString>& visited)
{
    const QString canonical = platform::canonicalPath(dir);
    if (canonical.isEmpty() || visited.contains(canonical))
        return;
    visited.insert(canonical);
    // The key of every demo here is this prefix followed by its caption.
    const QString prefix = DemoKey(dir, QString(), demosDir);
    platform::listDirectory(dir, [&](const platform::DirEntry& entry) {
        if (entry.isDirectory) {
            if (entry.name != QLatin1String(game::PlayLinkFolder))
                collectDiskKeys(dir + QLatin1Char('/') + entry.name, demosDir, keys, visited);
        }
        else if (IsDemoFileName(entry.name))
            keys << prefix + KeyName(DemoFileCaption(entry.name));
    });
}

// The text a key had before names Windows cannot hold got their own form (KeyName): each
// escape back to its character, a line break as the blank the writer put in its place, an
// undecodable byte as U+FFFD (the old listing's reading of it).
QString formerKeyText(const QString& key)
{
    if (!key.contains(QLatin1Char('/')))
        return key;
    const auto hex = [](QChar c) {
        const char16_t u = c.unicode();
        return u >= '0' && u <= '9' ? u - '0' : u >= 'A' && u <= 'F' ? u - 'A' + 10 : -1;
    };
    QString text;
    for (qsizetype i = 0; i < key.size(); ++i) {
        const int high = i + 2 < key.size() && key.at(i) == QLatin1Char('/') ? hex(key.at(i + 1)) : -1;
        const int low = high >= 0 ? hex(key.at(i + 2)) : -1;
        if (low < 0) {
            text += key.at(i);
            continue;
        }
        const int value = high * 16 + low;
        text += value >= 0x80 ? QChar(0xFFFD) : value == '\r' || value == '\n' ? QChar(' ') : QChar(value);
        i += 2;
    }
    return text;
}

// Node file lines in a key's former text name that demo by its key, where they stand, so a
// demo filed before keeps its folder. Only a former text that no demo has as its key and
// that belongs to one key only is taken.
void adoptFormerKeys(std::vector<LoadedNode>& nodes, const QStringList& found, const QSet<QString>& exists)
{
    QHash<QString, QString> keyOf; // former text -> key; empty when two keys share it
    for (const QString& key : found) {
        const QString former = formerKeyText(key);
        if (former == key || exists.contains(former))
            continue;
        const auto it = keyOf.find(former);
        if (it == keyOf.end())
            keyOf.insert(former, key);
        else if (*it != key)
            it->clear();
    }
    if (keyOf.isEmpty())
        return;
    for (LoadedNode& n : nodes)
        for (QString& line : n.node.Keys) {
            const auto it = keyOf.constFind(line);
            if (it != keyOf.cend() && !it->isEmpty())
                line = *it;
        }
}

bool containsIgnoringCase(const QStringList& lines, const QString& key)
{
    for (const QString& line : lines)
        if (line.compare(key, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

NodeFileError::NodeFileError(const QString& fileName, const QString& reason)
    : std::runtime_error((reason + QStringLiteral(" \"") + platform::displayName(fileName) + QLatin1Char('"')).toStdString()),
      m_fileName(fileName)
{
}

bool IsSafeFolderName(const QString& folder)
{
    // Only a name that is a path of its own is unsafe: "Top 10...", "x..y" and "..x" are
    // plain names.
    if (folder.isEmpty() || folder == QLatin1String(".") || folder == QLatin1String(".."))
        return false;
    for (const QChar c : folder)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
            return false;
    return true;
}

QString NodeFilePath(const QString& nodeDir, const QString& folder)
{
    if (!IsSafeFolderName(folder))
        return QString();
    return nodeDir + QLatin1Char('/') + folder + NodeSuffix;
}

QStringList ReadNodeFile(const QString& path)
{
    if (path.isEmpty())
        return QStringList();
    bool exists = false;
    return linesOf(readNodeBytes(path, exists));
}

void WriteNodeFile(const QString& path, const QStringList& keys)
{
    writeNodeBytes(path, bytesOf(keys));
}

void CollectDiskKeys(const QString& dir, const QString& demosDir, QStringList& keys)
{
    QSet<QString> visited;
    collectDiskKeys(dir, demosDir, keys, visited);
}

QStringList CollectPakKeys(const QString& baseDir)
{
    QStringList keys;
    QString currentPak, prefix;
    ForEachPakDemo(baseDir, [&](const QString& pakPath, const PakCursor& member) {
        if (pakPath != currentPak) {
            currentPak = pakPath;
            prefix = DemoKey(pakPath, QString(), QString());
        }
        keys << prefix + KeyName(PakDemoCaption(pakMemberName(member)));
    });
    return keys;
}

int SyncNodes(const QString& demosDir, const QString& baseDir, const QString& nodeDir)
{
    return SyncNodes(demosDir, QStringList{baseDir}, nodeDir);
}

int SyncNodes(const QString& demosDir, const QStringList& pakDirs, const QString& nodeDir)
{
    return SyncNodesWithKeys(ExistingDemoKeys(demosDir, pakDirs), demosDir, nodeDir);
}

QStringList ExistingDemoKeys(const QString& demosDir, const QStringList& pakDirs)
{
    // 1. The keys of the demos that exist.
    QStringList found;
    CollectDiskKeys(demosDir, demosDir, found);
    for (const QString& pakDir : pakDirs)
        found += CollectPakKeys(pakDir);
    return found;
}

int SyncNodesWithKeys(const QStringList& found, const QString& demosDir, const QString& nodeDir)
{
    // 2. Every node file, ROOT.node first. All are read before anything is written.
    std::vector<LoadedNode> nodes(1);
    nodes[0].load(nodeDir, RootNodeName);
    for (const QString& name : listNodeFiles(nodeDir)) {
        if (name == RootNodeName)
            continue;
        nodes.emplace_back();
        nodes.back().load(nodeDir, name);
    }
    const QSet<QString> exists(found.cbegin(), found.cend());
    adoptFormerKeys(nodes, found, exists);

    // 3. Keys no node file lists (letter case ignored) join ROOT.node, each once.
    QSet<QString> listed;
    for (const LoadedNode& n : nodes)
        for (const QString& line : n.node.Keys)
            listed.insert(line.toCaseFolded());
    for (const QString& key : found) {
        const QString folded = key.toCaseFolded();
        if (!listed.contains(folded)) {
            listed.insert(folded);
            nodes[0].node.Keys << key;
        }
    }
    nodes[0].writeIfChanged();

    // 4. Lines that name no existing demo (letter case significant) go; every file is
    //    written back. A demos folder that cannot be listed (an unplugged disk, a folder
    //    renamed outside the program) says nothing about which demos are gone: then no
    //    line goes, so the user's filings survive until the folder is back.
    const bool demosListed = platform::isDirectory(demosDir) && platform::isReadable(demosDir);
    int total = 0;
    for (LoadedNode& n : nodes) {
        if (demosListed)
            n.node.Keys.removeIf([&exists](const QString& line) { return !exists.contains(line); });
        n.writeIfChanged();
        total += static_cast<int>(n.node.Keys.size());
    }
    NodeEntryTotal = total;
    return total;
}

void SeedRootNode(const Catalogue& catalogue, const QString& demosDir, const QString& nodeDir)
{
    const QString path = nodeDir + QLatin1Char('/') + RootNodeName;
    if (QFileInfo::exists(path))
        return;
    QStringList keys;
    keys.reserve(catalogue.size());
    for (int i = 0; i < catalogue.size(); ++i)
        keys << KeyOfRow(catalogue.at(i), demosDir);
    WriteNodeFile(path, keys);
}

namespace {

// Calls visit(folder, lines) for each node file of nodeDir that can be read, in directory
// order, until it returns false.
template <typename Visit>
void visitNodeFiles(const QString& nodeDir, Visit visit)
{
    for (const QString& name : listNodeFiles(nodeDir)) {
        QStringList lines;
        try {
            lines = ReadNodeFile(nodeDir + QLatin1Char('/') + name);
        } catch (const NodeFileError&) {
            continue;
        }
        if (!visit(name.chopped(NodeSuffix.size()), lines))
            return;
    }
}

} // namespace

QString FindNodeOfKey(const QString& key, const QString& nodeDir)
{
    QString found;
    visitNodeFiles(nodeDir, [&](const QString& folder, const QStringList& lines) {
        if (containsIgnoringCase(lines, key))
            found = folder;
        return found.isEmpty();
    });
    return found;
}

QHash<QString, QStringList> FoldersByKey(const QString& nodeDir)
{
    QHash<QString, QStringList> folders;
    visitNodeFiles(nodeDir, [&](const QString& folder, const QStringList& lines) {
        for (const QString& line : lines) {
            QStringList& of = folders[line.toCaseFolded()];
            if (of.isEmpty() || of.last() != folder)
                of << folder;
        }
        return true;
    });
    return folders;
}

void ReplaceKeyInNode(const QString& oldKey, const QString& newKey, const QString& folder,
                      const QString& nodeDir)
{
    const QString name = folder.isEmpty() ? FindNodeOfKey(oldKey, nodeDir) : folder;
    const QString path = NodeFilePath(nodeDir, name);
    if (path.isEmpty() || !platform::pathExists(path))
        return;
    QStringList lines = ReadNodeFile(path);
    for (QString& line : lines) {
        if (line.compare(oldKey, Qt::CaseInsensitive) == 0) {
            line = newKey;
            WriteNodeFile(path, lines);
            return;
        }
    }
}

QString SubdirOfRow(const DemoEntry& row, const QString& demosDir)
{
    // The key of the row without its caption: SubdirOfRow + caption is always KeyOfRow.
    return DemoKey(row.column(ColLocation), QString(), demosDir);
}

void RenameCatalogueRow(Catalogue& catalogue, const DemoEntry& row, const QString& caption)
{
    const int index = catalogue.indexOf(row.Caption, row.column(ColLocation));
    if (index >= 0)
        catalogue.rename(index, caption);
}

namespace {

// A decimal number of at most 18 digits, or -1.
qint64 digitsValue(QStringView text)
{
    if (text.isEmpty() || text.size() > 18)
        return -1;
    qint64 v = 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
        v = v * 10 + (c.unicode() - '0');
    }
    return v;
}

} // namespace

qint64 TotalTimeToSeconds(const QString& total)
{
    const qsizetype colon = total.indexOf(QLatin1Char(':'));
    if (colon < 0 || total.size() < colon + 6 || total.at(colon + 3) != QLatin1Char(':'))
        return -1;
    const qint64 h = digitsValue(QStringView(total).left(colon));
    const qint64 m = digitsValue(QStringView(total).mid(colon + 1, 2));
    const qint64 s = digitsValue(QStringView(total).mid(colon + 4, 2));
    if (h < 0 || m < 0 || s < 0 || h > 1000000000)
        return -1;
    return h * 3600 + m * 60 + s;
}

void DeleteCatalogueRow(Catalogue& catalogue, const DemoEntry& row)
{
    const int index = catalogue.indexOf(row.Caption, row.column(ColLocation));
    if (index < 0)
        return;
    const qint64 total = TotalTimeToSeconds(catalogue.CatalogueLength);
    qint64 length = -1;
    try {
        length = TimeToSeconds(catalogue.at(index).column(ColLength));
    } catch (const ConversionError&) {
    }
    if (total >= 0 && length >= 0)
        catalogue.CatalogueLength = SecondsToTime(static_cast<std::uint32_t>(qBound<qint64>(0, total - length, UINT32_MAX)));
    catalogue.removeAt(index);
}
