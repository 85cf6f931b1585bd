// The started game's log: its output and exit status through the real start (a shell script
// stands for the game), the line that explains a stop, and the cap on what is kept.
#include "playlist/GameLog.h"
#include "playlist/q3a_control.h"
#include "platform/GamePrograms.h"
#include "support/SpecialFiles.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void write(const QString& path, const QByteArray& bytes, bool executable = false)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    if (executable)
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
}

// Starts the script as Play starts a game and waits for it to end (its watch would).
void runGame(const QString& script, const QString& log, qint64* offset)
{
    *offset = gamelog::beginRun(log, script, {QStringLiteral("+set"), QStringLiteral("x 1")});
    ASSERT_GE(*offset, 0);
    qint64 pid = 0;
    ASSERT_TRUE(q3a_control::StartGame(script, {QStringLiteral("+set"), QStringLiteral("x 1")},
                                       QFileInfo(script).path(), QStringLiteral("list.cfg"), log, &pid));
    ASSERT_GT(pid, 0);
    const QDeadlineTimer deadline(20000);
    while (platform::processRunning(pid) && !deadline.hasExpired())
        QThread::msleep(20);
    ASSERT_FALSE(platform::processRunning(pid)) << "the game did not end";
}

} // namespace

TEST(GameLog, KeepsEachRunsOutputAndExitStatusAndFindsTheLineThatExplainsAStop)
{
    QTemporaryDir tmp;
    const QString log = tmp.filePath(QStringLiteral("game.log"));
    const struct {
        const char* name;
        QByteArray body; // the game: what it prints and how it ends
        int status;
        const char* line; // the line that explains the end
    } cases[] = {
        // Debian's ioquake3 without the game's data: the engine's own words on stdout, status 3.
        {"no pak0",
         "echo 'ioq3 1.36 linux-x86_64'\n"
         "echo '\"pak0.pk3\" is missing. Please copy it from your legitimate Q3 CDROM.'\n"
         "echo '----- Client Shutdown -----'\nexit 3\n",
         3, "\"pak0.pk3\" is missing. Please copy it from your legitimate Q3 CDROM."},
        // An error on stderr with colour codes, status 1.
        {"stderr", "echo 'loading'\necho '^1ERROR: ^7Hunk_Alloc failed on 970560' >&2\nexit 1\n", 1,
         "ERROR: Hunk_Alloc failed on 970560"},
        // A game that was quit: no error, status 0, its last line.
        {"quit", "echo \"args: $*\"\necho 'Shutdown'\n", 0, "Shutdown"},
        // A game killed by a signal: the shell's status and its own word for it.
        {"killed", "echo 'rendering'\nkill -9 $$\n", 137, "Killed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString script = tmp.filePath(QString::fromLatin1(c.name).replace(' ', '_') + QStringLiteral(".sh"));
        write(script, "#!/bin/sh\n" + c.body, true);
        qint64 offset = 0;
        runGame(script, log, &offset);
        EXPECT_EQ(gamelog::exitStatus(log, offset), c.status);
        EXPECT_EQ(gamelog::lastErrorLine(log, offset).toStdString(), c.line);
    }
    // One log, every run in it, each under its line naming the game and its arguments; the
    // game got its arguments as given.
    const QString text = QString::fromUtf8(readAll(log));
    EXPECT_EQ(text.count(QStringLiteral("==== exit status ")), 4);
    EXPECT_TRUE(text.contains(QStringLiteral("args: +set x 1 +set com_pipefile reelcaster.pipe +exec list.cfg\n")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral(" ") + tmp.filePath(QStringLiteral("quit.sh")) + QStringLiteral(" +set x 1\n")));
    // An earlier run's error is not this run's: the quit run's explanation is its own line.
    // A run still going has no status yet.
    const qint64 end = QFileInfo(log).size();
    EXPECT_EQ(gamelog::exitStatus(log, end), -1);
    EXPECT_EQ(gamelog::lastErrorLine(log, end), QString());
}

TEST(GameLog, AnOverLongLogBecomesTheOlderOneSoOnlyAboutTwiceTheCapIsKept)
{
    QTemporaryDir tmp;
    const QString log = tmp.filePath(QStringLiteral("game.log"));
    const QString older = log + QStringLiteral(".1");
    write(older, "the oldest run\n");
    const QByteArray big(int(gamelog::KeptBytes) + 1, 'x');
    write(log, big);
    const qint64 offset = gamelog::beginRun(log, QStringLiteral("/usr/games/openarena"), {});
    EXPECT_EQ(offset, 0) << "the new run starts a new log";
    EXPECT_EQ(readAll(older), big) << "the over-long log is the older one now";
    EXPECT_TRUE(readAll(log).startsWith("==== "));
    // A log within the cap grows on.
    const qint64 size = QFileInfo(log).size();
    EXPECT_EQ(gamelog::beginRun(log, QStringLiteral("/usr/games/openarena"), {}), size);
    EXPECT_EQ(readAll(older), big);
}

TEST(GameLog, SomethingElseAtTheLogsPlaceIsLeftAsItIs)
{
    QTemporaryDir tmp;
    const QString folder = tmp.filePath(QStringLiteral("folder.log"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString fifo = tmp.filePath(QStringLiteral("fifo.log"));
    ASSERT_TRUE(testsupport::makeFifo(fifo));
    for (const QString& path : {folder, fifo}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(gamelog::beginRun(path, QStringLiteral("game"), {}), -1);
    }
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_FALSE(QFileInfo(fifo).isFile());
    EXPECT_TRUE(QFileInfo::exists(fifo));
}
