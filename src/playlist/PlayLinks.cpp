#include "playlist/PlayLinks.h"

#include "catalogue/PakDemos.h"
#include "pak/Crc32.h"
#include "pak/ZipRead.h"
#include "pak/unzip.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <cerrno>
#include <memory>
#include <new>

#include <sys/stat.h>
#include <unistd.h>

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
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_-]+-[0-9a-f]{8}\\.dm3$"));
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

enum class Kind { Missing, Link, File, Other };

// What a path is, without following a link; target receives a link's target.
Kind kindOf(const QString& path, QByteArray* target = nullptr)
{
    const QByteArray encoded = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(encoded.constData(), &st) != 0)
        return Kind::Missing;
    if (S_ISLNK(st.st_mode)) {
        if (target) {
            QByteArray buffer(4096, Qt::Uninitialized);
            const ssize_t n = ::readlink(encoded.constData(), buffer.data(), static_cast<std::size_t>(buffer.size()));
            *target = n > 0 ? buffer.left(n) : QByteArray();
        }
        return Kind::Link;
    }
    return S_ISREG(st.st_mode) ? Kind::File : Kind::Other;
}

// Our folder below the game's demos folder, made when missing; empty when it cannot be
// had or is something else than a plain directory (a link to elsewhere is not used).
QString ensureLinkFolder(const QString& gameDemosDir)
{
    if (gameDemosDir.isEmpty())
        return QString();
    const QString folder = linkFolderOf(gameDemosDir);
    const QByteArray encoded = QFile::encodeName(folder);
    struct stat st {};
    if (::lstat(encoded.constData(), &st) != 0) {
        if (!QDir().mkpath(folder))
            return QString();
        if (::lstat(encoded.constData(), &st) != 0)
            return QString();
    }
    return S_ISDIR(st.st_mode) ? folder : QString();
}

void makeDiskLink(const DemoEntry& entry, const QString& linkPath)
{
    const QFileInfo demo(DemoFullPath(entry));
    if (!demo.isFile())
        return;
    const QByteArray target = QFile::encodeName(demo.absoluteFilePath());
    QByteArray existing;
    switch (kindOf(linkPath, &existing)) {
    case Kind::Link:
        if (existing == target)
            return;
        [[fallthrough]];
    case Kind::File:
        QFile::remove(linkPath);
        break;
    case Kind::Other:
        return;
    case Kind::Missing:
        break;
    }
    (void)::symlink(target.constData(), QFile::encodeName(linkPath).constData());
}

void extractPakMember(const DemoEntry& entry, const QString& filePath)
{
    const QString pakPath = entry.column(ColLocation);
    PakCursor cursor;
    bool found = false;
    for (int code = FindFirstInPak(pakPath, PakDemoPattern, cursor); code == 0;
         code = FindNextInPak(PakDemoPattern, cursor)) {
        if (PakDemoCaption(pakMemberName(cursor)) == entry.Caption) {
            found = true;
            break;
        }
    }
    ClosePakCursor(cursor);
    if (!found || cursor.Size < 0)
        return;
    const Kind kind = kindOf(filePath);
    if (kind == Kind::Other)
        return;
    if (kind == Kind::File && QFileInfo(filePath).size() == cursor.Size)
        return;
    std::uint32_t size = static_cast<std::uint32_t>(cursor.Size);
    std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[size ? size : 1]);
    if (!buffer)
        return;
    if (unzipfiletomemory(pakPath, buffer.get(), size, cursor.HeaderOffset) != 0)
        return;
    if (kind == Kind::Link)
        QFile::remove(filePath); // the file takes the link's place, the link's target stays
    QSaveFile out(filePath);
    if (!out.open(QIODevice::WriteOnly))
        return;
    out.write(reinterpret_cast<const char*>(buffer.get()), static_cast<qint64>(size));
    out.commit();
}

} // namespace

bool IsPlainPlayPath(const QString& path)
{
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')) || path.contains(QLatin1String("//")) ||
        path.contains(QLatin1String("..")))
        return false;
    for (QChar c : path)
        if (!isNameCharacter(c) && c != QLatin1Char('.') && c != QLatin1Char('/'))
            return false;
    return true;
}

QString DemoFullPath(const DemoEntry& entry)
{
    return entry.column(ColLocation) + QLatin1Char('/') + entry.Caption + QLatin1String(DemoFileExtension);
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
    const QByteArray full = DemoFullPath(entry).toUtf8();
    const std::uint32_t crc = pak::crc32(reinterpret_cast<const std::uint8_t*>(full.constData()),
                                         static_cast<std::size_t>(full.size()));
    return stem + QLatin1Char('-') + QStringLiteral("%1").arg(crc, 8, 16, QLatin1Char('0')) +
           QLatin1String(DemoFileExtension);
}

QString PlayLinkPath(const DemoEntry& entry)
{
    return QLatin1String(PlayLinkFolder) + QLatin1Char('/') + PlayLinkFileName(entry).chopped(4);
}

QString LinkFileNameOfPlayPath(const QString& playPath)
{
    const QString front = QLatin1String(PlayLinkFolder) + QLatin1Char('/');
    if (!playPath.startsWith(front))
        return QString();
    const QString name = playPath.mid(front.size()) + QLatin1String(DemoFileExtension);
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
        QFile file(info.filePath());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        if (!QString::fromUtf8(file.readLine(4096)).contains(QLatin1String("Reelcaster Play List")))
            continue;
        // Every "demo <path>;" of the file, wherever it stands: a hand-edited list keeps
        // its links as long as it names them.
        const QString text = QString::fromUtf8(file.readAll());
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
    struct stat st {};
    if (::lstat(QFile::encodeName(folder).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return;
    const QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        if (!isLinkFileName(name))
            continue;
        const QString path = folder + QLatin1Char('/') + name;
        const Kind kind = kindOf(path);
        bool remove = false;
        if (kind == Kind::Link)
            remove = !keep.contains(name) || !QFileInfo(path).exists(); // exists() follows the link
        else if (kind == Kind::File)
            remove = !keep.contains(name);
        if (remove)
            ::unlink(QFile::encodeName(path).constData());
    }
}

} // namespace playlinks
