#pragma once
#include "game/AppPaths.h"
#include "game/DemoProtocols.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// What the settings file keeps of an installation (section [Installation]).
struct InstallationSettings {
    QString kind;   // Installation/kind
    QString engine; // Installation/engine
    QString home;   // Installation/home

    bool operator==(const InstallationSettings&) const = default;
};

// The game installations the program runs on. An installation is the program Play starts
// (an engine or its launcher) with the arguments it needs, the game folder's name, the
// folders that hold paks in the engine's search order, and the home game folder where the
// engine writes (its demos, its configuration, our play-list script and the command pipe).
namespace installation {

enum class Kind {
    Folder,    // one folder holding the game program and baseq3; it is also the home
    Portable,  // one folder holding an ioquake3 engine and baseq3; home $HOME/.q3a/baseq3
    Ioquake3,  // Debian's ioquake3 engine with the game's data installed
    OpenArena, // Debian's OpenArena
};

// The names the settings use: "folder", "portable", "ioquake3", "openarena".
QString kindName(Kind kind);
std::optional<Kind> kindFromName(const QString& name); // letter case ignored

// Where installations are looked for. Tests build fake trees: every absolute system path
// is looked up below systemRoot, the home folders below home.
struct Roots {
    QString systemRoot; // empty: the real root
    QString home;       // the user's home folder
    // The real root and $HOME.
    static Roots real();
};

struct GameInstallation {
    Kind kind = Kind::Folder;
    QString gameDir;       // the folder holding the game folder (the engine's base path)
    QString gameFolder;    // "baseq3", or "baseoa" for OpenArena
    QString program;       // what Play starts (empty: no game program)
    QStringList arguments; // given before the program's own ("+set fs_basepath ...")
    QStringList baseDirs;  // the base path's game folders, in the engine's search order
    QString homeGameDir;   // where the engine writes

    // Every folder holding paks in the engine's search order: the base folders, then the
    // home game folder; a later folder overrides an earlier one. Each folder once.
    QStringList pakDirs() const;
    // The home game folder's demos folder, where the engine records: the default DemosDir.
    QString defaultDemosDir() const;

    bool operator==(const GameInstallation&) const = default;
};

// A single game folder as before: its game program (empty when there is none), baseq3 as
// the only pak folder and as the home. Used when nothing else is recognised.
GameInstallation folderInstallation(const QString& gameDir);

// The installation a folder names: a folder holding a game program (Portable when the
// program is an ioquake3 engine, else Folder), or a folder of a system installation (its
// base path, its base path's game folder, its data folder, its launcher's folder).
std::optional<GameInstallation> recogniseFolder(const QString& folder, const Roots& roots);

// The system installation of kind, when it is there: OpenArena needs its launcher and its
// base folder; ioquake3 needs its engine and a pak0.pk3 in its base folder or its home (the
// engine does not start without it). Folder and Portable are no system installations.
std::optional<GameInstallation> systemInstallation(Kind kind, const Roots& roots);

// The system installations present: ioquake3 (the original game) first, then OpenArena.
QList<GameInstallation> findSystemInstallations(const Roots& roots);

// The installation start-up uses, from the settings:
// 1. a stored kind of a system installation that is still there;
// 2. else what the stored game folder is (recogniseFolder);
// 3. else, when the settings name no game folder at all (a first start), the first system
//    installation found.
// None: the folder browser asks. The stored engine (an executable file) and home (a
// folder named as the game folder) replace the recognised ones when the stored kind is
// the recognised kind; a home other than the engine's own reaches the engine as
// "+set fs_homepath <its parent>".
std::optional<GameInstallation> fromSettings(const QString& gameDir, bool gameDirStored,
                                             const InstallationSettings& stored, const Roots& roots);

// The engine an installation's Play starts, as the protocol table knows it: OpenArena's and
// ioquake3's system installations; a portable engine or a game folder's program is unknown.
game::protocols::Engine engineOf(const GameInstallation& inst);

// Debian's ioquake3 engine is installed but neither its base folder nor its home holds the
// game's pak0.pk3 (the engine stops at once without it): that installation, else none.
std::optional<GameInstallation> ioquake3WithoutData(const Roots& roots);

// Whether an installation's engine is an ioquake3 engine (portable or Debian's) without
// pak0.pk3 in its base folder or its home: the engine would stop at once.
bool lacksGameData(const GameInstallation& inst);

// What the settings store for an installation (kind, engine, home).
InstallationSettings toSettings(const GameInstallation& inst);

// Fills the paths of an installation: GameDir, BaseDir (the first base folder), PakDirs,
// HomeGameDir, Pak0File (the first pak0.pk3 in PakDirs order, else BaseDir's), and the
// description and node folders below DescriptionDir. For a single game folder the same as
// AppPaths::deriveFromGameDir.
void applyTo(AppPaths& paths, const GameInstallation& inst);

} // namespace installation
