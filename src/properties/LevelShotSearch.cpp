#include "properties/LevelShotSearch.h"

#include "catalogue/PakDemos.h"
#include "media/PictureFromPak.h"
#include "pak/ZipRead.h"
#include "platform/DirectoryListing.h"
#include "playlist/GameInterface.h"

namespace properties {

namespace {

const QString Pak0Name = QString::fromLatin1(game::Pak0);
const QString PakExtension = QString::fromLatin1(game::PakExtension);

QStringList pakFolders(const AppPaths& paths)
{
    if (!paths.PakDirs.isEmpty())
        return paths.PakDirs;
    return paths.BaseDir.isEmpty() ? QStringList() : QStringList{paths.BaseDir};
}

// The paks of one folder in the file system's order.
QStringList paksIn(const QString& folder)
{
    QStringList names;
    platform::listDirectory(folder, [&names](const platform::DirEntry& entry) {
        if (!entry.isDirectory && IsPakFileName(entry.name))
            names << entry.name;
    });
    return names;
}

QString parentOf(const QString& folder)
{
    const qsizetype slash = folder.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QString() : folder.left(slash);
}

// A word of the referenced pak names that may name a pak below the game folder: relative,
// no ".." step, no backslash, no control character.
bool isSafeReferencedWord(const QString& word)
{
    if (word.isEmpty() || word.startsWith(QLatin1Char('/')))
        return false;
    for (const QChar c : word)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || c == QLatin1Char('\\'))
            return false;
    const QStringList steps = word.split(QLatin1Char('/'));
    return !steps.contains(QStringLiteral(".."));
}

bool holdsIgnoringCase(const QStringList& list, const QString& path)
{
    for (const QString& p : list)
        if (p.compare(path, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

bool IsStandardMap(const QString& lowerMapName)
{
    static const QStringList maps = [] {
        QStringList m;
        for (int i = 0; i <= 19; ++i)
            m << QStringLiteral("q3dm%1").arg(i);
        for (int i = 1; i <= 6; ++i)
            m << QStringLiteral("q3tourney%1").arg(i);
        for (int i = 1; i <= 4; ++i)
            m << QStringLiteral("q3ctf%1").arg(i);
        return m;
    }();
    return maps.contains(lowerMapName);
}

QStringList LevelShotSearchList(const AppPaths& paths, const QString& lowerMapName,
                                const QString& referencedPakNames)
{
    const QStringList folders = pakFolders(paths);
    QStringList list;
    auto append = [&list](const QString& path) {
        if (!holdsIgnoringCase(list, path))
            list << path;
    };
    const QString ownPak = lowerMapName + PakExtension;
    for (const QString& folder : folders)
        for (const QString& name : paksIn(folder))
            if (name.compare(ownPak, Qt::CaseInsensitive) == 0) {
                append(folder + QLatin1Char('/') + name);
                break;
            }
    if (referencedPakNames != QLatin1String("-1")) {
        const QStringList words = referencedPakNames.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (const QString& word : words) {
            if (!isSafeReferencedWord(word))
                continue;
            for (const QString& folder : folders) {
                const QString parent = parentOf(folder);
                if (!parent.isEmpty())
                    append(parent + QLatin1Char('/') + word + PakExtension);
            }
        }
    }
    for (const QString& folder : folders)
        for (const QString& name : paksIn(folder))
            if (name.compare(Pak0Name, Qt::CaseInsensitive) != 0)
                append(folder + QLatin1Char('/') + name);
    return list;
}

bool FindLevelShot(const AppPaths& paths, const QString& lowerMapName,
                   const QString& referencedPakNames, QImage& picture, QString& levelShotPak)
{
    const QString jpg = QString::fromLatin1(game::member::LevelShot).arg(lowerMapName);
    if (IsStandardMap(lowerMapName)) {
        if (!GetPictureFromPak(paths.Pak0File, jpg, picture))
            return false;
        levelShotPak = paths.Pak0File;
        return true;
    }
    const QString tga = QString::fromLatin1(game::member::LevelShotTga).arg(lowerMapName);
    for (const QString& pak : LevelShotSearchList(paths, lowerMapName, referencedPakNames)) {
        if (GetPictureFromPak(pak, jpg, picture) || GetPictureFromPak(pak, tga, picture)) {
            levelShotPak = pak;
            return true;
        }
    }
    return false;
}

QString FirstPakHolding(const AppPaths& paths, const QString& member)
{
    for (const QString& folder : pakFolders(paths))
        for (const QString& name : paksIn(folder)) {
            const QString pak = folder + QLatin1Char('/') + name;
            PakCursor cursor;
            const bool found = FindInPak(pak, member, cursor) == 0;
            ClosePakCursor(cursor);
            if (found)
                return pak;
        }
    return QString();
}

void ForgetPakDirectories() {}

} // namespace properties
