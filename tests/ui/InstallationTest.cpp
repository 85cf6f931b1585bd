// The main window on an installed game: a fake system tree (OpenArena's launcher, base path
// and data folder) and a fake home in a temporary folder stand for / and $HOME. The
// launcher is a small shell script that records how it was started.
#include "app/IniFile.h"
#include "app/TForm1.h"
#include "catalogue/Catalogue.h"
#include "catalogue/DemoListModel.h"
#include "catalogue/DemoListView.h"
#include "platform/BusyCount.h"
#include "support/DemoWriter.h"
#include "support/ZipWriter.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <memory>

namespace {

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class InstalledGame : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    QString root = tmp.filePath(QStringLiteral("root"));
    QString home = tmp.filePath(QStringLiteral("home"));
    QString app = tmp.filePath(QStringLiteral("app"));
    QString launcher = root + QStringLiteral("/usr/games/openarena");
    QString gameDir = root + QStringLiteral("/usr/lib/openarena");
    QString base = gameDir + QStringLiteral("/baseoa");
    QString ownHome = home + QStringLiteral("/.openarena/baseoa");
    QString started = tmp.filePath(QStringLiteral("started.txt"));
    std::unique_ptr<TForm1> form;
    QStringList messages;
    QStringList browserRoots;
    QString chosenDirectory;

    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        for (const QString& dir : {root + QStringLiteral("/usr/games"), base, ownHome + QStringLiteral("/demos"), app,
                                   root + QStringLiteral("/usr/share/games/openarena/baseoa")})
            ASSERT_TRUE(QDir().mkpath(dir));
        QFile program(launcher);
        ASSERT_TRUE(program.open(QIODevice::WriteOnly));
        program.write(QStringLiteral("#!/bin/sh\n{ pwd; for a in \"$@\"; do echo \"$a\"; done; } > '%1.tmp'\n"
                                     "mv '%1.tmp' '%1'\n")
                          .arg(started)
                          .toUtf8());
        program.close();
        program.setPermissions(program.permissions() | QFileDevice::ExeOwner);

