#include "properties/LevelShotSearch.h"

#include "catalogue/PakDemos.h"
#include "game/GameInterface.h"
#include "media/PictureFromPak.h"
#include "pak/ZipRead.h"
#include "platform/DirectoryListing.h"
#include "platform/FileStamp.h"
#include "platform/NativeNames.h"

#include <QHash>
#include <QSet>
#include <QList>

#include <algorithm>
#include <memory>
#include <vector>

// What a search learns of the paks is kept for the run, so that opening the properties
// dialog again costs one stat per pak instead of reading thousands of central directories:
//  - per pak folder: its paks in the file system's order, valid while the folder's stamp
//    (size, times in nanoseconds, inode, device) stays the same;
//  - per pak: the names of its members below the folders searches ask about (level shots,
//    player models), ASCII letters lower-cased, valid while the pak's stamp stays the same.
// A folder's stamp, and the stamp of a pak read again, is taken before the reading, so a
// change during the reading shows next time. A pak read for the first time is stamped at the
// next search, and that stamp counts only when the pak's last change lies safely before the
// reading began. A stamp too fresh to tell a later change (file times are kept in coarse
// steps) is not trusted, and that folder or pak is read again next time.
// Everything runs on the user-interface thread. Picture loading pumps messages, so a search
// may run inside another: the kept state is only ever replaced, never changed in place,
// and each search walks its own copies.

namespace properties {

namespace {

const QString Pak0Name = QString::fromLatin1(game::Pak0);
const QString PakExtension = QString::fromLatin1(game::PakExtension);

// The member folders whose names are kept ('\' separated, ASCII lower case).
const QByteArray KeptFolders[] = {QByteArrayLiteral("levelshots\\"), QByteArrayLiteral("models\\players\\")};

// A member name as FindInPak compares it: its Latin-1 bytes, ASCII letters lower-cased.
QByteArray asciiFolded(QByteArray name)
{
    for (char& c : name)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return name;
}

bool isKeptName(const QByteArray& folded)
{
    for (const QByteArray& folder : KeptFolders)
        if (folded.startsWith(folder))
            return true;
    return false;
}

// isKeptName of a member name as the reader gives it, without copying it.
bool startsWithKeptFolder(const char* name)
{
    for (const QByteArray& folder : KeptFolders) {
        qsizetype i = 0;
        for (; i < folder.size(); ++i) {
            char c = name[i];
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
            if (c != folder[i])
                break;
        }
        if (i == folder.size())
            return true;
    }
    return false;
}

// What is known of one pak.
struct KeptPak {
    // A pak read for the first time is not looked at separately (that would cost a first
    // opening one more system call per pak): readNs is the clock when its reading began,
    // and the first stamp taken later counts when the pak's last change lies safely before
    // that moment. Otherwise the stamp was taken just before the reading.
    platform::FileStamp stamp;
    bool stamped = false;
    bool settled = false; // stamped, and too old for a later change to keep it
    std::int64_t readNs = 0;
    std::vector<QByteArray> members; // kept names, sorted

