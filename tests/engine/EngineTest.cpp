// OpenArena as Debian installs it, found by the program's start-up: its catalogue lists
// the demos in the installation's paks, the properties dialog shows their maps' level shots
// from those paks, and Play has its engine play a Play List of two of them, told through
// the command pipe by the remote console.
//
// The installation is the real one (its launcher, base path and paks); only the program
// Play starts is a small wrapper around the launcher (the settings' Installation/engine),
// which adds a time limit, no sound and the console log; the memory pool comes from the
// program's own arguments for the installation. HOME is the test's
// own, so the engine's home game folder ($HOME/.openarena/baseoa: the script, the pipe and
// the engine's console log qconsole.log) is the test's.
#include "app/TForm1.h"
#include "catalogue/Catalogue.h"
#include "game/DemoProtocols.h"
#include "catalogue/DemoListModel.h"
#include "catalogue/DemoListView.h"
#include "dialogs/CrossFadePicture.h"
#include "dialogs/FadingLabel.h"
#include "highlights/Cut.h"
#include "media/PictureFromPak.h"
#include "platform/BusyCount.h"
#include "platform/Pump.h"
#include "playlist/TForm2.h"
#include "playlist/q3a_control.h"
#include "properties/PropertyPictures.h"
#include "properties/TPropForm.h"

#include <QColor>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMap>
#include <QListWidget>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QToolButton>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <iostream>
#include <unistd.h>

namespace {

const QString Launcher = QStringLiteral("/usr/games/openarena");

// The console log without colour codes, one entry per line.
QStringList consoleLog(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromLatin1(f.readAll());
    text.remove(QRegularExpression(QStringLiteral("\\^[0-9]")));
    return text.split(QLatin1Char('\n'));
}

// Waits up to seconds for a line matching re after line from; its index, or -1.
int waitForLine(const QString& log, const QRegularExpression& re, int from, int seconds)
{
    const QDeadlineTimer deadline(seconds * 1000);
    for (;;) {
        const QStringList lines = consoleLog(log);
        for (int i = from; i < lines.size(); ++i)
            if (re.match(lines[i]).hasMatch())
                return i;
        if (deadline.hasExpired())
            return -1;
        QThread::msleep(250);
    }
}

// Starts the installed engine with HOME `ownHome`, the script probe.cfg of its game folder,
// no sound, its console log written, within `seconds`; its output goes to `out`.
void startEngineOnScript(QProcess& engine, const QString& ownHome, const QString& out, int seconds)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", ownHome);
    engine.setProcessEnvironment(env);
    engine.setProcessChannelMode(QProcess::MergedChannels);
    engine.setStandardOutputFile(out);
    engine.start("timeout", {"-k", "5", QString::number(seconds), Launcher, "+set", "s_initsound", "0", "+set", "logfile",
                             "2", "+set", "com_hunkMegs", "512", "+exec", "probe.cfg"});
}

// The engines started with this HOME (its environment), by process id: the test's own.
QList<pid_t> enginesOfHome(const QString& home)
{
    QList<pid_t> found;
    const QByteArray wanted = "HOME=" + home.toLocal8Bit();
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const pid_t pid = pid_t(entry.toInt(&number));
        if (!number || pid == ::getpid())
            continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
        if (!cmdline.open(QIODevice::ReadOnly) || !environ.open(QIODevice::ReadOnly))
            continue;
        if (cmdline.readAll().contains("ioquake3") && environ.readAll().split('\0').contains(wanted))
            found << pid;
    }
    return found;
}

DemoEntry pakRow(const QString& caption, const QString& pak, const QString& length)
{
    DemoEntry row;
    row.Caption = caption;
    row.Columns[ColMap] = QStringLiteral("-");
    row.Columns[ColLength] = length;
    row.Columns[ColLocation] = pak;
    row.ImageIndex = IconPakDemo;
    return row;
}

// The last 6,000 bytes of the engine's console log, to read beside a failure.
void printLogEnd(const QString& log)
{
    QFile out(log);
    if (out.open(QIODevice::ReadOnly))
        std::cerr << out.readAll().right(6000).toStdString();
}

// A HOME of the test's own while the object lives, with OpenArena's game folder and an
// autoexec.cfg holding `autoexec`, so no q3config.cfg of an earlier run counts.
struct OwnGameHome {
    OwnGameHome(const QString& root, const QByteArray& autoexec)
        : own(root), home(root + "/.openarena/baseoa"), saved(qgetenv("HOME"))
    {
        QFile file(home + "/autoexec.cfg");
        ready = QDir().mkpath(home) && file.open(QIODevice::WriteOnly) && file.write(autoexec) == autoexec.size();
        qputenv("HOME", own.toLocal8Bit());
    }
    ~OwnGameHome() { qputenv("HOME", saved); }
    QString own;  // the HOME
    QString home; // the game's folder in it
    QByteArray saved;
    bool ready = false;
};

} // namespace

