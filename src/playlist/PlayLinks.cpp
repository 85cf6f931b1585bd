#include "playlist/PlayLinks.h"

#include "catalogue/DemoFormats.h"
#include "catalogue/PakDemos.h"
#include "pak/Crc32.h"
#include "pak/ZipRead.h"
#include "pak/unzip.h"
#include "platform/NativeNames.h"
#include "platform/RegularFile.h"
#include "platform/ShellLink.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <new>

#include <sys/stat.h>
#include <unistd.h>

namespace playlinks {
namespace {

constexpr qsizetype MaxStemLength = 40;
// The longest file name the writer gives a link: stem, '-', eight digits, ".dm_" and three.
constexpr qsizetype MaxLinkFileNameLength = MaxStemLength + 1 + 8 + 7;
// The record of our entries is a list of short lines: a larger one is not ours.
constexpr std::int64_t MaxRecordSize = 64 * 1024 * 1024;
// Play-list files are read in blocks of this size.
constexpr qsizetype ScanBlock = 64 * 1024;

bool isNameCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' || u == '-';
}

const QRegularExpression& linkNamePattern()
{
    // Anchored at the very end: "$" would also let a name end in a line break.
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_-]+-[0-9a-f]{8}\\.(?:dm3|dm_[0-9]{1,3})")));
    return pattern;
}

bool isLinkFileName(const QString& name)
{
    return linkNamePattern().match(name).hasMatch();
}

using platform::EntryKind;

// Visits the demo members of a pak in central-directory order until visit returns true.
void walkPakDemos(const QString& pakPath, const std::function<bool(const QString& member, const PakCursor& cursor)>& visit)
{
    PakCursor cursor;
    for (int code = FindFirstInPak(pakPath, PakDemoFolderPattern, cursor); code == 0;
         code = FindNextInPak(PakDemoFolderPattern, cursor)) {
        const QString member = pakMemberName(cursor);
        if (IsPakDemoMemberName(member) && visit(member, cursor))
            break;
    }
    ClosePakCursor(cursor);
}

// The member's bytes; empty with false when it cannot be extracted.
bool extractMember(const QString& pakPath, const PakMember& member, QByteArray& bytes)
{
    // A declared size the member's compressed size cannot produce is never allocated.
    if (member.size > UnzipMaxSize(member.method, member.compressedSize))
        return false;
    try {
        bytes.resize(static_cast<qsizetype>(member.size));
    } catch (const std::bad_alloc&) {
        return false;
    }
    std::uint32_t size = member.size;
    if (unzipfiletomemory(pakPath, reinterpret_cast<std::uint8_t*>(bytes.data()), size, member.headerOffset) != 0) {
        bytes.clear();
        return false;
    }
    bytes.truncate(static_cast<qsizetype>(size));
    return true;
}

