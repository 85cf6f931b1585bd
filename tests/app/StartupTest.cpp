/*
 * Checks the decisions made at start-up: whether the splash screen shows, which files the command
 * line names, the default game folder, and where settings and description files go. The first
 * three compare the result of a single call with fixed answers. The last builds a real program
 * folder in a temporary directory, points HOME and the XDG variables into it, and follows one
 * AppPaths from setProgramDir through deriveFromGameDir to createDescriptionDirectories. The
 * environment belongs to the whole process, so its earlier values are put back after the last
 * case.
 */
#include "app/Startup.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {

TEST(Startup, SplashWantedLooksForNosplashInTheFirstArgumentOnly)
{
    // The argument need not equal the word: "-nosplash" and "--nosplashplease" both switch the
    // splash off. Letter case counts, though, so "-NoSplash" leaves it on. With "-fast nosplash"
    // the word comes second and is not looked at. An empty list has no first argument and must
    // still give an answer.
    const struct {
        bool noSplashSetting;
        QStringList arguments;
        bool wanted;
    } cases[] = {
        {false, {"reelcaster"}, true},
        {false, {}, true},
        {true, {"reelcaster"}, false},
        {false, {"reelcaster", "-nosplash"}, false},
        {false, {"reelcaster", "/nosplash"}, false},
        {false, {"reelcaster", "nosplash"}, false},
        {false, {"reelcaster", "--nosplashplease"}, false},
        {false, {"reelcaster", "NOSPLASH"}, true},
        {false, {"reelcaster", "-NoSplash"}, true},
        {false, {"reelcaster", "-fast", "nosplash"}, true},
        {false, {"reelcaster", ""}, true},
        {true, {"reelcaster", "NOSPLASH"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString() + (c.noSplashSetting ? " (setting on)" : ""));
        EXPECT_EQ(startup::splashWanted(c.noSplashSetting, c.arguments), c.wanted);
    }
}

TEST(Startup, DefaultGameDirIsQuakeIIIArenaBelowTheProgramsFolder)
{
    const QString dir = startup::defaultGameDir();
    EXPECT_EQ(dir, QStringLiteral("/usr/local/games/Quake III Arena"));
    EXPECT_FALSE(dir.endsWith(QLatin1Char('/')));
}

TEST(Startup, FileArgumentsAreTheNamedFilesAsAbsolutePaths)
{
    // The program name is dropped and relative names are resolved against the folder passed in,
    // with ".." worked out: "../b/c.dm_68" from /home/u becomes /home/b/c.dm_68. A file URL loses
    // its scheme and its percent escapes. "nosplash" is the switch in first place but an ordinary
    // file name after that.
    const struct {
        QStringList arguments;
        QStringList files;
    } cases[] = {
        {{"reelcaster"}, {}},
        {{"reelcaster", "nosplash"}, {}},
        {{"reelcaster", "nosplash", "a.dm_71"}, {"/home/u/a.dm_71"}},
        {{"reelcaster", "a.dm3", "../b/c.dm_68", "/abs/d.dm3"}, {"/home/u/a.dm3", "/home/b/c.dm_68", "/abs/d.dm3"}},
        {{"reelcaster", "file:///x/with%20blank.dm_71"}, {"/x/with blank.dm_71"}},
        {{"reelcaster", "-geometry", "a.dm3"}, {"/home/u/a.dm3"}}, // an option is passed over
        {{"reelcaster", "a.dm3", "nosplash"}, {"/home/u/a.dm3", "/home/u/nosplash"}}, // first only
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        EXPECT_EQ(startup::fileArguments(c.arguments, QStringLiteral("/home/u")), c.files);
    }
}

// Where the program's files live: beside the program when it is portable, in the XDG
// folders when installed. Each case is a real program folder.
TEST(Startup, FilePlacesArePortableBesideTheProgramOrInTheXdgFolders)
{
    const struct {
        const char* folder; // the program folder, below the test folder
        bool settingsBeside;
        bool readOnly;
        bool xdgSet; // $XDG_CONFIG_HOME and $XDG_DATA_HOME given, else the defaults below HOME
        bool portable;
    } cases[] = {
        {"build/src", false, false, true, true},  // a build folder, a fresh unpacked program
        {"build/src", true, false, true, true},   // an existing installation
        {"usr/bin", false, false, true, false},   // installed
        {"usr/bin", false, false, false, false},  // installed, XDG variables unset
        {"usr/bin", true, false, true, true},     // a program folder named bin with its settings
        {"opt/rc", false, true, true, false},     // a folder the user cannot write
        {"opt/rc", true, true, true, true},       // ... that holds the settings
    };
    const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME"), savedData = qgetenv("XDG_DATA_HOME"),
                     savedHome = qgetenv("HOME");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.folder) + (c.settingsBeside ? " with settings" : "") + (c.readOnly ? " read-only" : "") +
                     (c.xdgSet ? "" : " without XDG variables"));
        if (c.readOnly && geteuid() == 0)
            continue; // every folder is writable to the superuser
        QTemporaryDir tmp;
        const QString app = tmp.filePath(QString::fromLatin1(c.folder));
        ASSERT_TRUE(QDir().mkpath(app));
        // The file stays empty: its presence alone decides whether the folder counts as portable.
        if (c.settingsBeside) {
            QFile ini(app + QStringLiteral("/Reelcaster.ini"));
            ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        }
        // This comes after the settings file is written, since no file can be created in the
        // folder once write permission is gone.
        if (c.readOnly)
            QFile::setPermissions(app, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        // HOME moves below the test folder too, so the fallback folders of the unset case never
        // touch the user's own.
        qputenv("HOME", tmp.filePath(QStringLiteral("home")).toUtf8());
        if (c.xdgSet) {
            qputenv("XDG_CONFIG_HOME", tmp.filePath(QStringLiteral("cfg")).toUtf8());
            qputenv("XDG_DATA_HOME", tmp.filePath(QStringLiteral("share")).toUtf8());
        } else {
            qunsetenv("XDG_CONFIG_HOME");
            qunsetenv("XDG_DATA_HOME");
        }
        const QString config = tmp.filePath(QString::fromLatin1(c.xdgSet ? "cfg" : "home/.config"));
        const QString data = tmp.filePath(QString::fromLatin1(c.xdgSet ? "share" : "home/.local/share"));

        AppPaths paths;
        // The order matters: this call sets the settings file and description folder, and
        // deriveFromGameDir below builds the index and folder tree paths from that description
        // folder.
        startup::setProgramDir(paths, app);
        EXPECT_EQ(filePlacesFor(app).portable, c.portable);
        EXPECT_EQ(paths.SettingsFile, c.portable ? app + QStringLiteral("/Reelcaster.ini")
                                                 : config + QStringLiteral("/reelcaster/Reelcaster.ini"));
        EXPECT_EQ(paths.DescriptionDir, c.portable ? app + QStringLiteral("/description")
                                                   : data + QStringLiteral("/reelcaster"));
        // The game folder lies apart from the others, which shows that the index and folder tree
        // do not move into it.
        paths.GameDir = tmp.filePath(QStringLiteral("game"));
        paths.deriveFromGameDir();
        EXPECT_EQ(paths.IndexFile, paths.DescriptionDir + QStringLiteral("/index.sqlite"));
        EXPECT_EQ(paths.FolderTreeFile, paths.DescriptionDir + QStringLiteral("/vdir/vd"));
        // Start-up makes the folders, even where none of the parents exists yet.
        startup::createDescriptionDirectories(paths);
        EXPECT_TRUE(QFileInfo(paths.NodeDir).isDir());
        EXPECT_TRUE(QFileInfo(QFileInfo(paths.SettingsFile).path()).isDir());
        if (!c.portable)
            EXPECT_FALSE(QFileInfo::exists(app + QStringLiteral("/description")));
        // Write permission returns before tmp goes out of scope, because the contents of a
        // read-only folder cannot be deleted.
        QFile::setPermissions(app, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    qputenv("XDG_CONFIG_HOME", savedConfig);
    qputenv("XDG_DATA_HOME", savedData);
    qputenv("HOME", savedHome);
}

} // namespace