// The engine tests need the installed OpenArena and an X display.
#define REELCASTER_NEED_OPENARENA()                                                              \
    do {                                                                                         \
        if (!QFileInfo(Launcher).isExecutable())                                                 \
            GTEST_SKIP() << "OpenArena is not installed: scripts/engine-test.sh installs it";   \
        if (qEnvironmentVariableIsEmpty("DISPLAY"))                                              \
            GTEST_SKIP() << "no X display: scripts/engine-test.sh starts one";                  \
    } while (false)

TEST(RealEngine, PlaysTheListOfTheInstalledGameStartedByPlayAndTakesSpeedFromTheRemoteConsole)
{
    REELCASTER_NEED_OPENARENA();

    QTemporaryDir tmp;
    const QString app = tmp.filePath("app");
    const QString pidFile = tmp.filePath("engine.pid");
    const QString wrapperFile = tmp.filePath("openarena");
    ASSERT_TRUE(QDir().mkpath(app));
    // A second demo the engine plays, on disk in the engine's home: the match demo again.
    const QString homeDemos = QDir::homePath() + "/.openarena/baseoa/demos";
    ASSERT_TRUE(QDir().mkpath(homeDemos));
    {
        QProcess unzip;
        unzip.setStandardOutputFile(homeDemos + "/again.dm_71");
        unzip.start("unzip", {"-p", "/usr/lib/openarena/baseoa/pak6-patch088.pk3", "demos/demo088-test1.dm_71"});
        ASSERT_TRUE(unzip.waitForFinished(60000));
        ASSERT_EQ(unzip.exitCode(), 0);
    }
    {
        QFile wrapper(wrapperFile);
        ASSERT_TRUE(wrapper.open(QIODevice::WriteOnly));
        wrapper.write(QStringLiteral(
                          "#!/bin/sh\n"
                          "# The installed game with a software renderer's settings and a time limit.\n"
                          "echo $$ > '%1'\n"
                          "exec timeout -k 5 400 %2 +set s_initsound 0 +set logfile 2 "
                          "\"$@\" > '%3' 2>&1\n")
                          .arg(pidFile, Launcher, tmp.filePath("engine.out"))
                          .toUtf8());
        wrapper.setPermissions(wrapper.permissions() | QFileDevice::ExeOwner);
    }
    {
        // No game folder stored: start-up finds the installation; the stored engine is the
        // wrapper (a first start finds the same installation with the launcher itself).
        QFile ini(app + "/Reelcaster.ini");
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[Installation]\r\nkind=openarena\r\nengine=" + wrapperFile.toUtf8() + "\r\n");
    }

    TForm1 form;
    QStringList questions; // answered Yes
    form.messageBox = [&](const QString& text, QMessageBox::StandardButtons buttons) {
        if (buttons.testFlag(QMessageBox::Yes)) {
            questions << text;
            return QMessageBox::Yes;
        }
        ADD_FAILURE() << "message: " << text.toStdString();
        return QMessageBox::Ok;
    };
    form.chooseDirectory = [](const QString&, const QString&) {
        ADD_FAILURE() << "the folder browser opened";
        return QString();
    };
    form.FormCreate(app);
    ASSERT_FALSE(form.terminateRequested());
    ASSERT_FALSE(q3a_control::IsGameRunning());
    EXPECT_TRUE(questions.isEmpty()) << "the settings name the installation: nothing to ask";

    // The installation as the engine sees it: the base path's game folder, then the home.
    const QString base = QStringLiteral("/usr/lib/openarena/baseoa");
    const QString home = QDir::homePath() + "/.openarena/baseoa";
    EXPECT_EQ(form.Installation.kind, installation::Kind::OpenArena);
    EXPECT_EQ(form.Installation.program, wrapperFile);
    EXPECT_EQ(form.Paths.GameDir, "/usr/lib/openarena");
    EXPECT_EQ(form.Paths.PakDirs, QStringList({base, home}));
    EXPECT_EQ(form.Paths.HomeGameDir, home);
    EXPECT_EQ(form.Paths.Pak0File, base + "/pak0.pk3");
    EXPECT_EQ(form.Paths.DemosDir, home + "/demos");

    // The catalogue: the demos in the installation's paks, by their file names.
    QStringList pakDemos;
    for (int i = 0; i < AllDemosList.size(); ++i) {
        const DemoEntry& row = AllDemosList.at(i);
        if (row.ImageIndex == IconPakDemo)
            pakDemos << QFileInfo(row.column(ColLocation)).fileName() + ": " + row.Caption;
    }
    pakDemos.sort();
    // Only the engine's own protocol plays: the nine flybys and stress demos are drawn greyed.
    for (int i = 0; i < AllDemosList.size(); ++i)
        EXPECT_EQ(form.ListView1->model()->playable(AllDemosList.at(i)),
                  AllDemosList.at(i).Caption.endsWith(".dm_71"))
            << AllDemosList.at(i).Caption.toStdString();
    EXPECT_EQ(pakDemos, QStringList({"pak6-misc.pk3: flyby_compromise.dm_70", "pak6-misc.pk3: flyby_hydronex.dm_70",
                                     "pak6-misc.pk3: flyby_oa_dm3.dm_70", "pak6-misc.pk3: flyby_oaspirit.dm_70",
                                     "pak6-misc.pk3: flyby_suspended.dm_70", "pak6-misc.pk3: stress_bases3.dm_70",
                                     "pak6-misc.pk3: stress_q3dm6ishv2.dm_70", "pak6-misc.pk3: stress_sago.dm_70",
                                     "pak6-misc.pk3: stress_schism.dm_70",
                                     "pak6-patch088.pk3: demo088-test1.dm_71"}));
    // The properties dialog of pak demos of this installation, opened from the Demo List: the
    // level shot of the map from OpenArena's own paks (not the placeholder), the map and the
    // players of the recording, and its length measured from the first to the last snapshot
    // (where the catalogue's Length column is an estimate from the size). Two paks hold
    // oa_shouse's shot, pak1-maps.pk3 a 256-pixel JPEG and pak6-patch088.pk3 a 128-pixel
    // Targa picture, and the pak folder's listing order picks one; suspended's is only in
    // pak1-maps.pk3. Lengths: demo088-test1 169,900 ms (the engine's timedemo counts 3398
    // frames of 50 ms), flyby_suspended 30,400 ms (609 snapshots at 20 a second).
    {
        platform::setMessagePump([] { QCoreApplication::processEvents(QEventLoop::AllEvents, 5); });
        form.Options.PlayMusics = false;
        form.flushFolderSelection(); // the Demo List shows ROOT, where start-up put every demo
        const struct {
            const char* demo;
            const char* estimate; // the catalogue's Length column
            const char* length;
            const char* map;
            const char* title;
            QStringList players;
            std::vector<std::pair<QString, int>> shots; // pak, side of its level shot
        } cases[] = {
            {"demo088-test1.dm_71", "00:03:22", "00:02:49", "oa_shouse.bsp", "The Strange House",
             {"Test Player", "Assassin", "Ayumi", "Beret", "Gargoyle", "Grism", "Jenna", "Kyonshi", "Liz", "Major",
              "Merman", "Penguin", "Sergei", "Skelebot", "Tony"},
             {{"pak1-maps.pk3", 256}, {"pak6-patch088.pk3", 128}}},
            {"flyby_suspended.dm_70", "00:00:07", "00:00:30", "suspended.bsp", "N/A", {"UnnamedPlayer"},
             {{"pak1-maps.pk3", 256}}},
        };
        bool viewer = false;
        for (const auto& c : cases) {
            SCOPED_TRACE(c.demo);
            const std::vector<DemoEntry>& shown = form.ListView1->model()->rows();
            int row = -1;
            for (int i = 0; i < int(shown.size()); ++i)
                if (shown[std::size_t(i)].Caption == c.demo)
                    row = i;
            ASSERT_GE(row, 0) << "not in the Demo List";
            EXPECT_EQ(shown[std::size_t(row)].column(ColLength).toStdString(), c.estimate);
            form.ListView1->selectRows({row});
            form.Properties1Click();
            TPropForm* d = form.PropForm;
            ASSERT_NE(d, nullptr);
            EXPECT_TRUE(d->isVisible());

            const QImage shot = d->Image1->picture();
            EXPECT_NE(shot, properties::MissingLevelShot());
            EXPECT_EQ(QFileInfo(d->LevelShotPak).path().toStdString(), base.toStdString());
            const QString pak = QFileInfo(d->LevelShotPak).fileName();
            const auto from = std::find_if(c.shots.begin(), c.shots.end(), [&](const auto& s) { return s.first == pak; });
            ASSERT_NE(from, c.shots.end()) << "the level shot came from " << d->LevelShotPak.toStdString();
            EXPECT_EQ(shot.size(), QSize(from->second, from->second));
            EXPECT_EQ(d->PictureOpensViewer(), from->second > 128);
            viewer = viewer || d->PictureOpensViewer();
            // The very picture of that pak's member.
            const QString map = QString::fromLatin1(c.map).chopped(4);
            QImage member;
            ASSERT_TRUE(GetPictureFromPak(d->LevelShotPak, "levelshots\\" + map + ".jpg", member) ||
                        GetPictureFromPak(d->LevelShotPak, "levelshots\\" + map + ".tga", member));
            EXPECT_EQ(shot.convertToFormat(QImage::Format_RGB32), member.convertToFormat(QImage::Format_RGB32));

            EXPECT_EQ(d->L_mapname->text().toStdString(), c.map);
            EXPECT_EQ(d->L_RealMapName->text().toStdString(), c.title);
            EXPECT_EQ(d->L_Length->text().toStdString(), c.length);
            QStringList players;
            for (int i = 0; i < d->ListBox1->count(); ++i)
                players << d->ListBox1->item(i)->text();
            EXPECT_EQ(players.join(" | ").toStdString(), c.players.join(" | ").toStdString());

            d->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_TRUE(form.PropForm.isNull()) << "the dialog did not close";
        }
        EXPECT_TRUE(viewer) << "no level shot larger than 128 pixels was shown";
        EXPECT_EQ(BusyCount, 0);
        platform::setMessagePump({});
    }

    // The Play List: the match demo from its pak, a flyby of protocol 70 and the match demo's
    // copy on disk. The flyby is left out after one question; the first demo ends, the
    // second follows through the script's chain.
    const auto rowOf = [&](const QString& caption) {
        for (int i = 0; i < AllDemosList.size(); ++i)
            if (AllDemosList.at(i).Caption == caption)
                return AllDemosList.at(i);
        ADD_FAILURE() << caption.toStdString() << " is not in the catalogue";
        return pakRow(caption, base + "/pak6-misc.pk3", "00:00:20");
    };
    form.ListView2->model()->setRows({rowOf("demo088-test1.dm_71"), rowOf("flyby_compromise.dm_70"), rowOf("again.dm_71")});
    form.Play1Click();
    EXPECT_EQ(questions, QStringList{"OpenArena 0.8.8's engine cannot play 1 of the Play List's demos:\r\n"
                                     "flyby_compromise.dm_70 (protocol 70)\r\n\r\nPlay the other 2 demos without it?"});
    ASSERT_TRUE(QFileInfo::exists(home + "/vrk_demolist.cfg")) << "the script goes into the engine's home";
    EXPECT_FALSE(QFileInfo::exists(base + "/vrk_demolist.cfg"));

    const QString log = home + "/qconsole.log";
    const int first = waitForLine(log, QRegularExpression("^Demo #1 of 2"), 0, 120);
    ASSERT_GE(first, 0) << "the engine never announced the first demo";
    ASSERT_TRUE(QFileInfo(home + "/reelcaster.pipe").exists()) << "the engine made its pipe in its home";
    EXPECT_TRUE(q3a_control::IsGameRunning());

    // Fast Forward in the remote console: the engine echoes the new speed.
    form.Q3ARemoteControl1Click();
    ASSERT_TRUE(form.Form2);
    EXPECT_EQ(form.Form2->logLines(), QStringList{"The Second Q3A Console, Reelcaster 1.2"});
    form.Form2->SpeedButton1->click();
    EXPECT_EQ(form.Form2->logLines().value(1), "set timescale 2.5; echo 2.5");
    const int speed = waitForLine(log, QRegularExpression("^2\\.5$"), first, 30);
    EXPECT_GT(speed, first) << "the speed command did not reach the engine";
    // REELCASTER_ENGINE_SCREENSHOT=FILE keeps a picture of the display with the demo playing.
    if (const QString keep = qEnvironmentVariable("REELCASTER_ENGINE_SCREENSHOT"); !keep.isEmpty())
        QProcess::execute("import", {"-window", "root", keep});

    const int second = waitForLine(log, QRegularExpression("^Demo #2 of 2"), first, 300);
    EXPECT_GT(second, first) << "the second demo was not announced after the first ended";

    q3a_control::SendToGameConsole("quit");
    QFile pid(pidFile);
    if (pid.open(QIODevice::ReadOnly)) {
        const pid_t engine = pid_t(pid.readAll().trimmed().toInt());
        const QDeadlineTimer deadline(20000);
        while (engine > 0 && ::kill(engine, 0) == 0 && !deadline.hasExpired())
            QThread::msleep(200);
        if (engine > 0 && ::kill(engine, 0) == 0)
            ::kill(engine, SIGTERM);
    }
    if (HasFailure())
        printLogEnd(log);
    form.FormDestroy();
}