        // A demo in a pak of the base path, one in a pak of the home, one the engine recorded.
        pak(base + QStringLiteral("/pak6-misc.pk3"), "demos/flyby.dm3", "oa_dm1");
        pak(ownHome + QStringLiteral("/z-mine.pk3"), "demos/own.dm3", "oa_dm2");
        ASSERT_TRUE(demowriter::DemoWriter()
                        .raw(demowriter::typicalDemo("oa_dm3", 0, {"Sarge"}, 20000))
                        .writeTo(ownHome + QStringLiteral("/demos/recorded.dm3")));
    }

    void TearDown() override
    {
        if (form)
            form->FormDestroy();
        form.reset();
        BusyCount = 0;
    }

    void pak(const QString& path, const char* member, const QByteArray& map)
    {
        testsupport::ZipWriter zip;
        zip.add({member, demowriter::typicalDemo(map, 0, {"Sarge"}, 20000).toStdString()});
        ASSERT_TRUE(zip.write(path));
    }

    void start(const QByteArray& settings)
    {
        if (!settings.isNull()) {
            QFile ini(app + QStringLiteral("/Reelcaster.ini"));
            ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
            ini.write(settings);
        }
        form = std::make_unique<TForm1>();
        form->messageBox = [this](const QString& text, QMessageBox::StandardButtons) {
            messages << text;
            return QMessageBox::Ok;
        };
        form->chooseDirectory = [this](const QString&, const QString& root) {
            browserRoots << root;
            return chosenDirectory;
        };
        form->InstallationRoots = {root, home};
        form->FormCreate(app);
    }

    // The catalogue as "caption @ location" in catalogue order.
    static QStringList catalogue()
    {
        QStringList rows;
        for (int i = 0; i < AllDemosList.size(); ++i)
            rows << AllDemosList.at(i).Caption + QStringLiteral(" @ ") + AllDemosList.at(i).column(ColLocation);
        return rows;
    }

    // How the launcher was started: its working directory, then its arguments.
    QStringList startedWith()
    {
        const QDeadlineTimer deadline(10000);
        while (!QFileInfo::exists(started) && !deadline.hasExpired())
            QThread::msleep(20);
        return QString::fromUtf8(readFile(started)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
};

TEST_F(InstalledGame, AFirstStartFindsItAndPlayFromItsHomeStartsTheLauncher)
{
    start(""); // a settings file naming no game folder
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(browserRoots.isEmpty()) << "the folder browser opened";
    ASSERT_FALSE(form->terminateRequested());
    EXPECT_EQ(form->Installation.kind, installation::Kind::OpenArena);
    EXPECT_EQ(form->Paths.GameDir, gameDir);
    EXPECT_EQ(form->Paths.DemosDir, ownHome + QStringLiteral("/demos"));
    EXPECT_EQ(form->Paths.PakDirs, QStringList({base, ownHome}));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Reelcaster (") + ownHome + QStringLiteral("/demos)"));
    EXPECT_EQ(catalogue(), QStringList({QStringLiteral("flyby @ ") + base + QStringLiteral("/pak6-misc.pk3"),
                                        QStringLiteral("own @ ") + ownHome + QStringLiteral("/z-mine.pk3"),
                                        QStringLiteral("recorded @ ") + ownHome + QStringLiteral("/demos")}));

    form->ListView2->model()->setRows({AllDemosList.at(0), AllDemosList.at(2)});
    form->Play1Click();
    const QByteArray script = readFile(ownHome + QStringLiteral("/vrk_demolist.cfg"));
    EXPECT_TRUE(script.contains("demo flyby;")) << script.constData();
    EXPECT_TRUE(script.contains("demo recorded;")) << script.constData();
    EXPECT_FALSE(QFileInfo::exists(base + QStringLiteral("/vrk_demolist.cfg")));
    EXPECT_EQ(startedWith(), QStringList({gameDir, "+set", "com_hunkMegs", "512", "+set", "com_pipefile",
                                          "reelcaster.pipe", "+exec", "vrk_demolist.cfg"}));

    // The settings keep the installation; the next start finds it again from them.
    form->FormDestroy();
    form.reset();
    const QByteArray written = readFile(app + QStringLiteral("/Reelcaster.ini"));
    EXPECT_TRUE(written.contains("q3a_dir=" + gameDir.toUtf8() + "\r\n"));
    EXPECT_TRUE(written.contains("\r\n[Installation]\r\nkind=openarena\r\nengine=" + launcher.toUtf8() +
                                 "\r\nhome=" + ownHome.toUtf8() + "\r\n"))
        << written.right(300).constData();
    start(QByteArray());
    EXPECT_EQ(form->Installation.kind, installation::Kind::OpenArena);
    EXPECT_EQ(form->Installation.arguments, QStringList({"+set", "com_hunkMegs", "512"}))
        << "the stored home is the engine's own";
    EXPECT_EQ(form->Paths.DemosDir, ownHome + QStringLiteral("/demos"));
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(InstalledGame, AHomeOfItsOwnReachesTheEngineAndTheLauncherFile)
{
    const QString other = tmp.filePath(QStringLiteral("other home/baseoa"));
    start("[Installation]\r\nkind=openarena\r\nhome=" + other.toUtf8() + "\r\n");
    ASSERT_FALSE(form->terminateRequested());
    EXPECT_EQ(form->Paths.HomeGameDir, other);
    EXPECT_EQ(form->Paths.DemosDir, other + QStringLiteral("/demos"));
    EXPECT_EQ(form->Paths.PakDirs, QStringList({base, other}));

    form->ListView2->model()->setRows({AllDemosList.at(0)});
    form->Play1Click();
    EXPECT_TRUE(QFileInfo::exists(other + QStringLiteral("/vrk_demolist.cfg"))) << "made with its folder";
    EXPECT_EQ(startedWith(), QStringList({gameDir, "+set", "com_hunkMegs", "512", "+set", "fs_homepath",
                                          tmp.filePath(QStringLiteral("other home")), "+set", "com_pipefile",
                                          "reelcaster.pipe", "+exec", "vrk_demolist.cfg"}));

    const QString list = other + QStringLiteral("/mylist.cfg");
    const QString link = tmp.filePath(QStringLiteral("mylist.desktop"));
    int dialogs = 0;
    form->chooseSaveFile = [&](const FileDialogSpec& spec) {
        if (++dialogs == 1)
            EXPECT_EQ(spec.directory, other) << "lists are saved where the engine finds them";
        return dialogs == 1 ? list : link;
    };
    form->CreateShortcutforPlayList1Click();
    const QString entry = QString::fromUtf8(readFile(link));
    EXPECT_TRUE(entry.contains(QStringLiteral("Exec=") + launcher + QStringLiteral(" +set com_hunkMegs 512 +set fs_homepath \"") +
                               tmp.filePath(QStringLiteral("other home")) + QStringLiteral("\" +exec mylist.cfg\n")))
        << entry.toStdString();
}

TEST_F(InstalledGame, TheFolderBrowserTakesAFolderOfTheInstallation)
{
    chosenDirectory = root + QStringLiteral("/usr/share/games/openarena");
    const QString missing = tmp.filePath(QStringLiteral("Quake III Arena"));
    start("[Directories]\r\nq3a_dir=" + missing.toUtf8() + "\r\n");
    EXPECT_EQ(browserRoots, QStringList{missing}) << "a stored folder that has gone is asked for";
    ASSERT_FALSE(form->terminateRequested());
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(form->Installation.kind, installation::Kind::OpenArena);
    EXPECT_EQ(form->Paths.GameDir, gameDir);
    EXPECT_EQ(form->Paths.DemosDir, ownHome + QStringLiteral("/demos"));
    EXPECT_EQ(form->Paths.HomeGameDir, ownHome);
}

} // namespace
