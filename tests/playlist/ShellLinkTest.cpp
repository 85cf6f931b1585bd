// Desktop launchers: the file, and what a desktop actually starts from it.
#include "platform/ShellLink.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// A file that cannot be opened reads as empty text, so the launch test can poll for its output
// before the script has created it.
QString readText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

TEST(ShellLink, WritesAnExecutableLauncher)
{
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("Quake III Arena Reelcaster (exec mylist.cfg).desktop"));
    // No display name is passed in: the Name= value expected below is the link's file name without
    // ".desktop".
    ASSERT_TRUE(CreateShellLink(QStringLiteral("/games/q3/quake3.x86_64"), QStringLiteral("+exec mylist.cfg"),
                                QStringLiteral("/games/q3"), QStringLiteral("Programm"), link));
    const QStringList lines = readText(link).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_EQ(lines.first(), QLatin1String("[Desktop Entry]"));
    for (const char* expected : {"Type=Application", "Name=Quake III Arena Reelcaster (exec mylist.cfg)",
                                 "Exec=/games/q3/quake3.x86_64 +exec mylist.cfg", "Path=/games/q3", "Comment=Programm"})
        EXPECT_TRUE(lines.contains(QLatin1String(expected))) << expected;
    EXPECT_TRUE(QFileInfo(link).permissions() & QFile::ExeOwner);

    // The link's parent folders do not exist, so the call has to report failure.
    EXPECT_FALSE(CreateShellLink(QStringLiteral("/games/q3/quake3"), QString(), QString(), QString(),
                                 dir.filePath(QStringLiteral("no/such/folder/x.desktop"))));
}

// A desktop (GLib's launcher) starts the target in the working folder with the arguments as
// they were given, whatever characters the paths hold.
TEST(ShellLink, ADesktopStartsTheTargetWithItsArguments)
{
    const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
    if (gio.isEmpty())
        GTEST_SKIP() << "gio (libglib2.0-bin) is not installed";
    // The folder name mixes a space, a dollar sign, a backslash, double quotes and backticks,
    // which all need quoting or escaping in an Exec line.
    QTemporaryDir dir;
    // (No '%' in the program's path: GLib looks the program up before it expands "%%".)
    const QString folder = dir.filePath(QStringLiteral("my game $HOME \\ \"q\" `x`"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString target = folder + QStringLiteral("/start game.sh");
    const QString out = dir.filePath(QStringLiteral("out.txt"));
    {
        // The inner scope closes the script before the launch: that flushes its text, and Linux
        // refuses to execute a file still open for writing.
        QFile script(target);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // The first line written is the working folder, then one line per argument. The brackets
        // show where each argument begins and ends, so a wrongly split "my list;1.cfg" would show
        // up as two lines.
        script.write(QStringLiteral("#!/bin/sh\npwd > '%1'\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\" >> '%1'; done\n")
                         .arg(out)
                         .toUtf8());
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QString link = dir.filePath(QStringLiteral("launch.desktop"));
    // The line break in the description must not reach the file raw, or "second line" would stand
    // there as a malformed entry.
    ASSERT_TRUE(CreateShellLink(target, QStringLiteral("+exec \"my list;1.cfg\" 50%"), folder,
                                QStringLiteral("Programm\nsecond line"), link));

    QProcess launch;
    launch.start(gio, {QStringLiteral("launch"), link});
    ASSERT_TRUE(launch.waitForFinished(30000));
    ASSERT_EQ(launch.exitCode(), 0) << launch.readAllStandardError().toStdString();
    // The launcher can exit before the script is done, so this waits up to 6 seconds (300 times 20
    // ms) for four line ends: one from pwd and three from the arguments.
    for (int i = 0; i < 300 && readText(out).count(QLatin1Char('\n')) < 4; ++i)
        QThread::msleep(20);
    EXPECT_EQ(readText(out), folder + QStringLiteral("\n[+exec]\n[my list;1.cfg]\n[50%]\n"));
}

TEST(ShellLink, DesktopFolderFromTheUsersDirectories)
{
    QTemporaryDir config;
    const QByteArray previous = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    {
        // Closing the file at the end of this scope flushes it before the lookup reads it.
        QFile dirs(config.filePath(QStringLiteral("user-dirs.dirs")));
        ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
        dirs.write("XDG_DESKTOP_DIR=\"" + config.path().toUtf8() + "/Schreibtisch\"\n");
    }
    QString path = QStringLiteral("unchanged");
    GetDesktopFolder(path);
    // The Schreibtisch folder is never created, so the path comes from the entry alone, with a
    // slash added at the end.
    EXPECT_EQ(path, config.path() + QStringLiteral("/Schreibtisch/"));
    // A null value means the variable was unset, as opposed to set but empty, and each state is
    // restored as it was for later tests in this process.
    if (previous.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", previous);
}

} // namespace
