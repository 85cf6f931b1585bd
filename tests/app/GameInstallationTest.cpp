// Game installations recognised in fake trees: a system root and a home folder made in a
// temporary folder stand for / and $HOME.
#include "app/IniFile.h"
#include "app/Settings.h"
#include "catalogue/CatalogueBuilder.h"
#include "game/GameInstallation.h"
#include "support/ZipWriter.h"

#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using installation::GameInstallation;
using installation::Kind;

namespace {

// Tests of how a game folder, the system's packages and stored settings become a GameInstallation,
// and how that becomes the program's paths. A test builds the tree it needs with makeFile, makeDir
// and the install helpers, then passes roots to the installation functions, so what is installed
// on the real machine plays no part. GoogleTest makes a new fixture object per test, so trees are
// not shared. Within a test the tree grows step by step, and an installation or AppPaths computed
// earlier must be computed again to show a later file.
class Installations : public ::testing::Test {
protected:
    // Must stay the first member: root, home and roots are initialised from it in declaration
    // order. Its destructor removes the tree.
    QTemporaryDir tmp;
    QString root = tmp.filePath(QStringLiteral("root"));
    QString home = tmp.filePath(QStringLiteral("home"));
    // System root first, then home. Neither folder exists until a helper makes something below it.
    installation::Roots roots{root, home};

    // Returns void because ASSERT_TRUE needs it. A failed assertion leaves this helper but not the
    // calling test, which carries on with the failure recorded. The default content is one byte,
    // enough for a file that just has to exist; a pak whose contents are read is written with
    // ZipWriter instead.
    void makeFile(const QString& path, bool executable = false, const QByteArray& bytes = "x")
    {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        testfiles::writeBytes(path, bytes);
        if (executable)
            ASSERT_TRUE(QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner));
    }
    // mkpath also succeeds for a folder that is already there, so helpers may overlap.
    void makeDir(const QString& path) { ASSERT_TRUE(QDir().mkpath(path)); }

    // Debian's OpenArena: the launcher and the base path's game folder.
    void installOpenArena()
    {
        makeFile(root + "/usr/games/openarena", true);
        makeDir(root + "/usr/lib/openarena/baseoa");
        makeDir(root + "/usr/share/games/openarena/baseoa");
    }
    // Debian's ioquake3 engine, without the game's data.
    void installIoquake3Engine()
    {
        makeFile(root + "/usr/lib/ioquake3/ioquake3", true);
        // The folder stays empty: with no pak0.pk3 in it, this engine is not yet an installation.
        makeDir(root + "/usr/lib/ioquake3/baseq3");
    }
};