// The size of what stands at path itself (a link's own size); -1 when nothing does.
qint64 entrySize(const QString& path)
{
    struct stat st {};
    return ::lstat(platform::encodeName(path).constData(), &st) == 0 ? qint64(st.st_size) : -1;
}

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Every "demo .reelcaster/<name>" of a play-list file, wherever it stands after the header:
// a hand-edited list keeps its links as long as it names them. The file is read in blocks,
// so a file of any size takes one block of memory, and one that is no play list is read no
// further than its first line.
void addLinksNamedBy(const QString& file, QSet<QString>& names)
{
    const int fd = platform::openRegularFile(file);
    if (fd < 0)
        return;
    const QByteArray header("Reelcaster Play List");
    const QByteArray word = QByteArray("demo ") + PlayLinkFolder + '/';
    // The text after "demo " that can still be a link's path once trimmed.
    constexpr qsizetype MaxNamed = 4 * MaxLinkFileNameLength;
    QByteArray text; // read and not yet done with
    bool inList = false;
    for (bool atEnd = false; !atEnd;) {
        const qsizetype kept = text.size();
        text.resize(kept + ScanBlock);
        const std::int64_t got = platform::readUpTo(fd, text.data() + kept, ScanBlock);
        text.resize(kept + qsizetype(std::max<std::int64_t>(got, 0)));
        atEnd = got < ScanBlock;
        if (!inList) {
            const qsizetype at = text.indexOf(header);
            const qsizetype lineEnd = text.indexOf('\n');
            if (at >= 0 && (lineEnd < 0 || at < lineEnd)) {
                inList = true;
                text.remove(0, at + header.size());
            } else if (lineEnd >= 0) {
                break; // a first line without the header: no play list
            } else {
                text.remove(0, std::max<qsizetype>(0, text.size() - (header.size() - 1)));
                continue;
            }
        }
        qsizetype done = std::max<qsizetype>(0, text.size() - (word.size() - 1)); // may begin a word
        for (qsizetype at = text.indexOf(word); at >= 0; at = text.indexOf(word, at + 1)) {
            const qsizetype from = at + 5; // after "demo "
            const qsizetype limit = std::min(text.size(), from + MaxNamed);
            qsizetype end = from;
            while (end < limit && text[end] != ';' && text[end] != '\r' && text[end] != '\n' && text[end] != '"')
                ++end;
            if (end == text.size() && !atEnd) {
                done = at; // its end is in the next block
                break;
            }
            const QString name = LinkFileNameOfPlayPath(QString::fromUtf8(text.mid(from, end - from)).trimmed());
            if (!name.isEmpty())
                names.insert(name);
        }
        text.remove(0, done);
    }
    ::close(fd);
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

const PakMember* PakDemoFolders::memberOf(const DemoEntry& entry)
{
    const QString pakPath = entry.column(ColLocation);
    auto pak = m_paks.constFind(pakPath);
    if (pak == m_paks.cend()) {
        // The first demo member of each caption, with its path after "demos\".
        QHash<QString, PakMember> members;
        walkPakDemos(pakPath, [&members](const QString& name, const PakCursor& cursor) {
            const QString caption = PakDemoCaption(name);
            if (!members.contains(caption)) {
                const qsizetype start = qsizetype(std::strlen(game::DemosFolder)) + 1;
                PakMember member{name, name.mid(start, name.lastIndexOf(QLatin1Char('\\')) + 1 - start),
                                 cursor.Size, cursor.CompressedSize, cursor.HeaderOffset, cursor.Method};
                member.folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
                members.insert(caption, member);
            }
            return false;
        });
        pak = m_paks.insert(pakPath, members);
    }
    const auto member = pak->constFind(entry.Caption);
    return member == pak->cend() ? nullptr : &*member;
}

QString PakDemoFolders::folderOf(const DemoEntry& entry)
{
    const PakMember* member = memberOf(entry);
    return member ? member->folder : QString();
}

QString PlayPathOfLink(const QString& linkFileName)
{
    // The game is given a later format's extension, which names its protocol; a .dm3 none.
    return QLatin1String(PlayLinkFolder) + QLatin1Char('/') +
           (demoformat::ProtocolOfName(linkFileName) ? linkFileName
                                                     : linkFileName.chopped(qsizetype(std::strlen(DemoFileExtension))));
}

QString PlayLinkPath(const DemoEntry& entry)
{
    return PlayPathOfLink(PlayLinkFileName(entry));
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

PlayLink PlayLinkOf(const DemoEntry& entry, PakDemoFolders& paks)
{
    PlayLink link;
    link.fileName = PlayLinkFileName(entry);
    if (IsPakFileName(entry.column(ColLocation))) {
        link.pak = entry.column(ColLocation);
        if (const PakMember* member = paks.memberOf(entry))
            link.member = *member;
    } else {
        const QString demo = DemoFullPath(entry);
        link.demoFile = QDir::cleanPath(QDir::isAbsolutePath(demo) ? demo : QDir::currentPath() + QLatin1Char('/') + demo);
    }
    return link;
}

// ---- The folder and its record ---------------------------------------------------------

LinkFolder::LinkFolder(const QString& gameDemosDir)
{
    if (gameDemosDir.isEmpty())
        return;
    m_folder = gameDemosDir + QLatin1Char('/') + QLatin1String(PlayLinkFolder);
    switch (platform::entryKind(m_folder)) {
    case EntryKind::Missing:
        return; // made by the first link
    case EntryKind::Directory:
        m_exists = true;
        break;
    case EntryKind::SymbolicLink:
        m_problem = LinkFailure{LinkProblem::Refused, m_folder + QStringLiteral(" is a symbolic link, not a folder; left as it is")};
        return;
    case EntryKind::RegularFile:
        m_problem = LinkFailure{LinkProblem::Refused, m_folder + QStringLiteral(" is a file, not a folder; left as it is")};
        return;
    case EntryKind::Other:
        m_problem = LinkFailure{LinkProblem::Refused, m_folder + QStringLiteral(" is a special file, not a folder; left as it is")};
        return;
    }
    // The record: only a regular file of our own folder, never a link to elsewhere.
    const QString recordPath = m_folder + QLatin1Char('/') + QLatin1String(ManifestFile);
    const EntryKind kind = platform::entryKind(recordPath);
    if (kind == EntryKind::Missing)
        return;
    platform::FileFacts facts;
    const int fd = kind == EntryKind::RegularFile ? platform::openRegularFile(recordPath, &facts) : -1;
    if (fd < 0 || facts.size > MaxRecordSize) {
        if (fd >= 0)
            ::close(fd);
        m_problem = kind != EntryKind::RegularFile || facts.size > MaxRecordSize
                        ? LinkFailure{LinkProblem::Refused, recordPath + QStringLiteral(" is not a record of Reelcaster's; left as it is")}
                        : LinkFailure{LinkProblem::Failed, QStringLiteral("cannot read %1: %2").arg(recordPath, errnoText(facts.error))};
        return;
    }
    QByteArray bytes(qsizetype(facts.size), Qt::Uninitialized);
    const std::int64_t got = platform::readUpTo(fd, bytes.data(), facts.size);
    ::close(fd);
    bytes.truncate(qsizetype(std::max<std::int64_t>(got, 0)));
    // "<name> <inode> <size> <seconds> <nanoseconds>" per line; anything else is passed over.
    for (const QByteArray& line : bytes.split('\n')) {
        const QList<QByteArray> fields = line.trimmed().split(' ');
        if (fields.size() != 5)
            continue;
        const QString name = QString::fromLatin1(fields[0]);
        bool ok[4] = {};
        const Stamp stamp{fields[1].toULongLong(&ok[0]), fields[2].toLongLong(&ok[1]), fields[3].toLongLong(&ok[2]),
                          fields[4].toLongLong(&ok[3])};
        if (isLinkFileName(name) && ok[0] && ok[1] && ok[2] && ok[3])
            m_ours.insert(name, stamp);
    }
}

std::optional<LinkFolder::Stamp> LinkFolder::stampOf(const QString& name) const
{
    struct stat st {};
    if (::lstat(platform::encodeName(m_folder + QLatin1Char('/') + name).constData(), &st) != 0)
        return std::nullopt;
    return Stamp{quint64(st.st_ino), qint64(st.st_size), qint64(st.st_mtim.tv_sec), qint64(st.st_mtim.tv_nsec)};
}

bool LinkFolder::isOurs(const QString& name) const
{
    const auto recorded = m_ours.constFind(name);
    return recorded != m_ours.cend() && stampOf(name) == *recorded;
}

void LinkFolder::record(const QString& name)
{
    if (const std::optional<Stamp> stamp = stampOf(name))
        m_ours.insert(name, *stamp);
    else
        m_ours.remove(name);
}

void LinkFolder::saveRecord()
{
    QStringList names = m_ours.keys();
    names.sort();
    QByteArray bytes = "// Reelcaster play links: the entries of this folder the program made "
                       "(name, inode, size, modification time). It never touches any other.\r\n";
    for (const QString& name : names) {
        const Stamp& s = m_ours[name];
        bytes += name.toLatin1() + ' ' + QByteArray::number(s.inode) + ' ' + QByteArray::number(s.size) + ' ' +
                 QByteArray::number(s.seconds) + ' ' + QByteArray::number(s.nanoseconds) + "\r\n";
    }
    // A record that cannot be written leaves the new entries unrecorded: they are then
    // kept like a user's own, which loses nothing.
    QString error;
    platform::writeFileReplacing(m_folder + QLatin1Char('/') + QLatin1String(ManifestFile), bytes, error);
}

QHash<QString, LinkFailure> LinkFolder::make(const std::vector<PlayLink>& links)
{
    QHash<QString, LinkFailure> failures;
    if (links.empty() || m_folder.isEmpty())
        return failures;
    if (!m_problem && !m_exists) {
        errno = 0;
        if (platform::makeDirectories(m_folder) && platform::entryKind(m_folder) == EntryKind::Directory)
            m_exists = true;
        else
            m_problem = LinkFailure{LinkProblem::Failed, QStringLiteral("cannot make the folder %1: %2").arg(m_folder, errnoText(errno))};
    }
    if (m_problem) {
        for (const PlayLink& link : links)
            failures.insert(link.fileName, *m_problem);
        return failures;
    }
    bool changed = false;
    for (const PlayLink& link : links) {
        const QString path = m_folder + QLatin1Char('/') + link.fileName;
        const bool copy = !link.pak.isEmpty();
        if (copy ? !link.member : !platform::isRegularFile(link.demoFile))
            continue; // the demo is gone
        QString existingTarget;
        const EntryKind kind = platform::entryKind(path, &existingTarget);
        const bool ours = kind != EntryKind::Missing && isOurs(link.fileName);
        // What already stands there serves, whoever made it: a link to the demo, a copy of
        // ours of the member's size, or a file of the user's with the member's very bytes.
        if (!copy && kind == EntryKind::SymbolicLink && existingTarget == link.demoFile)
            continue;
        const bool sameSize = copy && kind == EntryKind::RegularFile && entrySize(path) == qint64(link.member->size);
        if (ours && sameSize)
            continue;
        const LinkFailure notOurs{LinkProblem::Refused, path + QStringLiteral(" was not made by Reelcaster; left as it is")};
        if (kind != EntryKind::Missing && !ours && !sameSize) {
            failures.insert(link.fileName, notOurs);
            continue;
        }
        QByteArray bytes;
        if (copy && !extractMember(link.pak, *link.member, bytes)) {
            failures.insert(link.fileName, {LinkProblem::Damaged, QStringLiteral("cannot extract %1 from %2")
                                                                       .arg(link.member->name, link.pak)});
            continue;
        }
        if (kind != EntryKind::Missing && !ours) {
            QByteArray present;
            QString error;
            if (!platform::readRegularFile(path, present, error) || present != bytes)
                failures.insert(link.fileName, notOurs);
            continue;
        }
        // Ours or free from here on. A link of ours makes way (never written through), and a
        // copy of ours is replaced in place.
        if (kind == EntryKind::SymbolicLink || (!copy && kind == EntryKind::RegularFile)) {
            platform::removeFile(path);
            m_ours.remove(link.fileName);
            changed = true;
        }
        QString error;
        bool made;
        if (copy) {
            made = platform::writeFileReplacing(path, bytes, error);
        } else {
            made = platform::makeSymbolicLink(link.demoFile, path);
            if (!made)
                error = QStringLiteral("cannot make the link %1: %2").arg(path, errnoText(errno));
        }
        if (!made) {
            failures.insert(link.fileName, {LinkProblem::Failed, error});
            continue;
        }
        record(link.fileName);
        changed = true;
    }
    if (changed)
        saveRecord();
    return failures;
}

void LinkFolder::clean(const QSet<QString>& keep)
{
    if (!m_exists || m_problem)
        return;
    bool changed = false;
    const QStringList names = m_ours.keys();
    for (const QString& name : names) {
        if (!isOurs(name)) {
            m_ours.remove(name); // gone, or no longer the file we made: not ours any more
            changed = true;
            continue;
        }
        const QString path = m_folder + QLatin1Char('/') + name;
        const bool dangling = platform::entryKind(path) == EntryKind::SymbolicLink && !platform::isRegularFile(path);
        if ((!keep.contains(name) || dangling) && platform::removeFile(path)) {
            m_ours.remove(name);
            changed = true;
        }
    }
    if (changed)
        saveRecord();
}

QSet<QString> LinksNamedByPlayLists(const QString& dir)
{
    QSet<QString> names;
    if (dir.isEmpty())
        return names;
    const QFileInfoList files =
        QDir(dir).entryInfoList({QStringLiteral("*.cfg")}, QDir::Files | QDir::Hidden | QDir::Readable);
    for (const QFileInfo& info : files)
        addLinksNamedBy(info.filePath(), names);
    return names;
}

} // namespace playlinks
