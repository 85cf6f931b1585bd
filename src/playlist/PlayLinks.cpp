#include "playlist/PlayLinks.h"

#include "catalogue/DemoFormats.h"
#include "catalogue/PakDemos.h"
#include "pak/Crc32.h"
#include "pak/ZipRead.h"
#include "pak/unzip.h"
#include "platform/NativeNames.h"
#include "platform/ShellLink.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cstring>
#include <functional>
#include <new>

namespace playlinks {
namespace {

constexpr qsizetype MaxStemLength = 40;

bool isNameCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' || u == '-';
}

const QRegularExpression& linkNamePattern()
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_-]+-[0-9a-f]{8}\\.(dm3|dm_[0-9]{1,3})$"));
    return pattern;
}

bool isLinkFileName(const QString& name)
{
    return linkNamePattern().match(name).hasMatch();
}

QString linkFolderOf(const QString& gameDemosDir)
{
    return gameDemosDir + QLatin1Char('/') + QLatin1String(PlayLinkFolder);
}

using platform::EntryKind;

// Our folder below the game's demos folder, made when missing; empty when it cannot be
// had or is something else than a plain directory (a link to elsewhere is not used).
QString ensureLinkFolder(const QString& gameDemosDir)
{
    if (gameDemosDir.isEmpty())
        return QString();
    const QString folder = linkFolderOf(gameDemosDir);
    if (platform::entryKind(folder) == EntryKind::Missing)
        platform::makeDirectories(folder);
    return platform::entryKind(folder) == EntryKind::Directory ? folder : QString();
}

void makeDiskLink(const DemoEntry& entry, const QString& linkPath)
{
    const QString demo = DemoFullPath(entry);
    if (!platform::isRegularFile(demo))
        return;
    const QString target = QDir::cleanPath(QDir::isAbsolutePath(demo) ? demo : QDir::currentPath() + QLatin1Char('/') + demo);
    QString existing;
    switch (platform::entryKind(linkPath, &existing)) {
    case EntryKind::SymbolicLink:
        if (existing == target)
            return;
        [[fallthrough]];
    case EntryKind::RegularFile:
        platform::removeFile(linkPath);
        break;
    case EntryKind::Missing:
        break;
    default:
        return;
    }
    platform::makeSymbolicLink(target, linkPath);
}

// Visits the demo members of a pak in central-directory order until visit returns true;
// true when it did (the cursor then describes that member).
bool walkPakDemos(const QString& pakPath, PakCursor& cursor, const std::function<bool(const QString& member)>& visit)
{
    bool stopped = false;
    for (int code = FindFirstInPak(pakPath, PakDemoFolderPattern, cursor); code == 0;
         code = FindNextInPak(PakDemoFolderPattern, cursor)) {
        const QString member = pakMemberName(cursor);
        if (IsPakDemoMemberName(member) && visit(member)) {
            stopped = true;
            break;
        }
    }
    ClosePakCursor(cursor);
    return stopped;
}

void extractPakMember(const DemoEntry& entry, const QString& filePath)
{
    const QString pakPath = entry.column(ColLocation);
    PakCursor cursor;
    const bool found =
        walkPakDemos(pakPath, cursor, [&entry](const QString& member) { return PakDemoCaption(member) == entry.Caption; });
    // A declared size the member's compressed size cannot produce is never allocated.
    if (!found || cursor.Size > UnzipMaxSize(cursor.Method, cursor.CompressedSize))
        return;
    const EntryKind kind = platform::entryKind(filePath);
    if (kind != EntryKind::Missing && kind != EntryKind::RegularFile && kind != EntryKind::SymbolicLink)
        return;
    if (kind == EntryKind::RegularFile && QFileInfo(filePath).size() == cursor.Size)
        return;
    QByteArray bytes;
    try {
        bytes.resize(cursor.Size);
    } catch (const std::bad_alloc&) {
        return;
    }
    std::uint32_t size = static_cast<std::uint32_t>(cursor.Size);
    if (unzipfiletomemory(pakPath, reinterpret_cast<std::uint8_t*>(bytes.data()), size, cursor.HeaderOffset) != 0)
        return;
    bytes.truncate(static_cast<qsizetype>(size));
    if (kind == EntryKind::SymbolicLink)
        platform::removeFile(filePath); // the copy takes the link's place; the link's target stays
    QString error;
    platform::writeFileReplacing(filePath, bytes, error);
}

} // namespace

bool IsPlainPlayPath(const QString& path)
{
    if (path.isEmpty() || path.size() > MaxPlainPathLength || path.startsWith(QLatin1Char('/')) ||
        path.contains(QLatin1String("//")) ||
        path.contains(QLatin1String("..")))
        return false;
    for (QChar c : path)
        if (!isNameCharacter(c) && c != QLatin1Char('.') && c != QLatin1Char('/'))
            return false;
    return true;
}

QString DemoFullPath(const DemoEntry& entry)
{
    return entry.column(ColLocation) + QLatin1Char('/') + demoformat::DemoFileName(entry.Caption);
}

QString PlayLinkFileName(const DemoEntry& entry)
{
    QString stem;
    for (QChar c : entry.Caption) {
        if (stem.size() == MaxStemLength)
            break;
        stem += isNameCharacter(c) ? c : QLatin1Char('_');
    }
    if (stem.isEmpty())
        stem = QStringLiteral("demo");
    const QByteArray full = platform::encodeName(DemoFullPath(entry));
    const std::uint32_t crc = pak::crc32(reinterpret_cast<const std::uint8_t*>(full.constData()),
                                         static_cast<std::size_t>(full.size()));
    return stem + QLatin1Char('-') + QStringLiteral("%1").arg(crc, 8, 16, QLatin1Char('0')) + LinkExtension(entry);
}