TEST_F(Installations, AGameFolderIsAFolderOrAPortableEngineByItsProgram)
{
    struct Case {
        const char* program;
        Kind kind;
        bool homeIsTheEngines; // $HOME/.q3a/baseq3, else the folder's baseq3
    } cases[] = {
        {"quake3.exe", Kind::Folder, false},
        {"quake3.x86_64", Kind::Folder, false},
        {"quake3", Kind::Folder, false},
        {"ioquake3.x86_64", Kind::Portable, true},
        {"ioquake3", Kind::Portable, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        // A separate folder per program, such as games/ioquake3/ioquake3, so that one case's
        // program cannot decide the kind of the next.
        const QString game = tmp.filePath(QStringLiteral("games/") + c.program);
        makeFile(game + "/" + c.program, true);
        makeDir(game + "/baseq3");
        const auto inst = installation::recogniseFolder(game, roots);
        // Stops the whole test, not just this case, since the lines below dereference inst. The
        // trace above names the program in the failure.
        ASSERT_TRUE(inst);
        EXPECT_EQ(inst->kind, c.kind);
        EXPECT_EQ(inst->gameDir, game);
        EXPECT_EQ(inst->program, game + "/" + c.program);
        EXPECT_TRUE(inst->arguments.isEmpty());
        const QString engineHome = home + "/.q3a/baseq3";
        // The engine's home is never created here, so it has to be reported from the rule alone,
        // before the engine's first run has made it.
        EXPECT_EQ(inst->homeGameDir, c.homeIsTheEngines ? engineHome : game + "/baseq3");
        // The game folder comes before the home. When both are the same folder it is listed once.
        EXPECT_EQ(inst->pakDirs(), c.homeIsTheEngines ? QStringList({game + "/baseq3", engineHome})
                                                       : QStringList{game + "/baseq3"});
        EXPECT_EQ(inst->defaultDemosDir(), inst->homeGameDir + "/demos");
    }
}

TEST_F(Installations, AFolderThatIsNoneOfThemIsRefused)
{
    installOpenArena();
    makeDir(tmp.filePath("plain/baseq3"));
    // In turn: a baseq3 folder without a program, a path that does not exist, an empty path, and
    // the parent of an installed game's folder. The last needs installOpenArena above, to show
    // that an installation one level down does not count.
    for (const QString& folder : {tmp.filePath("plain"), tmp.filePath("missing"), QString(), root + "/usr/lib"})
        EXPECT_FALSE(installation::recogniseFolder(folder, roots)) << folder.toStdString();
}

TEST_F(Installations, OpenArenaRunsThroughItsLauncherOnItsBasePathAndHome)
{
    // Asked on the empty tree first, so the installation found afterwards can only come from the
    // files made by installOpenArena.
    EXPECT_FALSE(installation::systemInstallation(Kind::OpenArena, roots));
    installOpenArena();
    const auto inst = installation::systemInstallation(Kind::OpenArena, roots);
    ASSERT_TRUE(inst);
    EXPECT_EQ(inst->kind, Kind::OpenArena);
    EXPECT_EQ(inst->program, root + "/usr/games/openarena");
    // The launcher sets com_basegame, fs_basepath and com_homepath; the memory pool that
    // OpenArena's own match demo needs is given whatever way the program was started.
    EXPECT_EQ(inst->arguments, QStringList({"+set", "com_hunkMegs", "512"}));
    EXPECT_EQ(inst->gameDir, root + "/usr/lib/openarena");
    EXPECT_EQ(inst->gameFolder, "baseoa");
    // The data package's folder is reached through the base path's links, never searched.
    EXPECT_EQ(inst->pakDirs(), QStringList({root + "/usr/lib/openarena/baseoa", home + "/.openarena/baseoa"}));
    EXPECT_EQ(inst->homeGameDir, home + "/.openarena/baseoa");

    // Each of its folders names it in the folder browser.
    for (const char* folder : {"/usr/lib/openarena", "/usr/lib/openarena/baseoa", "/usr/lib/openarena/",
                               "/usr/share/games/openarena", "/usr/share/games/openarena/baseoa", "/usr/games"}) {
        const auto named = installation::recogniseFolder(root + folder, roots);
        ASSERT_TRUE(named) << folder;
        // Compares whole installations: whichever folder was picked, even with a trailing slash or
        // the launcher's own folder, gameDir is still /usr/lib/openarena and not the folder
        // picked.
        EXPECT_EQ(*named, *inst) << folder;
    }
}

TEST_F(Installations, Ioquake3NeedsTheGamesFirstPakAndTakesTheDataFolderAsItsBasePath)
{
    installIoquake3Engine();
    EXPECT_FALSE(installation::systemInstallation(Kind::Ioquake3, roots)) << "the engine alone cannot start";

    // The first pak in the engine's home (copied there by the user).
    makeFile(home + "/.q3a/baseq3/pak0.pk3");
    auto inst = installation::systemInstallation(Kind::Ioquake3, roots);
    ASSERT_TRUE(inst);
    EXPECT_EQ(inst->program, root + "/usr/lib/ioquake3/ioquake3");
    EXPECT_EQ(inst->gameDir, root + "/usr/lib/ioquake3");
    EXPECT_TRUE(inst->arguments.isEmpty()) << "the engine's own folder is its default base path";
    EXPECT_EQ(inst->pakDirs(), QStringList({root + "/usr/lib/ioquake3/baseq3", home + "/.q3a/baseq3"}));

    // The game's data installed in the system's games data folder: the engine is told.
    makeFile(root + "/usr/share/games/quake3/baseq3/pak0.pk3");
    // Both places now hold a pak0.pk3, and the data folder decides the base path. It replaces the
    // engine's own baseq3 in the pak folders, while the home stays second.
    inst = installation::systemInstallation(Kind::Ioquake3, roots);
    ASSERT_TRUE(inst);
    EXPECT_EQ(inst->gameDir, root + "/usr/share/games/quake3");
    EXPECT_EQ(inst->arguments, QStringList({"+set", "fs_basepath", root + "/usr/share/games/quake3"}));
    EXPECT_EQ(inst->pakDirs(), QStringList({root + "/usr/share/games/quake3/baseq3", home + "/.q3a/baseq3"}));
    EXPECT_EQ(inst->homeGameDir, home + "/.q3a/baseq3");

    installOpenArena();
    const QList<GameInstallation> found = installation::findSystemInstallations(roots);
    // Has to be fatal: the next lines index the list.
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found[0].kind, Kind::Ioquake3);
    EXPECT_EQ(found[1].kind, Kind::OpenArena);
}

