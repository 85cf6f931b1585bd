/*
 * Works out which game the program runs on and turns the answer into the paths it uses. openArena
 * and ioquake3 compose a GameInstallation below the given Roots, and systemInstallation keeps it
 * only when the needed files are on disk. fromSettings ties these together: the stored kind, then
 * the stored folder through recogniseFolder, then, on a first start, a search. applyTo then copies
 * the chosen installation into AppPaths, and toSettings reduces it to what fromSettings can read
 * back. No result is kept between calls, so each search looks at the disk again.
 */
#include "game/GameInstallation.h"

#include "game/GameInterface.h"
#include "platform/GamePrograms.h"
#include "platform/NativeNames.h"

#include <QDir>
#include <QFileInfo>

namespace installation {

namespace {

const QString Slash = QStringLiteral("/");

// An empty path stays empty, which fromSettings relies on to tell a missing home from a stored
// one.
QString clean(const QString& path)
{
    return path.isEmpty() ? QString() : QDir::cleanPath(path);
}

// A system path below the root of the probe.
QString systemPath(const Roots& roots, const char* path)
{
    // The constants begin with a slash, so none is added: an empty root gives
    // "/usr/games/openarena", a root "/tmp/t" gives "/tmp/t/usr/games/openarena".
    return clean(roots.systemRoot + QLatin1String(path));
}

QString homePath(const Roots& roots, const char* homeFolder, const char* gameFolder)
{
    return clean(roots.home + Slash + QLatin1String(homeFolder) + Slash + QLatin1String(gameFolder));
}

bool isExecutableFile(const QString& path)
{
    const QFileInfo info(path);
    // Folders usually carry the execute permission too, so that test alone would accept one. A
    // link to a program counts, since QFileInfo follows it.
    return info.isFile() && info.isExecutable();
}

bool isDirectory(const QString& path)
{
    return !path.isEmpty() && platform::isDirectory(path);
}

bool hasPak0(const QString& folder)
{
    return QFileInfo(folder + Slash + QLatin1String(game::Pak0)).isFile();
}

// The same folder, links followed (folders that do not exist compare as written).
bool sameFolder(const QString& a, const QString& b)
{
    // An empty path names no folder, so it matches nothing, not even another empty path.
    if (a.isEmpty() || b.isEmpty())
        return false;
    const QString ca = platform::canonicalPath(a), cb = platform::canonicalPath(b);
    return (ca.isEmpty() ? clean(a) : ca) == (cb.isEmpty() ? clean(b) : cb);
}

bool isPortableEngine(const QString& program)
{
    const QString name = QFileInfo(program).fileName();
    for (const char* engine : game::install::PortableEngineNames)
        if (name == QLatin1String(engine))
            return true;
    return false;
}

GameInstallation openArena(const Roots& roots)
{
    GameInstallation inst;
    inst.kind = Kind::OpenArena;
    inst.gameDir = systemPath(roots, game::install::OpenArenaBasePath);
    inst.gameFolder = QLatin1String(game::install::OpenArenaGameFolder);
    // The launcher sets the base game, the base path and the home path itself; the memory
    // pool its demos need is ours to give.
    inst.program = systemPath(roots, game::install::OpenArenaLauncher);
    inst.arguments = QStringList{QStringLiteral("+set"), QLatin1String(game::install::HunkMegsVariable),
                                 QLatin1String(game::install::OpenArenaHunkMegs)};
    // baseDirs must hold at least one entry here and in ioquake3: systemInstallation and
    // recogniseFolder call first() on it without asking.
    inst.baseDirs = QStringList{inst.gameDir + Slash + inst.gameFolder};
    inst.homeGameDir = homePath(roots, game::install::OpenArenaHome, game::install::OpenArenaGameFolder);
    return inst;
}

GameInstallation ioquake3(const Roots& roots)
{
    GameInstallation inst;
    inst.kind = Kind::Ioquake3;
    inst.gameFolder = QLatin1String(game::BaseFolder);
    inst.program = systemPath(roots, game::install::Ioquake3Engine);
    const QString data = systemPath(roots, game::install::Quake3DataPath);
    // Only the folder is tested, not the pak0.pk3 in it. That check is left to the callers, so
    // that ioquake3WithoutData can still describe an engine whose data is missing.
    if (isDirectory(data + Slash + inst.gameFolder)) {
        // The engine's own base path is its folder: the data folder is named to it.
        inst.gameDir = data;
        inst.arguments = QStringList{QStringLiteral("+set"), QLatin1String(game::install::BasePathVariable), data};
    } else {
        inst.gameDir = systemPath(roots, game::install::Ioquake3BasePath);
    }
    inst.baseDirs = QStringList{inst.gameDir + Slash + inst.gameFolder};
    inst.homeGameDir = homePath(roots, game::install::Ioquake3Home, game::BaseFolder);
    return inst;
}

} // namespace

QString kindName(Kind kind)
{
    switch (kind) {
    case Kind::Folder: return QStringLiteral("folder");
    case Kind::Portable: return QStringLiteral("portable");
    case Kind::Ioquake3: return QStringLiteral("ioquake3");
    case Kind::OpenArena: return QStringLiteral("openarena");
    }
    return QString();
}

std::optional<Kind> kindFromName(const QString& name)
{
    // A new Kind must be added to this list as well as to kindName, or its stored name would not
    // be read back. An empty or foreign name gives none.
    for (Kind kind : {Kind::Folder, Kind::Portable, Kind::Ioquake3, Kind::OpenArena})
        if (name.compare(kindName(kind), Qt::CaseInsensitive) == 0)
            return kind;
    return std::nullopt;
}

Roots Roots::real()
{
    return Roots{QString(), QDir::homePath()};
}

QStringList GameInstallation::pakDirs() const
{
    QStringList dirs;
    // Compared as written, and the first place is kept. A single game folder has its base folder
    // as its home, so it yields one entry, not two.
    for (const QString& dir : baseDirs + QStringList{homeGameDir})
        if (!dir.isEmpty() && !dirs.contains(dir))
            dirs << dir;
    return dirs;
}

QString GameInstallation::defaultDemosDir() const
{
    return homeGameDir + Slash + QLatin1String(game::DemosFolder);
}

GameInstallation folderInstallation(const QString& gameDir)
{
    GameInstallation inst;
    inst.kind = Kind::Folder;
    inst.gameDir = gameDir;
    inst.gameFolder = QLatin1String(game::BaseFolder);
    inst.program = platform::gameProgramIn(gameDir);
    inst.baseDirs = QStringList{gameDir + Slash + inst.gameFolder};
    inst.homeGameDir = inst.baseDirs.first();
    return inst;
}

std::optional<GameInstallation> recogniseFolder(const QString& folder, const Roots& roots)
{
    if (folder.isEmpty())
        return std::nullopt;
    // A game program in the folder decides first; the system installations are compared only when
    // there is none.
    if (!platform::gameProgramIn(folder).isEmpty()) {
        GameInstallation inst = folderInstallation(folder); // the folder as it is written, as before
        if (isPortableEngine(inst.program)) {
            inst.kind = Kind::Portable;
            inst.homeGameDir = homePath(roots, game::install::Ioquake3Home, game::BaseFolder);
        }
        return inst;
    }
    const QString dir = clean(folder);
    for (const GameInstallation& inst : findSystemInstallations(roots)) {
        // The program's own folder counts too: when ioquake3 takes its data from
        // /usr/share/games/quake3, gameDir is that folder, and /usr/lib/ioquake3 is still
        // recognised through the engine's path.
        QStringList names{inst.gameDir, inst.baseDirs.first(), QFileInfo(inst.program).path()};
        if (inst.kind == Kind::OpenArena) {
            const QString data = systemPath(roots, game::install::OpenArenaDataPath);
            names << data << data + Slash + inst.gameFolder;
        }
        for (const QString& name : names)
            if (sameFolder(dir, name))
                return inst;
    }
    return std::nullopt;
}

std::optional<GameInstallation> systemInstallation(Kind kind, const Roots& roots)
{
    switch (kind) {
    case Kind::OpenArena: {
        GameInstallation inst = openArena(roots);
        if (isExecutableFile(inst.program) && isDirectory(inst.baseDirs.first()))
            return inst;
        return std::nullopt;
    }
    case Kind::Ioquake3: {
        GameInstallation inst = ioquake3(roots);
        if (isExecutableFile(inst.program) && (hasPak0(inst.baseDirs.first()) || hasPak0(inst.homeGameDir)))
            return inst;
        return std::nullopt;
    }
    case Kind::Folder:
    case Kind::Portable:
        break;
    }
    return std::nullopt;
}

QList<GameInstallation> findSystemInstallations(const Roots& roots)
{
    QList<GameInstallation> found;
    // This order is also the preference of a first start, because fromSettings takes the first
    // entry.
    for (Kind kind : {Kind::Ioquake3, Kind::OpenArena})
        if (auto inst = systemInstallation(kind, roots))
            found << *inst;
    return found;
}

std::optional<GameInstallation> fromSettings(const QString& gameDir, bool gameDirStored,
                                             const InstallationSettings& stored, const Roots& roots)
{
    const std::optional<Kind> storedKind = kindFromName(stored.kind);
    std::optional<GameInstallation> inst;
    // For a stored Folder or Portable this gives none, so those kinds are found again through the
    // game folder below.
    if (storedKind)
        inst = systemInstallation(*storedKind, roots);
    if (!inst)
        inst = recogniseFolder(gameDir, roots);
    // A stored game folder that is no longer recognised gives none, even when a system
    // installation exists: the user's choice is not silently replaced by another game.
    if (!inst && !gameDirStored) {
        const QList<GameInstallation> found = findSystemInstallations(roots);
        if (!found.isEmpty())
            inst = found.first();
    }
    // The stored engine and home belong to the stored kind. If ioquake3 was stored but the folder
    // now proves Portable, they are ignored; with no kind stored the comparison differs as well.
    if (!inst || storedKind != inst->kind)
        return inst;

    if (!stored.engine.isEmpty() && isExecutableFile(stored.engine))
        inst->program = clean(stored.engine);
    const QString home = clean(stored.home);
    // The engine appends the game folder's name to its home path, so only a home ending in that
    // name can be expressed: "/data/q/baseq3" is passed as "/data/q". The engine's own default
    // home needs no argument.
    if (!home.isEmpty() && home != inst->homeGameDir && QFileInfo(home).fileName() == inst->gameFolder) {
        inst->homeGameDir = home;
        inst->arguments << QStringLiteral("+set") << QLatin1String(game::install::HomePathVariable)
                        << QFileInfo(home).path();
    }
    return inst;
}

game::protocols::Engine engineOf(const GameInstallation& inst)
{
    switch (inst.kind) {
    case Kind::OpenArena:
        return game::protocols::Engine::OpenArena088;
    case Kind::Ioquake3:
        return game::protocols::Engine::Ioquake3;
    case Kind::Folder:
    case Kind::Portable:
        break;
    }
    // With Unknown, protocols::plays answers Plays::Unknown for each protocol, rather than a No
    // that nothing supports.
    return game::protocols::Engine::Unknown;
}

std::optional<GameInstallation> ioquake3WithoutData(const Roots& roots)
{
    // Built directly, because systemInstallation gives none in just this case. For an executable
    // engine, one of the two functions answers and the other does not.
    GameInstallation inst = ioquake3(roots);
    if (isExecutableFile(inst.program) && lacksGameData(inst))
        return inst;
    return std::nullopt;
}

bool lacksGameData(const GameInstallation& inst)
{
    // Folder and OpenArena answer false whether or not a pak0.pk3 is there, so false does not
    // prove that the file exists.
    if (inst.kind != Kind::Portable && inst.kind != Kind::Ioquake3)
        return false;
    return !hasPak0(inst.baseDirs.value(0)) && !hasPak0(inst.homeGameDir);
}

InstallationSettings toSettings(const GameInstallation& inst)
{
    // Filled by position as kind, engine, home. All three are strings, so a changed order in the
    // struct would still compile and store them wrongly.
    return InstallationSettings{kindName(inst.kind), inst.program, inst.homeGameDir};
}

void applyTo(AppPaths& paths, const GameInstallation& inst)
{
    paths.GameDir = inst.gameDir;
    // Reads the GameDir just set, so it comes after that line, and before the assignments below
    // that put the installation's own folders in place.
    paths.deriveFromGameDir();
    if (!inst.baseDirs.isEmpty())
        paths.BaseDir = inst.baseDirs.first();
    paths.PakDirs = inst.pakDirs();
    if (paths.PakDirs.isEmpty())
        paths.PakDirs = QStringList{paths.BaseDir};
    paths.HomeGameDir = inst.homeGameDir.isEmpty() ? paths.BaseDir : inst.homeGameDir;
    // The fallback when no folder holds the file, so the path may name a file that does not exist.
    // With pak0.pk3 only in the home, the loop replaces it by the home's.
    paths.Pak0File = paths.BaseDir + Slash + QLatin1String(game::Pak0);
    for (const QString& dir : paths.PakDirs)
        if (hasPak0(dir)) {
            paths.Pak0File = dir + Slash + QLatin1String(game::Pak0);
            break;
        }
}

} // namespace installation