// A first start without settings finds the installed OpenArena and Play runs its launcher
// itself, with the memory pool its own match demo needs: demo088-test1 loads (the engine's
// "CL_InitCGame" line) where the launcher's default pool stops it at "Hunk_Alloc failed on
// 970560". The test has a HOME of its own, so no q3config.cfg of an earlier run holds a larger
// pool; its autoexec.cfg only turns the console log on.
TEST(RealEngine, AFirstStartPlaysOpenArenasMatchDemoWithTheMemoryItNeeds)
{
    REELCASTER_NEED_OPENARENA();

    QTemporaryDir tmp;
    const QString app = tmp.filePath("app");
    ASSERT_TRUE(QDir().mkpath(app));
    const OwnGameHome game(tmp.filePath("home"), "set logfile 2\n");
    ASSERT_TRUE(game.ready);
    const QString& ownHome = game.own;
    const QString& home = game.home;

    // Debian's ioquake3 (installed with the engine here) without the original game's data:
    // the first start says so and offers the folder browser; declined, OpenArena is used.
    const bool bareIoquake3 = QFileInfo("/usr/lib/ioquake3/ioquake3").isExecutable() &&
                              !QFileInfo::exists("/usr/share/games/quake3/baseq3") &&
                              !QFileInfo::exists("/usr/lib/ioquake3/baseq3/pak0.pk3");
    QStringList questions;
    TForm1 form;
    form.messageBox = [&](const QString& text, QMessageBox::StandardButtons buttons) {
        questions << text;
        if (buttons.testFlag(QMessageBox::Yes)) // Yes | No: choose a folder? Yes | Cancel: play the others?
            return buttons.testFlag(QMessageBox::No) ? QMessageBox::No : QMessageBox::Yes;
        ADD_FAILURE() << "message: " << text.toStdString();
        return QMessageBox::Ok;
    };
    form.chooseDirectory = [](const QString&, const QString&) {
        ADD_FAILURE() << "the folder browser opened";
        return QString();
    };
    form.FormCreate(app); // no settings file: a first start
    ASSERT_FALSE(form.terminateRequested());
    if (bareIoquake3)
        EXPECT_EQ(questions, QStringList{"ioquake3 is installed, but not the game's data: no pak0.pk3 in "
                                         "/usr/lib/ioquake3/baseq3 or in " + ownHome + "/.q3a/baseq3.\r\n"
                                         "Copy pak0.pk3 from your Quake III Arena CD there, or choose the folder of an "
                                         "installed game.\r\n\r\nChoose a folder now? (No: Reelcaster uses OpenArena "
                                         "0.8.8's engine.)"});
    else
        EXPECT_TRUE(questions.isEmpty());
    questions.clear();
    ASSERT_FALSE(q3a_control::IsGameRunning());
    EXPECT_EQ(form.Installation.kind, installation::Kind::OpenArena);
    EXPECT_EQ(form.Installation.program, Launcher);
    EXPECT_EQ(form.Paths.HomeGameDir, home);

    // The Play List holds the match demo and a flyby of protocol 70: the flyby is drawn
    // greyed, Play asks once, and the script holds the match demo alone.
    DemoEntry match, flyby;
    for (int i = 0; i < AllDemosList.size(); ++i) {
        if (AllDemosList.at(i).Caption == QLatin1String("demo088-test1.dm_71"))
            match = AllDemosList.at(i);
        if (AllDemosList.at(i).Caption == QLatin1String("flyby_oa_dm3.dm_70"))
            flyby = AllDemosList.at(i);
    }
    ASSERT_FALSE(match.Caption.isEmpty()) << "OpenArena's match demo is not in the catalogue";
    ASSERT_FALSE(flyby.Caption.isEmpty()) << "OpenArena's flyby is not in the catalogue";
    DemoListModel* list = form.ListView2->model();
    list->setRows({flyby, match});
    EXPECT_EQ(list->data(list->index(0, 0), Qt::ForegroundRole).value<QColor>(), QColor(Qt::gray));
    EXPECT_FALSE(list->data(list->index(1, 0), Qt::ForegroundRole).isValid());
    form.Play1Click();
    EXPECT_EQ(questions, QStringList{"OpenArena 0.8.8's engine cannot play 1 of the Play List's demos:\r\n"
                                     "flyby_oa_dm3.dm_70 (protocol 70)\r\n\r\nPlay the other demo without it?"});

    const QString log = home + "/qconsole.log";
    const int first = waitForLine(log, QRegularExpression("^Demo #1 of 1"), 0, 120);
    ASSERT_GE(first, 0) << "the engine never announced the demo";
    std::cout << "engine: " << consoleLog(log).value(first).toStdString() << std::endl;
    {
        // The engine's own output went into the program's game log.
        QFile gameLog(app + "/description/game.log");
        ASSERT_TRUE(gameLog.open(QIODevice::ReadOnly));
        EXPECT_TRUE(gameLog.readAll().contains("ioq3 1.36")) << "no engine output in the game log";
    }
    // The only map the engine loads is the demo's (the announcement may come before or after).
    const int loaded = waitForLine(log, QRegularExpression("^CL_InitCGame:|Hunk_Alloc failed"), 0, 180);
    ASSERT_GE(loaded, 0) << "the demo neither loaded nor failed";
    const QString outcome = consoleLog(log).value(loaded);
    std::cout << "engine: " << outcome.toStdString() << std::endl;
    EXPECT_TRUE(outcome.startsWith("CL_InitCGame:")) << outcome.toStdString();

    q3a_control::SendToGameConsole("quit");
    const QDeadlineTimer deadline(20000);
    while (!enginesOfHome(ownHome).isEmpty() && !deadline.hasExpired())
        QThread::msleep(200);
    for (pid_t engine : enginesOfHome(ownHome))
        ::kill(engine, SIGKILL);
    if (HasFailure())
        printLogEnd(log);
    form.FormDestroy();
}

