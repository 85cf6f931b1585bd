// OpenArena's engine plays a Play List of two of its own pak demos, started by the program's
// Play, and hears the remote console through the command pipe.
//
// The game folder's program is a small wrapper that runs the engine with its home folder
// arranged so that the engine's game folder (<home>/baseoa) is the test's baseq3: the
// script, the pipe and the engine's console log (qconsole.log) all live there.
#include "app/TForm1.h"
#include "catalogue/DemoListModel.h"
#include "catalogue/DemoListView.h"
#include "playlist/TForm2.h"
#include "playlist/q3a_control.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QToolButton>
#include <gtest/gtest.h>

#include <csignal>
#include <iostream>

namespace {

const QString Engine = QStringLiteral("/usr/games/openarena");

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

} // namespace

TEST(RealEngine, PlaysTheListStartedByPlayAndTakesSpeedFromTheRemoteConsole)
{
    if (!QFileInfo(Engine).isExecutable())
        GTEST_SKIP() << "OpenArena is not installed: scripts/engine-test.sh installs it";
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "no X display: scripts/engine-test.sh starts one";

    QTemporaryDir tmp;
    const QString game = tmp.filePath("game");
    const QString base = game + "/baseq3";
    const QString home = tmp.filePath("engine-home");
    const QString app = tmp.filePath("app");
    const QString pidFile = tmp.filePath("engine.pid");
    for (const QString& dir : {base + "/demos", home, app})
        ASSERT_TRUE(QDir().mkpath(dir));
    ASSERT_TRUE(QFile::link(base, home + "/baseoa"));
    {
        QFile wrapper(game + "/ioquake3");
        ASSERT_TRUE(wrapper.open(QIODevice::WriteOnly));
        wrapper.write(QStringLiteral(
                          "#!/bin/sh\n"
                          "# The engine with its game folder in this game folder's baseq3.\n"
                          "echo $$ > '%1'\n"
                          "exec timeout -k 5 400 %2 +set fs_homepath '%3' +set com_hunkMegs 512 "
                          "+set s_initsound 0 +set logfile 2 \"$@\" > '%4' 2>&1\n")
                          .arg(pidFile, Engine, home, tmp.filePath("engine.out"))
                          .toUtf8());
        wrapper.setPermissions(wrapper.permissions() | QFileDevice::ExeOwner);
    }
    {
        QFile ini(app + "/Reelcaster.ini");
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[Directories]\r\nq3a_dir=" + game.toUtf8() + "\r\ndemos_dir=" + base.toUtf8() + "/demos\r\n");
    }

    TForm1 form;
    form.messageBox = [](const QString& text, QMessageBox::StandardButtons) {
        ADD_FAILURE() << "message: " << text.toStdString();
        return QMessageBox::Ok;
    };
    form.FormCreate(app);
    ASSERT_FALSE(form.terminateRequested());
    ASSERT_FALSE(q3a_control::IsGameRunning());

    // The two pak rows as the catalogue lists pak demos; the first demo ends, the second
    // follows through the script's chain.
    form.ListView2->model()->setRows({pakRow("demo088-test1", "pak6-patch088.pk3", "00:03:00"),
                                      pakRow("flyby_compromise", "pak6-misc.pk3", "00:00:20")});
    form.Play1Click();
    ASSERT_TRUE(QFileInfo::exists(base + "/vrk_demolist.cfg"));

    const QString log = base + "/qconsole.log";
    const int first = waitForLine(log, QRegularExpression("^Demo #1 of 2"), 0, 120);
    ASSERT_GE(first, 0) << "the engine never announced the first demo";
    ASSERT_TRUE(QFileInfo(base + "/reelcaster.pipe").exists()) << "the engine made its pipe in the game folder";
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
    if (HasFailure()) {
        QFile out(log);
        if (out.open(QIODevice::ReadOnly))
            std::cerr << out.readAll().right(6000).toStdString();
    }
    form.FormDestroy();
}
