// Writing a command line into a game's command FIFO: only a FIFO with a reader gets it,
// whole or not at all, and the writer never blocks.
#include "GameLinkSupport.h"
#include "platform/CommandPipe.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace gamelink;
using platform::PipeWrite;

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
        EXPECT_EQ(platform::writePipeLine(path, "exec vrk_demolist.cfg"), PipeWrite::NoReader);
    }
    QFile f(plainFile);
    EXPECT_EQ(f.size(), 0) << "a plain file of that name is left alone";

    PipeReader game(dir.filePath("game.pipe"));
    ASSERT_TRUE(game.ok());
    EXPECT_TRUE(platform::pipeHasReader(dir.filePath("game.pipe")));
    EXPECT_EQ(platform::writePipeLine(dir.filePath("game.pipe"), "exec vrk_demolist.cfg"), PipeWrite::Written);
    EXPECT_EQ(platform::writePipeLine(dir.filePath("game.pipe"), QString::fromUtf8("echo ^1Grüße; set timescale 0.4")), PipeWrite::Written);
    EXPECT_EQ(game.take(), QByteArray("exec vrk_demolist.cfg\necho ^1Gr\xc3\xbc\xc3\x9f" "e; set timescale 0.4\n"));

    // The game went away and left its FIFO behind: nobody listens any more.
    game.close();
    EXPECT_FALSE(platform::pipeHasReader(dir.filePath("game.pipe")));
    EXPECT_EQ(platform::writePipeLine(dir.filePath("game.pipe"), "quit"), PipeWrite::NoReader);
}

TEST(CommandPipe, ASymbolicLinkToAListeningFifoIsFollowed)
{
    // The engine's home folder may be reached through a link; the FIFO behind it counts.
    QTemporaryDir dir;
    PipeReader game(dir.filePath("real/game.pipe"));
    ASSERT_TRUE(game.ok());
    ASSERT_TRUE(QFile::link(dir.filePath("real"), dir.filePath("home")));
    EXPECT_EQ(platform::writePipeLine(dir.filePath("home/game.pipe"), "echo linked"), PipeWrite::Written);
    EXPECT_EQ(game.take(), QByteArray("echo linked\n"));
}

// A game that does not read its pipe for a while (busy loading a map) lets lines pile up
// until the pipe is full. A line then goes in whole or not at all, and one longer than a
// pipe takes in one piece is never written: a part of it would stay in the pipe without its
// line feed, and the next command (Play's exec) would be glued onto it and lost.
TEST(CommandPipe, ALineGoesInWholeOrNotAtAllIntoAFullPipe)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("game.pipe");
    PipeReader game(path);
    ASSERT_TRUE(game.ok());
    const QString filler = "echo " + QString(995, 'f'); // 1,001 bytes with its line feed
    const QString play = "exec vrk_demolist.cfg";
    const QString longest = "echo " + QString(platform::PipeLineBytes - 6, 'L'); // 4,096 bytes with its line feed
    const QString tooLong = longest + "L";

    EXPECT_EQ(platform::writePipeLine(path, tooLong), PipeWrite::TooLong) << "refused even into an empty pipe";
    int fillers = 0;
    PipeWrite last = PipeWrite::Written;
    while (fillers < 1000 && (last = platform::writePipeLine(path, filler)) == PipeWrite::Written)
        ++fillers;
    ASSERT_LT(fillers, 1000) << "the pipe never filled";
    EXPECT_EQ(last, PipeWrite::Full);

    // The game takes two pages' worth: room for a few lines, not for a long one in one piece.
    QByteArray read = game.take(8192);
    EXPECT_EQ(platform::writePipeLine(path, tooLong), PipeWrite::TooLong);
    EXPECT_EQ(platform::writePipeLine(path, play), PipeWrite::Written);
    const PipeWrite longestLine = platform::writePipeLine(path, longest);
    EXPECT_TRUE(longestLine == PipeWrite::Written || longestLine == PipeWrite::Full);
    EXPECT_EQ(platform::writePipeLine(path, play), PipeWrite::Written);

    // What the game reads is whole lines only: the fillers, Play, the longest line when it
    // fitted, and Play again.
    read += game.take();
    QStringList expected(fillers, filler);
    expected << play;
    if (longestLine == PipeWrite::Written)
        expected << longest;
    expected << play;
    EXPECT_TRUE(read.endsWith('\n'));
    EXPECT_EQ(QString::fromUtf8(read).split('\n', Qt::SkipEmptyParts), expected);
}
