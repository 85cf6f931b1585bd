// The game link against real game-side processes: a FIFO reader standing for a listening
// engine, and the stand-in game (its windows under the test display, its command pipe).
#include "GameLinkSupport.h"
#include "playlist/q3a_control.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace gamelink;
using q3a_control::Sent;

// GTEST_SKIP returns from the function it is written in, so this is a macro: in a helper function
// it would leave only the helper and the test would run on.
#define NEED_DISPLAY()                                                                                     \
    if (!haveDisplay())                                                                                    \
    GTEST_SKIP() << "no X display: set REELCASTER_TEST_DISPLAY (./test.sh does) or DISPLAY"

namespace {

// The folders given to SetPipeFolders outlive a test, so each test sets them to its own fresh
// folder and clears them at the end. A new fixture object is made for every test, which keeps
// pipes and logs apart.
class GameLink : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        base = tmp.filePath("game/baseq3");
        QDir().mkpath(base);
        q3a_control::SetPipeFolders({base});
    }
    void TearDown() override { q3a_control::SetPipeFolders({}); }

    // The name has to match the com_pipefile value in GameArguments, otherwise the tests would
    // look for a pipe the started game never makes.
    QString pipeIn(const QString& folder) const { return folder + "/reelcaster.pipe"; }

    QTemporaryDir tmp;
    QString base;
};

} // namespace

TEST_F(GameLink, ThePipeFirstFoundWithAReaderGetsTheLine)
{
    const QString home = QDir::homePath();
    const QString q3a = home + "/.q3a/baseq3";
    const QString oa = home + "/.openarena/baseoa";
    // The order matters: the cases below rely on the folder that was set coming before the two
    // under the home folder.
    EXPECT_EQ(q3a_control::PipeFolders(), (QStringList{base, q3a, oa}));

    struct Case {
        const char* name;
        QStringList listening; // folders whose pipe has a reader
        QStringList stale;     // folders with a pipe nobody reads (a game that ended)
        QString receiver;      // empty: nothing is sent
    };
    // Where two folders listen, the order of the search decides, not the order of opening: with
    // {oa, base} the reader in oa is opened first, yet base must get the line.
    const Case cases[] = {
        {"no game at all", {}, {}, {}},
        {"a game that ended left its pipe", {}, {base, q3a}, {}},
        {"started by us, in the game folder", {base}, {}, base},
        {"started by hand, ioquake3's home", {q3a}, {}, q3a},
        {"started by hand, OpenArena's home", {oa}, {}, oa},
        {"our folder comes first", {oa, base}, {}, base},
        {"a stale pipe is passed over", {oa}, {base}, oa},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // PipeReader can be neither copied nor moved, hence the pointers. They must live until the
        // line has been taken, since a pipe whose reader is closed counts as stale.
        std::vector<std::unique_ptr<PipeReader>> readers;
        for (const QString& folder : c.listening) {
            readers.push_back(std::make_unique<PipeReader>(pipeIn(folder)));
            ASSERT_TRUE(readers.back()->ok());
        }
        // Closing a PipeReader leaves the FIFO on disk, so opening and closing one at once gives a
        // pipe without a reader.
        for (const QString& folder : c.stale)
            PipeReader(pipeIn(folder)).close();

        // A pipe file alone must not count as a running game. Game windows do count, so this also
        // needs a display without any.
        EXPECT_EQ(q3a_control::IsGameRunning(), !c.receiver.isEmpty());
        EXPECT_EQ(q3a_control::SendToGameConsole("exec vrk_demolist.cfg"),
                  c.receiver.isEmpty() ? Sent::Nothing : Sent::Pipe);
        // All the readers are checked, not just the receiver, so a line sent to two pipes fails
        // too. take() does not block and gives an empty array where nothing was written.
        for (size_t i = 0; i < readers.size(); ++i)
            EXPECT_EQ(readers[i]->take(), c.listening[int(i)] == c.receiver ? QByteArray("exec vrk_demolist.cfg\n") : QByteArray())
                << c.listening[int(i)].toStdString();
        // The readers close first, then the pipes of all three folders go, stale ones included, so
        // that the next case starts with only the pipes it names. Removing a pipe that was not
        // made does no harm.
        readers.clear();
        for (const QString& folder : {base, q3a, oa})
            QFile::remove(pipeIn(folder));
    }
}