QString LinkExtension(const DemoEntry& entry)
{
    const int protocol = demoformat::ProtocolOfName(entry.Caption);
    return protocol ? QStringLiteral(".dm_%1").arg(protocol) : QString::fromLatin1(DemoFileExtension);
}

QString PakDemoFolders::folderOf(const DemoEntry& entry)
{
    const QString pakPath = entry.column(ColLocation);
    auto pak = m_folders.constFind(pakPath);
    if (pak == m_folders.cend()) {
        // Every demo member's folder below demos, the first member of each caption.
        QHash<QString, QString> folders;
        PakCursor cursor;
        walkPakDemos(pakPath, cursor, [&folders](const QString& member) {
            const QString caption = PakDemoCaption(member);
            if (!folders.contains(caption)) {
                // The path after "demos\" up to the file name, with its last separator.
                const qsizetype start = qsizetype(std::strlen(game::DemosFolder)) + 1;
                QString folder = member.mid(start, member.lastIndexOf(QLatin1Char('\\')) + 1 - start);
                folders.insert(caption, folder.replace(QLatin1Char('\\'), QLatin1Char('/')));
            }
            return false;
        });
        pak = m_folders.insert(pakPath, folders);
    }
    return pak->value(entry.Caption);
}

QString PlayLinkPath(const DemoEntry& entry)
{
    const QString name = PlayLinkFileName(entry);
    // The game is given a later format's extension, which names its protocol; a .dm3 none.
    return QLatin1String(PlayLinkFolder) + QLatin1Char('/') +
           (demoformat::ProtocolOfName(name) ? name : name.chopped(qsizetype(std::strlen(DemoFileExtension))));
}

QString LinkFileNameOfPlayPath(const QString& playPath)
{
    const QString front = QLatin1String(PlayLinkFolder) + QLatin1Char('/');
    if (!playPath.startsWith(front))
        return QString();
    QString name = playPath.mid(front.size());
    if (!demoformat::ProtocolOfName(name))
        name += QLatin1String(DemoFileExtension);
    return isLinkFileName(name) ? name : QString();
}

void MakePlayLinks(const std::vector<DemoEntry>& entries, const QStringList& playPaths,
                   const QString& gameDemosDir)
{
    QString folder;
    for (std::size_t i = 0; i < entries.size() && i < static_cast<std::size_t>(playPaths.size()); ++i) {
        const QString name = LinkFileNameOfPlayPath(playPaths[static_cast<qsizetype>(i)]);
        if (name.isEmpty())
            continue;
        if (folder.isEmpty())
            folder = ensureLinkFolder(gameDemosDir);
        if (folder.isEmpty())
            return;
        const DemoEntry& entry = entries[i];
        const QString linkPath = folder + QLatin1Char('/') + name;
        if (IsPakFileName(entry.column(ColLocation)))
            extractPakMember(entry, linkPath);
        else
            makeDiskLink(entry, linkPath);
    }
}

QSet<QString> LinksNamedByPlayLists(const QString& dir)
{
    QSet<QString> names;
    if (dir.isEmpty())
        return names;
    const QFileInfoList files =
        QDir(dir).entryInfoList({QStringLiteral("*.cfg")}, QDir::Files | QDir::Hidden | QDir::Readable);
    for (const QFileInfo& info : files) {
        QByteArray bytes;
        QString error;
        if (!platform::readRegularFile(info.filePath(), bytes, error))
            continue;
        const qsizetype lineEnd = bytes.indexOf('\n');
        if (!QString::fromUtf8(bytes.left(lineEnd)).contains(QLatin1String("Reelcaster Play List")))
            continue;
        // Every "demo <path>;" of the file, wherever it stands: a hand-edited list keeps
        // its links as long as it names them.
        const QString text = QString::fromUtf8(bytes);
        const QString word = QStringLiteral("demo ") + QLatin1String(PlayLinkFolder) + QLatin1Char('/');
        for (qsizetype at = text.indexOf(word); at >= 0; at = text.indexOf(word, at + 1)) {
            qsizetype end = at + 5;
            while (end < text.size() && text[end] != QLatin1Char(';') && text[end] != QLatin1Char('\r') &&
                   text[end] != QLatin1Char('\n') && text[end] != QLatin1Char('"'))
                ++end;
            const QString name = LinkFileNameOfPlayPath(text.mid(at + 5, end - at - 5).trimmed());
            if (!name.isEmpty())
                names.insert(name);
        }
    }
    return names;
}

void CleanPlayLinks(const QString& gameDemosDir, const QSet<QString>& keep)
{
    if (gameDemosDir.isEmpty())
        return;
    const QString folder = linkFolderOf(gameDemosDir);
    if (platform::entryKind(folder) != EntryKind::Directory)
        return;
    // Our names are ASCII: the listing's decoding cannot change them.
    const QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        if (!isLinkFileName(name))
            continue;
        const QString path = folder + QLatin1Char('/') + name;
        const EntryKind kind = platform::entryKind(path);
        bool remove = false;
        if (kind == EntryKind::SymbolicLink)
            remove = !keep.contains(name) || !platform::isRegularFile(path); // follows the link
        else if (kind == EntryKind::RegularFile)
            remove = !keep.contains(name);
        if (remove)
            platform::removeFile(path);
    }
}

} // namespace playlinks