TEST_F(Installations, StartUpTakesTheStoredKindTheStoredFolderOrOnAFirstStartWhatIsInstalled)
{
    installOpenArena();
    const QString game = tmp.filePath("game");
    makeFile(game + "/quake3.x86_64", true);
    // Never created, so the cases using it depend on the other values. With nothing else stored,
    // gameDirStored alone decides: true gives no installation although OpenArena is there, false
    // gives OpenArena.
    const QString missing = tmp.filePath("Quake III Arena");
    InstallationSettings none;
    InstallationSettings openArena{"openarena", "", ""};
    struct Case {
        const char* what;
        QString gameDir;
        bool gameDirStored;
        InstallationSettings stored;
        std::optional<Kind> expected; // none: the folder browser asks
    } cases[] = {
        {"an old file naming a game folder", game, true, none, Kind::Folder},
        {"an old file naming a folder that has gone", missing, true, none, std::nullopt},
        {"a first start", missing, false, none, Kind::OpenArena},
        {"the stored kind, wherever the folder points", missing, true, openArena, Kind::OpenArena},
        {"a stored kind no longer installed falls back to the folder", game, true, {"ioquake3", "", ""}, Kind::Folder},
        {"the folder of an installation", root + "/usr/lib/openarena", true, none, Kind::OpenArena},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto inst = installation::fromSettings(c.gameDir, c.gameDirStored, c.stored, roots);
        // Checked before any dereference: past this line, inst holding a value means that expected
        // holds one too.
        ASSERT_EQ(inst.has_value(), c.expected.has_value());
        if (inst)
            EXPECT_EQ(inst->kind, *c.expected);
    }
}