// The protocol table's row for OpenArena's engine against the engine itself: one run of the
// installed launcher is asked, through a script, to play a demo of each protocol at hand
// (the fixtures' .dm_68, .dm_48 and the two .dm3 protocols on disk, the installation's
// own .dm_70 flyby and .dm_71 match demo in its paks). Measured, per demo: "Protocol N not
// supported for demos" or "couldn't open" (a .dm3 is never opened) is a demo it does not
// play; "CL_InitCGame" after the demo's file was opened is one it plays.
TEST(RealEngine, OpenArenasEnginePlaysWhatTheProtocolTableSays)
{
    REELCASTER_NEED_OPENARENA();

    QTemporaryDir tmp;
    const QString ownHome = tmp.filePath("home");
    const QString home = ownHome + "/.openarena/baseoa";
    ASSERT_TRUE(QDir().mkpath(home + "/demos"));
    const QString fixtures = QStringLiteral(REELCASTER_FIXTURES_DIR) + "/demos";
    struct Case {
        QString file;  // in the fixtures, copied into the home's demos folder; else in the paks
        QString name;  // what the script's demo command names
        int protocol;
        bool dm3;
    };
    QList<Case> cases = {
        {"udt_dm_68_osp_chat.dm_68", "udt_dm_68_osp_chat.dm_68", 68, false},
        {"udt_dm_48_duel.dm_48", "udt_dm_48_duel.dm_48", 48, false},
        {"demo001.dm3", "demo001", 43, true},
        {"udt_dm3_duel.dm3", "udt_dm3_duel", 45, true},
        {"", "flyby_compromise.dm_70", 70, false},
        {"", "demo088-test1.dm_71", 71, false}, // last: it plays on
    };
    QByteArray script;
    for (const Case& c : cases) {
        if (!c.file.isEmpty() && !QFile::copy(fixtures + "/" + c.file, home + "/demos/" + c.file)) {
            std::cout << "not at hand (no fixtures): " << c.file.toStdString() << std::endl;
            continue;
        }
        script += "echo probe " + c.name.toUtf8() + "\ndemo " + c.name.toUtf8() + "\nwait 5\n";
    }
    {
        QFile cfg(home + "/probe.cfg");
        ASSERT_TRUE(cfg.open(QIODevice::WriteOnly));
        cfg.write(script);
    }
    QProcess engine;
    startEngineOnScript(engine, ownHome, tmp.filePath("engine.out"), 300);
    ASSERT_TRUE(engine.waitForStarted());
    const QString log = home + "/qconsole.log";
    const int loaded = waitForLine(log, QRegularExpression("^CL_InitCGame:|^ERROR: couldn't open demos/demo088"), 0, 240);
    engine.terminate();
    engine.waitForFinished(20000);
    ASSERT_GE(loaded, 0) << "the engine never got to the last demo";

    // The log, cut at each "probe NAME" line.
    QMap<QString, QStringList> said;
    QString current;
    for (const QString& line : consoleLog(log)) {
        if (line.startsWith("probe "))
            current = line.mid(6).trimmed();
        else if (!current.isEmpty())
            said[current] << line;
    }
    for (const Case& c : cases) {
        if (!said.contains(c.name))
            continue;
        SCOPED_TRACE(c.name.toStdString());
        const QString text = said[c.name].join('\n');
        const bool refused = text.contains(QStringLiteral("Protocol %1 not supported for demos").arg(c.protocol)) ||
                             text.contains("couldn't open demos/");
        const bool played = text.contains("CL_InitCGame:");
        ASSERT_NE(refused, played) << text.right(2000).toStdString();
        const auto expected = game::protocols::plays(game::protocols::Engine::OpenArena088, c.protocol, c.dm3);
        EXPECT_EQ(played ? game::protocols::Plays::Yes : game::protocols::Plays::No, expected);
        std::cout << c.name.toStdString() << ": " << (played ? "plays" : "refused") << std::endl;
    }
    EXPECT_TRUE(said.contains("demo088-test1.dm_71"));
}