    bool holds(const QByteArray& folded) const
    {
        return std::binary_search(members.begin(), members.end(), folded);
    }
};
using KeptPakPtr = std::shared_ptr<const KeptPak>;

// One pak of a pak folder.
struct PakFile {
    QString path;
    QString lowerPath;   // for the comparisons that ignore letter case
    QByteArray system;   // the path's bytes
    bool isPak0 = false;
    bool caseTwin = false; // an earlier pak of the folder has the same name but for letter case
};

// What is known of a pak folder (implicitly shared: copies are cheap and never change).
struct KeptFolder {
    platform::FileStamp stamp;
    bool settled = false;
    QList<PakFile> paks;
    QHash<QString, qsizetype> firstByLowerPath; // the first pak of each name, letter case ignored
    bool hasCaseTwins = false;
};

QHash<QString, KeptPakPtr>& keptPaks()
{
    static QHash<QString, KeptPakPtr> paks;
    return paks;
}

QHash<QString, KeptFolder>& keptFolders()
{
    static QHash<QString, KeptFolder> folders;
    return folders;
}

// Reads the kept names of a pak's central directory (nothing for a pak that cannot be read:
// it is passed over as the loaders would pass it over), with the stamp taken just before
// when there is one.
std::shared_ptr<KeptPak> readPak(const QString& path, const platform::FileStamp* stamp, std::int64_t nowNs)
{
    auto kept = std::make_shared<KeptPak>();
    kept->readNs = nowNs;
    if (stamp) {
        kept->stamp = *stamp;
        kept->stamped = true;
        kept->settled = platform::stampIsSettled(*stamp, nowNs);
        if (!stamp->regular)
            return kept;
    }
    PakCursor cursor; // the reader opens regular files only
    for (int code = GetFirstInPak(path, cursor); code == 0; code = GetNextInPak(cursor)) {
        if (startsWithKeptFolder(cursor.Name))
            kept->members.push_back(asciiFolded(QByteArray(cursor.Name)));
    }
    ClosePakCursor(cursor);
    std::sort(kept->members.begin(), kept->members.end());
    kept->members.erase(std::unique(kept->members.begin(), kept->members.end()), kept->members.end());
    kept->members.shrink_to_fit();
    return kept;
}

// What is known of the pak at path, read again when it changed; null when nothing is there.
KeptPakPtr keptPak(const QString& path, const QByteArray& system)
{
    auto& paks = keptPaks();
    const std::int64_t now = platform::systemClockNs();
    const auto it = paks.constFind(path);
    if (it == paks.constEnd()) {
        KeptPakPtr kept = readPak(path, nullptr, now);
        paks.insert(path, kept);
        return kept;
    }
    platform::FileStamp stamp;
    if (!platform::stampOf(system, stamp)) {
        paks.remove(path);
        return nullptr;
    }
    const KeptPak& known = **it;
    if (known.stamped ? known.settled && known.stamp == stamp : platform::stampIsSettled(stamp, known.readNs)) {
        if (known.stamped)
            return *it;
        // Unchanged since before it was read: this stamp is its first.
        auto adopted = std::make_shared<KeptPak>(known);
        adopted->stamp = stamp;
        adopted->stamped = true;
        adopted->settled = true;
        paks.insert(path, adopted);
        return adopted;
    }
    KeptPakPtr kept = readPak(path, &stamp, now);
    paks.insert(path, kept);
    return kept;
}

PakFile pakFile(const QString& path, bool isPak0)
{
    PakFile pak;
    pak.path = path;
    pak.lowerPath = path.toLower();
    pak.system = platform::encodeName(path);
    pak.isPak0 = isPak0;
    return pak;
}

// The paks of a pak folder in the file system's order, listed again when the folder changed.
KeptFolder paksIn(const QString& folder)
{
    auto& folders = keptFolders();
    const std::int64_t now = platform::systemClockNs();
    platform::FileStamp stamp;
    if (!platform::stampOf(folder, stamp) || !stamp.directory) {
        folders.remove(folder);
        return {};
    }
    const auto it = folders.constFind(folder);
    if (it != folders.constEnd() && it->settled && it->stamp == stamp)
        return *it;

    KeptFolder listed;
    listed.stamp = stamp;
    listed.settled = platform::stampIsSettled(stamp, now);
    platform::listDirectory(folder, [&](const platform::DirEntry& entry) {
        if (entry.isDirectory || !IsPakFileName(entry.name))
            return;
        PakFile pak = pakFile(folder + QLatin1Char('/') + entry.name,
                              entry.name.compare(Pak0Name, Qt::CaseInsensitive) == 0);
        pak.caseTwin = listed.firstByLowerPath.contains(pak.lowerPath);
        if (pak.caseTwin)
            listed.hasCaseTwins = true;
        else
            listed.firstByLowerPath.insert(pak.lowerPath, listed.paks.size());
        listed.paks << pak;
    });
    // Paks that left the folder are forgotten with it.
    if (it != folders.constEnd()) {
        QSet<QString> still;
        for (const PakFile& pak : listed.paks)
            still.insert(pak.path);
        for (const PakFile& pak : it->paks)
            if (!still.contains(pak.path))
                keptPaks().remove(pak.path);
    }
    folders.insert(folder, listed);
    return listed;
}

QStringList pakFolders(const AppPaths& paths)
{
    if (!paths.PakDirs.isEmpty())
        return paths.PakDirs;
    return paths.BaseDir.isEmpty() ? QStringList() : QStringList{paths.BaseDir};
}

QString parentOf(const QString& folder)
{
    const qsizetype slash = folder.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QString() : folder.left(slash);
}

QString lastStepOf(const QString& folder) { return folder.mid(folder.lastIndexOf(QLatin1Char('/')) + 1); }

// A word of the referenced pak names may only name a pak below the game folder: relative,
// no ".." step, no backslash, no control character.
bool isSafeReferencedWord(const QString& word)
{
    if (word.isEmpty() || word.startsWith(QLatin1Char('/')))
        return false;
    for (const QChar c : word)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || c == QLatin1Char('\\'))
            return false;
    for (const QStringView step : QStringView(word).split(QLatin1Char('/')))
        if (step == QLatin1String(".."))
            return false;
    return true;
}

// The pak a safe referenced word names below the folder above a pak folder. A word
// "<folder>/<name>" whose folder is that pak folder is looked up in its listing with letter
// case ignored, as the game's own system finds it.
PakFile referencedPak(const QString& pakFolder, const KeptFolder& listing, const QString& word)
{
    const QString path = parentOf(pakFolder) + QLatin1Char('/') + word + PakExtension;
    const qsizetype slash = word.indexOf(QLatin1Char('/'));
    if (slash > 0 && word.indexOf(QLatin1Char('/'), slash + 1) < 0
        && QStringView(word).left(slash).compare(lastStepOf(pakFolder), Qt::CaseInsensitive) == 0) {
        const QString wanted = pakFolder + word.mid(slash) + PakExtension;
        const auto first = listing.firstByLowerPath.constFind(wanted.toLower());
        if (first != listing.firstByLowerPath.constEnd()) {
            if (listing.hasCaseTwins) // the name as written, when the folder holds it
                for (const PakFile& pak : listing.paks)
                    if (pak.path == wanted)
                        return pak;
            return listing.paks[*first];
        }
    }
    return pakFile(path, false);
}

// Visits the paks of a level-shot search in order, each once; visit returns true to stop.
template <typename Visit>
void forEachSearchedPak(const AppPaths& paths, const QString& lowerMapName, const QString& referencedPakNames,
                        Visit visit)
{
    const QStringList folders = pakFolders(paths);
    std::vector<KeptFolder> listings;
    listings.reserve(std::size_t(folders.size()));
    for (const QString& folder : folders)
        listings.push_back(paksIn(folder));

    // The paks named before the pass over every pak.
    QSet<QString> named;
    auto offer = [&](const PakFile& pak) {
        if (named.contains(pak.lowerPath))
            return false;
        named.insert(pak.lowerPath);
        return visit(pak);
    };

    // The map's own pak (a file name never holds '/': a map name with one has none).
    if (!lowerMapName.contains(QLatin1Char('/')))
        for (qsizetype i = 0; i < folders.size(); ++i) {
            const KeptFolder& listing = listings[std::size_t(i)];
            const QString own = (folders[i] + QLatin1Char('/') + lowerMapName + PakExtension).toLower();
            const auto first = listing.firstByLowerPath.constFind(own);
            if (first != listing.firstByLowerPath.constEnd() && offer(listing.paks[*first]))
                return;
        }

    if (referencedPakNames != QLatin1String("-1")) {
        for (const QString& word : referencedPakNames.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            if (!isSafeReferencedWord(word))
                continue;
            for (qsizetype i = 0; i < folders.size(); ++i)
                if (!parentOf(folders[i]).isEmpty() && offer(referencedPak(folders[i], listings[std::size_t(i)], word)))
                    return;
        }
    }

    QStringList passed; // pak folders already walked, letter case ignored
    for (qsizetype i = 0; i < folders.size(); ++i) {
        const QString lowerFolder = folders[i].toLower();
        if (passed.contains(lowerFolder))
            continue;
        passed << lowerFolder;
        for (const PakFile& pak : listings[std::size_t(i)].paks) {
            if (pak.isPak0 || pak.caseTwin || (!named.isEmpty() && named.contains(pak.lowerPath)))
                continue;
            if (visit(pak))
                return;
        }
    }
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
    QStringList list;
    forEachSearchedPak(paths, lowerMapName, referencedPakNames, [&list](const PakFile& pak) {
        list << pak.path;
        return false;
    });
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
    const QByteArray jpgFolded = asciiFolded(jpg.toLatin1());
    const QByteArray tgaFolded = asciiFolded(tga.toLatin1());
    bool found = false;
    forEachSearchedPak(paths, lowerMapName, referencedPakNames, [&](const PakFile& pak) {
        const KeptPakPtr kept = keptPak(pak.path, pak.system);
        if (!kept)
            return false;
        // Per pak the JPEG first, then the Targa picture.
        if ((kept->holds(jpgFolded) && GetPictureFromPak(pak.path, jpg, picture))
            || (kept->holds(tgaFolded) && GetPictureFromPak(pak.path, tga, picture))) {
            levelShotPak = pak.path;
            found = true;
        }
        return found;
    });
    return found;
}

QString FirstPakHolding(const AppPaths& paths, const QString& member)
{
    const QByteArray folded = asciiFolded(member.toLatin1());
    const bool kept = isKeptName(folded);
    for (const QString& folder : pakFolders(paths))
        for (const PakFile& pak : paksIn(folder).paks) {
            if (kept) {
                const KeptPakPtr known = keptPak(pak.path, pak.system);
                if (known && known->holds(folded))
                    return pak.path;
                continue;
            }
            PakCursor cursor;
            const bool found = FindInPak(pak.path, member, cursor) == 0;
            ClosePakCursor(cursor);
            if (found)
                return pak.path;
        }
    return QString();
}

void ForgetPakDirectories()
{
    keptPaks().clear();
    keptFolders().clear();
}

} // namespace properties