TEST_F(Installations, StoredEngineAndHomeReplaceTheRecognisedOnesOfTheSameKind)
{
    installOpenArena();
    const QString wrapper = tmp.filePath("wrapper");
    makeFile(wrapper, true);
    const QString elsewhere = tmp.filePath("elsewhere/baseoa");

    // The game folder is empty, so the stored kind alone has to find the installation; the stored
    // engine and home then replace its values.
    auto inst = installation::fromSettings(QString(), true, {"openarena", wrapper, elsewhere}, roots);
    ASSERT_TRUE(inst);
    EXPECT_EQ(inst->program, wrapper);
    EXPECT_EQ(inst->homeGameDir, elsewhere);
    // fs_homepath takes the parent of the home's game folder: elsewhere/baseoa gives elsewhere. It
    // is added after the usual arguments, and is absent when no other home is stored.
    EXPECT_EQ(inst->arguments,
              QStringList({"+set", "com_hunkMegs", "512", "+set", "fs_homepath", tmp.filePath("elsewhere")}));
    EXPECT_EQ(inst->pakDirs(), QStringList({root + "/usr/lib/openarena/baseoa", elsewhere}));

    // What start-up stored for an installation reads back as the same installation.
    const auto plain = installation::systemInstallation(Kind::OpenArena, roots);
    ASSERT_TRUE(plain);
    // Both sides are optionals, so a failed read-back shows up as a mismatch and is never
    // dereferenced.
    EXPECT_EQ(installation::fromSettings(QString(), true, installation::toSettings(*plain), roots), plain);

    // A stored value that does not fit is dropped and the recognised one stays. The folder passed
    // below names OpenArena, so the third row is still recognised although its kind is another;
    // its wrapper and home are the ones accepted above, which leaves the kind as the reason they
    // are ignored.
    struct Ignored {
        const char* what;
        InstallationSettings stored;
    } ignored[] = {
        {"an engine that is no program", {"openarena", tmp.filePath("nothing"), ""}},
        {"a home not named as the game folder", {"openarena", "", tmp.filePath("elsewhere/baseq3")}},
        {"values of another kind", {"portable", wrapper, elsewhere}},
    };
    for (const Ignored& c : ignored) {
        SCOPED_TRACE(c.what);
        inst = installation::fromSettings(root + "/usr/lib/openarena", true, c.stored, roots);
        ASSERT_TRUE(inst);
        EXPECT_EQ(*inst, *plain);
    }
}

TEST_F(Installations, PathsFollowTheEnginesSearchOrder)
{
    installOpenArena();
    const auto inst = installation::systemInstallation(Kind::OpenArena, roots);
    ASSERT_TRUE(inst);
    const QString base = root + "/usr/lib/openarena/baseoa", own = home + "/.openarena/baseoa";

    AppPaths paths;
    // Set before applyTo, which derives NodeDir from it.
    paths.AppDir = tmp.filePath("app");
    installation::applyTo(paths, *inst);
    EXPECT_EQ(paths.GameDir, root + "/usr/lib/openarena");
    EXPECT_EQ(paths.BaseDir, base);
    EXPECT_EQ(paths.PakDirs, QStringList({base, own}));
    EXPECT_EQ(paths.HomeGameDir, own);
    EXPECT_EQ(paths.Pak0File, base + "/pak0.pk3") << "none anywhere: the base folder's";
    EXPECT_EQ(paths.NodeDir, tmp.filePath("app/description/vdir"));
    makeFile(own + "/pak0.pk3");
    // Paths are worked out at the time of the call, so applyTo runs again after each new pak.
    // Pak0File goes from the base folder (no pak0 yet) to the home (one there) and back to the
    // base (one in both).
    installation::applyTo(paths, *inst);
    EXPECT_EQ(paths.Pak0File, own + "/pak0.pk3") << "the first one found in search order";
    makeFile(base + "/pak0.pk3");
    installation::applyTo(paths, *inst);
    EXPECT_EQ(paths.Pak0File, base + "/pak0.pk3");

    // The catalogue lists the demos of every pak folder, and the home's demos folder.
    for (const QString& pak : {base + "/pak6-misc.pk3", own + "/z-mine.pk3"}) {
        testsupport::ZipWriter zip;
        // The demo is named after its pak, so pak6-misc.pk3 gives the caption pak6-misc. The
        // contents are filler.
        zip.add({"demos/" + QFileInfo(pak).baseName().toStdString() + ".dm3", std::string(2000, 'd')});
        ASSERT_TRUE(zip.write(pak));
    }
    makeFile(inst->defaultDemosDir() + "/recorded.dm3", false, QByteArray(1000, 'r'));
    Catalogue list;
    // The two pak0.pk3 files made above are single bytes and not zip archives: the build still
    // succeeds and they add no rows.
    ASSERT_TRUE(BuildCatalogue(list, inst->defaultDemosDir(), paths.PakDirs));
    QStringList rows;
    for (int i = 0; i < list.size(); ++i)
        rows << list.at(i).Caption + " @ " + list.at(i).column(ColLocation);
    // Expected in alphabetical order of caption, not grouped by folder. A packed demo's location
    // is its pak, a loose one's its folder.
    EXPECT_EQ(rows, QStringList({"pak6-misc @ " + base + "/pak6-misc.pk3", "recorded @ " + own + "/demos",
                                 "z-mine @ " + own + "/z-mine.pk3"}));

    // A single game folder: the same paths as before there were installations.
    const QString game = tmp.filePath("game");
    makeFile(game + "/quake3.x86_64", true);
    AppPaths before, now;
    before.AppDir = now.AppDir = paths.AppDir;
    before.GameDir = game;
    // The thumbnailer's gamePaths uses this same call when no installation is found, so both ways
    // must give equal paths for a plain game folder. AppDir is set on both beforehand.
    before.deriveFromGameDir();
    installation::applyTo(now, installation::folderInstallation(game));
    EXPECT_EQ(now.GameDir, before.GameDir);
    EXPECT_EQ(now.BaseDir, before.BaseDir);
    EXPECT_EQ(now.Pak0File, before.Pak0File);
    EXPECT_EQ(now.PakDirs, before.PakDirs);
    EXPECT_EQ(now.HomeGameDir, before.HomeGameDir);
}

