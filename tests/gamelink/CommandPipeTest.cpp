// Writing a command line into a game's command FIFO: only a FIFO with a reader gets it,
// whole, and the writer never blocks.
#include "GameLinkSupport.h"
#include "platform/CommandPipe.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace gamelink;

TEST(CommandPipe, OnlyAFifoWithAReaderGetsTheLine)
{
    QTemporaryDir dir;
    const QString fifoNoReader = dir.filePath("idle.pipe");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifoNoReader).constData(), 0600), 0);
    const QString plainFile = dir.filePath("plain.pipe");
    { QFile f(plainFile); ASSERT_TRUE(f.open(QIODevice::WriteOnly)); }
    QDir().mkpath(dir.filePath("folder.pipe"));

    // Nobody listens: nothing written, and without waiting for a reader that never comes.
    for (const QString& path : {dir.filePath("absent.pipe"), fifoNoReader, plainFile, dir.filePath("folder.pipe"), QString()}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_FALSE(platform::pipeHasReader(path));
        EXPECT_FALSE(platform::writePipeLine(path, "exec vrk_demolist.cfg"));
    }
    QFile f(plainFile);
    EXPECT_EQ(f.size(), 0) << "a plain file of that name is left alone";

    PipeReader game(dir.filePath("game.pipe"));
    ASSERT_TRUE(game.ok());
    EXPECT_TRUE(platform::pipeHasReader(dir.filePath("game.pipe")));
    EXPECT_TRUE(platform::writePipeLine(dir.filePath("game.pipe"), "exec vrk_demolist.cfg"));
    EXPECT_TRUE(platform::writePipeLine(dir.filePath("game.pipe"), QString::fromUtf8("echo ^1Grüße; set timescale 0.4")));
    EXPECT_EQ(game.take(), QByteArray("exec vrk_demolist.cfg\necho ^1Gr\xc3\xbc\xc3\x9f" "e; set timescale 0.4\n"));

    // The game went away and left its FIFO behind: nobody listens any more.
    game.close();
    EXPECT_FALSE(platform::pipeHasReader(dir.filePath("game.pipe")));
    EXPECT_FALSE(platform::writePipeLine(dir.filePath("game.pipe"), "quit"));
}

TEST(CommandPipe, ASymbolicLinkToAListeningFifoIsFollowed)
{
    // The engine's home folder may be reached through a link; the FIFO behind it counts.
    QTemporaryDir dir;
    PipeReader game(dir.filePath("real/game.pipe"));
    ASSERT_TRUE(game.ok());
    ASSERT_TRUE(QFile::link(dir.filePath("real"), dir.filePath("home")));
    EXPECT_TRUE(platform::writePipeLine(dir.filePath("home/game.pipe"), "echo linked"));
    EXPECT_EQ(game.take(), QByteArray("echo linked\n"));
}