// A clip cut out of the middle of OpenArena's match demo (20 s of its 169.9 s) plays in the
// engine's timedemo: one frame per snapshot step of 50 ms, no delta from a frame that is not
// there, no bad command, no cut-short file; the picture shows the scene.
// REELCASTER_CLIP_SCREENSHOT=FILE keeps the picture.
TEST(RealEngine, OpenArenasEnginePlaysACutClip)
{
    REELCASTER_NEED_OPENARENA();

    QProcess unzip;
    unzip.start("unzip", {"-p", "/usr/lib/openarena/baseoa/pak6-patch088.pk3", "demos/demo088-test1.dm_71"});
    ASSERT_TRUE(unzip.waitForFinished(30000));
    const QByteArray source = unzip.readAllStandardOutput();
    ASSERT_GT(source.size(), 1000000);
    const highlights::CutResult clip = highlights::cutDemo(source, 71, 75000, 95000);
    ASSERT_TRUE(clip.error.isEmpty()) << clip.error.toStdString();
    const int expectedFrames = (clip.lastServerTime - clip.firstServerTime) / 50;
    EXPECT_EQ(expectedFrames, 400);

    QTemporaryDir tmp;
    const QString ownHome = tmp.filePath("home");
    const QString home = ownHome + "/.openarena/baseoa";
    ASSERT_TRUE(QDir().mkpath(home + "/demos"));
    {
        QFile out(home + "/demos/clip.dm_71");
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        ASSERT_EQ(out.write(clip.demo), clip.demo.size());
        QFile cfg(home + "/probe.cfg");
        ASSERT_TRUE(cfg.open(QIODevice::WriteOnly));
        cfg.write("timedemo 1\ndemo clip\n");
    }
    QProcess engine;
    startEngineOnScript(engine, ownHome, tmp.filePath("engine.out"), 400);
    ASSERT_TRUE(engine.waitForStarted());
    const QString log = home + "/qconsole.log";
    // A chat line 1.8 s into the clip: the scene is on the screen.
    const int chat = waitForLine(log, QRegularExpression("You're going to pay!"), 0, 240);
    const QString picture = tmp.filePath("clip.png");
    if (chat >= 0)
        QProcess::execute("import", {"-window", "root", picture});
    const int done = waitForLine(log, QRegularExpression("^\\d+ frames"), 0, 300);
    engine.terminate();
    engine.waitForFinished(20000);
    ASSERT_GE(chat, 0) << "the clip's first chat line never showed";
    ASSERT_GE(done, 0) << "the timedemo never ended";

    const QString text = consoleLog(log).join('\n');
    const int frames = consoleLog(log).at(done).section(' ', 0, 0).toInt();
    std::cout << consoleLog(log).at(done).toStdString() << " (expected " << expectedFrames << ")" << std::endl;
    EXPECT_LE(std::abs(frames - expectedFrames), 2);
    for (const char* fault : {"delta from invalid frame", "delta frame too old", "delta parseEntitiesNum too old",
                              "bad command", "demo file was truncated"})
        EXPECT_FALSE(text.contains(QLatin1String(fault), Qt::CaseInsensitive)) << fault;

    // A rendered scene has many colours; an empty or black screen a handful.
    const QImage shot(picture);
    ASSERT_FALSE(shot.isNull());
    QSet<QRgb> colours;
    for (int y = 0; y < shot.height(); y += 8)
        for (int x = 0; x < shot.width(); x += 8)
            colours.insert(shot.pixel(x, y));
    EXPECT_GT(colours.size(), 200);
    if (const QString keep = qEnvironmentVariable("REELCASTER_CLIP_SCREENSHOT"); !keep.isEmpty()) {
        QFile::remove(keep);
        QFile::copy(picture, keep);
    }
    if (HasFailure())
        printLogEnd(log);
}