TEST_F(Installations, AnOldSettingsFileReadsAndIsWrittenAsBefore)
{
    const QString file = tmp.filePath("Reelcaster.ini");
    const QByteArray old = "[Directories]\r\nq3a_dir=/games/Quake III Arena\r\n";
    testfiles::writeBytes(file, old);
    {
        IniFile ini(file);
        const SettingsValues v = settings::ReadSettings(ini, "/default", 700, 500);
        EXPECT_EQ(v.gameDir, "/games/Quake III Arena");
        // The file stores no demos folder, so this one is derived from the game folder, and
        // DemosDirStored below stays false.
        EXPECT_EQ(v.demosDir, "/games/Quake III Arena/baseq3/demos");
        EXPECT_EQ(v.installation, InstallationSettings{});
        EXPECT_TRUE(settings::GameDirStored(ini));
        EXPECT_FALSE(settings::DemosDirStored(ini));
        settings::WriteSettings(ini, v);
    }
    const QByteArray written = testfiles::readBytes(file);
    // The old bytes must survive at the front unchanged, CRLF line ends included.
    EXPECT_TRUE(written.startsWith(old));
    EXPECT_FALSE(written.contains("[Installation]")) << "a single game folder adds no section";

    // An installation's section comes last and reads back.
    {
        IniFile ini(file);
        // Starts from the file the first block wrote, so the new section is added to a file that
        // has already been through one write.
        SettingsValues v = settings::ReadSettings(ini, "/default", 700, 500);
        v.installation = {"openarena", "/usr/games/openarena", "/home/u/.openarena/baseoa"};
        settings::WriteSettings(ini, v);
    }
    const QByteArray withInstallation = testfiles::readBytes(file);
    // The leading line end in the expected text proves that the section header starts on a line of
    // its own.
    EXPECT_TRUE(withInstallation.endsWith("\r\n[Installation]\r\nkind=openarena\r\nengine=/usr/games/openarena\r\n"
                                          "home=/home/u/.openarena/baseoa\r\n"))
        << withInstallation.right(200).toStdString();
    IniFile ini(file);
    EXPECT_EQ(settings::ReadSettings(ini, "/default", 700, 500).installation,
              (InstallationSettings{"openarena", "/usr/games/openarena", "/home/u/.openarena/baseoa"}));
    // A file that does not exist counts as no stored folder, which is what fromSettings takes as a
    // first start.
    EXPECT_FALSE(settings::GameDirStored(IniFile(tmp.filePath("none.ini"))));
}

} // namespace