TEST_F(GameLink, StartGameRunsTheGameProgramInItsFolderWithThePipeAndTheScript)
{
    const QString gameDir = tmp.filePath("game");
    qint64 pid = 0;
    EXPECT_FALSE(q3a_control::StartGame(gameDir, "vrk_demolist.cfg", &pid)) << "no game program yet";

    QFile script(base + "/vrk_demolist.cfg");
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // Each variable plays one demo and names the other as the next, so running d1 leads to d2. The
    // lines end in CR LF, which the game's side has to cope with.
    script.write("// Reelcaster Play List\r\nset d1 \"demo ctf/final; set nextdemo vstr d2\"\r\n"
                 "set d2 \"demo demo088-test1; set nextdemo vstr d1\"\r\nvstr d1\r\n");
    script.close();
    ASSERT_TRUE(QFile::link(QStringLiteral(REELCASTER_STANDIN), gameDir + "/ioquake3"));

    StandIn game(gameDir);
    ASSERT_TRUE(q3a_control::StartGame(gameDir, "vrk_demolist.cfg", &pid));
    // From here the destructor ends the process even when a later ASSERT leaves the test early.
    game.adopt(pid);
    ASSERT_TRUE(waitFor([&] { return game.log().contains("ready"); }));
    // Only the first five entries are the arguments; "ready" and others follow.
    EXPECT_EQ(game.log().mid(0, 5), (QStringList{"arg +set", "arg com_pipefile", "arg reelcaster.pipe",
                                                "arg +exec", "arg vrk_demolist.cfg"}));
    EXPECT_EQ(q3a_control::GameArguments("x.cfg"),
              (QStringList{"+set", "com_pipefile", "reelcaster.pipe", "+exec", "x.cfg"}));

    // Started in the game folder, the game makes its pipe in baseq3, where we look first.
    EXPECT_TRUE(q3a_control::IsGameRunning());
    EXPECT_EQ(q3a_control::SendToGameConsole("exec vrk_demolist.cfg"), Sent::Pipe);
    // Sent::Pipe tells only that the line was written. The game reads it in its own process, so
    // its log has to be awaited.
    ASSERT_TRUE(waitFor([&] { return game.log().contains("pipe exec vrk_demolist.cfg"); }));
    const QStringList log = game.log();
    // Cutting the log at the pipe entry drops what was logged at the start, leaving only what this
    // command caused.
    EXPECT_EQ(log.mid(log.indexOf("pipe exec vrk_demolist.cfg")), (QStringList{"pipe exec vrk_demolist.cfg",
                                                                               "demo ctf/final", "demo demo088-test1"}));

    game.stop();
    EXPECT_FALSE(QFileInfo::exists(pipeIn(base))) << "the game removes its pipe at exit";
    // The game logs "quit" while it is still alive, and stop() waits just for that entry, so the
    // end is polled here and not asked once.
    EXPECT_TRUE(waitFor([] { return !q3a_control::IsGameRunning(); }));
}

TEST_F(GameLink, TheClassicConsoleReceivesEveryCharacterAndReturn)
{
    NEED_DISPLAY();
    StandIn game(tmp.filePath("game"));
    // No com_pipefile argument is given, so the console window is the one way in.
    ASSERT_TRUE(game.start({"--classic"}));
    EXPECT_TRUE(q3a_control::IsGameRunning());

    // Upper-level characters need Shift; the log pane beside the input line takes no typing.
    const QStringList lines{
        "exec vrk_demolist.cfg",
        R"(echo "^1Red Fox" said: 100% {ok} <a|b> ~_+ ?!@#$&*() Q3DM17)",
        "set timescale 0.4; echo 0.4",
    };
    // Waiting for each line before sending the next keeps their keys from mixing in the input
    // line.
    for (const QString& line : lines) {
        SCOPED_TRACE(line.toStdString());
        EXPECT_EQ(q3a_control::SendToGameConsole(line), Sent::Console);
        EXPECT_TRUE(waitFor([&] { return game.log().contains("console " + line); }));
    }
    game.stop();
    QStringList consoleLines = game.log().filter(QRegularExpression("^console "));
    // Three lines sent must give exactly three entries: a stray or doubled Return would add one,
    // even though every expected line was found above.
    EXPECT_EQ(consoleLines.size(), lines.size()) << consoleLines.join('\n').toStdString();
}

TEST_F(GameLink, WindowsWithoutAConsoleOrPipeAreRunningGamesThatCannotBeTold)
{
    NEED_DISPLAY();
    struct Case {
        const char* name;
        QStringList args;
    };
    const Case cases[] = {
        {"classic main window, no console window", {"--classic", "--no-console"}},
        {"the engine's window, started without a pipe", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case name serves as folder name, so each case has a log of its own and cannot find
        // the "ready" of the one before.
        StandIn game(tmp.filePath(c.name));
        ASSERT_TRUE(game.start(c.args));
        EXPECT_TRUE(q3a_control::IsGameRunning());
        EXPECT_EQ(q3a_control::SendToGameConsole("exec vrk_demolist.cfg"), Sent::Nothing);
        game.stop();
        EXPECT_TRUE(game.log().filter(QRegularExpression("^(console|pipe) ")).isEmpty());
        // The window must be gone before the next case starts, or that case could take it for its
        // own game.
        EXPECT_TRUE(waitFor([] { return !q3a_control::IsGameRunning(); })) << "the window went with the game";
    }
}

TEST_F(GameLink, ThePipeIsPreferredToTheConsoleWindow)
{
    NEED_DISPLAY();
    StandIn game(tmp.filePath("game"));
    // Both ways are open here, so the result shows which one is tried first.
    ASSERT_TRUE(game.start({"--classic", "+set", "com_pipefile", "reelcaster.pipe"}));
    EXPECT_EQ(q3a_control::SendToGameConsole("echo once"), Sent::Pipe);
    ASSERT_TRUE(waitFor([&] { return game.log().contains("pipe echo once"); }));
    // Stopping first makes the log final; only then does a missing console entry prove that the
    // line was not typed as well.
    game.stop();
    EXPECT_FALSE(game.log().contains("console echo once"));
}