// Debian's ioquake3 without the original game's data, named as the game folder (as a folder
// picked before this program refused such folders would be): Play starts the engine, which
// stops at once, and the program shows the engine's own error line and where its log is.
TEST(RealEngine, Ioquake3WithoutTheGamesDataStopsAndPlayShowsItsOwnErrorLine)
{
    const QString engineDir = QStringLiteral("/usr/lib/ioquake3");
    if (!QFileInfo(engineDir + "/ioquake3").isExecutable())
        GTEST_SKIP() << "ioquake3 is not installed: scripts/engine-test.sh installs it";
    if (QFileInfo::exists(engineDir + "/baseq3/pak0.pk3") || QFileInfo::exists("/usr/share/games/quake3/baseq3"))
        GTEST_SKIP() << "the game's data is installed here";
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "no X display: scripts/engine-test.sh starts one";

    QTemporaryDir tmp;
    const QString app = tmp.filePath("app");
    const QString demos = QDir::homePath() + "/.q3a/baseq3/demos";
    ASSERT_TRUE(QDir().mkpath(app));
    ASSERT_TRUE(QDir().mkpath(demos));
    ASSERT_TRUE(QFile::copy(QStringLiteral(REELCASTER_FIXTURES_DIR) + "/demos/udt_dm_68_osp_chat.dm_68",
                            demos + "/duel.dm_68"))
        << "the fixtures are missing";
    {
        QFile ini(app + "/Reelcaster.ini");
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[Directories]\r\nq3a_dir=" + engineDir.toUtf8() + "\r\n");
    }
    QStringList messages;
    TForm1 form;
    form.messageBox = [&](const QString& text, QMessageBox::StandardButtons) {
        messages << text;
        return QMessageBox::Ok;
    };
    form.chooseDirectory = [](const QString&, const QString&) {
        ADD_FAILURE() << "the folder browser opened";
        return QString();
    };
    form.FormCreate(app);
    ASSERT_FALSE(form.terminateRequested());
    EXPECT_EQ(form.Installation.kind, installation::Kind::Portable);
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    DemoEntry duel;
    for (int i = 0; i < AllDemosList.size(); ++i)
        if (AllDemosList.at(i).Caption == QLatin1String("duel.dm_68"))
            duel = AllDemosList.at(i);
    ASSERT_FALSE(duel.Caption.isEmpty());
    form.ListView2->model()->setRows({duel});
    form.Play1Click();
    const QDeadlineTimer deadline(30000);
    while (messages.isEmpty() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
    ASSERT_EQ(messages.size(), 1) << "nothing was shown";
    EXPECT_EQ(messages[0].toStdString(),
              "The game stopped right after its start (exit status 3):\r\n"
              "\"pak0.pk3\" is missing. Please copy it from your legitimate Q3 CDROM. Point Release files are "
              "missing. Please re-install the 1.32 point release. Also check that your ioq3 executable is in the "
              "correct place and that every file in the \"baseq3\" directory is present and readable\r\n\r\n"
              "Its output is in " + (app + "/description/game.log").toStdString());
    std::cout << messages[0].toStdString() << std::endl;
    form.FormDestroy();
}

// A demo the engine records, started by Play and told `record` / `stoprecord` through the
// command pipe, shows in the Demo List (ROOT) without F5: the live folders see the demos
// folder made, the file written and closed. The delays are printed (nothing timed is
// asserted): from stoprecord to the row showing the file's final size.
TEST(RealEngine, ARecordingShowsInTheDemoListWithoutRefresh)
{
    REELCASTER_NEED_OPENARENA();

    QTemporaryDir tmp;
    const QString app = tmp.filePath("app");
    ASSERT_TRUE(QDir().mkpath(app));
    const OwnGameHome game(tmp.filePath("home"), "set logfile 2\nset s_initsound 0\n");
    ASSERT_TRUE(game.ready);
    const QString& ownHome = game.own;
    const QString& home = game.home;

    TForm1 form;
    form.messageBox = [](const QString& text, QMessageBox::StandardButtons) {
        ADD_FAILURE() << "message: " << text.toStdString();
        return QMessageBox::Ok;
    };
    form.FormCreate(app);
    ASSERT_FALSE(form.terminateRequested());
    form.flushFolderSelection();
    ASSERT_EQ(form.Paths.DemosDir, home + "/demos");
    ASSERT_FALSE(QFileInfo::exists(form.Paths.DemosDir)) << "the engine makes the demos folder itself";

    const auto pump = [](int ms) {
        const QDeadlineTimer until(ms);
        while (!until.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    };
    const auto shownRow = [&](const QString& caption) -> const DemoEntry* {
        for (const DemoEntry& row : form.ListView1->model()->rows())
            if (row.Caption == caption)
                return &row;
        return nullptr;
    };

    DemoEntry match;
    for (int i = 0; i < AllDemosList.size(); ++i)
        if (AllDemosList.at(i).Caption == QLatin1String("demo088-test1.dm_71"))
            match = AllDemosList.at(i);
    ASSERT_FALSE(match.Caption.isEmpty());
    form.ListView2->model()->setRows({match});
    form.Play1Click();
    const QString log = home + "/qconsole.log";
    ASSERT_GE(waitForLine(log, QRegularExpression("^Demo #1 of 1"), 0, 120), 0) << "the engine never started";

    // A level of our own, recorded for a few seconds.
    q3a_control::SendToGameConsole("map oa_shouse");
    const int entered = waitForLine(log, QRegularExpression("entered the game"), 0, 180);
    ASSERT_GE(entered, 0) << "the level did not start";
    q3a_control::SendToGameConsole("record reelcaster_live");
    ASSERT_GE(waitForLine(log, QRegularExpression("^[Rr]ecording to"), entered, 60), 0) << "no recording";
    pump(4000);
    q3a_control::SendToGameConsole("stoprecord");
    QElapsedTimer sinceStop;
    sinceStop.start();
    const QString file = form.Paths.DemosDir + "/reelcaster_live.dm_71";
    const QString caption = QStringLiteral("reelcaster_live.dm_71");
    // The row with the size of the closed file (the engine writes its end on stoprecord).
    qint64 shownAfterMs = -1;
    qint64 lastSize = -1;
    const QDeadlineTimer limit(60000);
    while (!limit.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        const qint64 size = QFileInfo(file).size();
        const DemoEntry* row = shownRow(caption);
        if (row && size > 0 && size == lastSize && row->column(ColSize) == QString::number(size / 1024) + " KB") {
            shownAfterMs = sinceStop.elapsed();
            break;
        }
        lastSize = size;
    }
    std::cout << "recording: the row showed its final size " << shownAfterMs << " ms after stoprecord ("
              << QFileInfo(file).size() << " bytes)" << std::endl;
    EXPECT_GE(shownAfterMs, 0) << "the recording never showed in the Demo List";
    EXPECT_TRUE(form.watchedFolders().contains(form.Paths.DemosDir));

    q3a_control::SendToGameConsole("quit");
    const QDeadlineTimer deadline(20000);
    while (!enginesOfHome(ownHome).isEmpty() && !deadline.hasExpired())
        QThread::msleep(200);
    for (pid_t engine : enginesOfHome(ownHome))
        ::kill(engine, SIGKILL);
    if (HasFailure())
        printLogEnd(log);
    form.FormDestroy();
}
