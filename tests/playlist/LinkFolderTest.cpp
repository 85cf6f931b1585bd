// The folder of play links as a place users share with the program: what stands there that
// the program did not make is never replaced or removed, a folder that is no folder is
// reported and named by no script line, and the play lists beside the script are read in
// blocks.
#include "EngineConsole.h"
#include "GameFolder.h"
#include "support/SpecialFiles.h"

#include "playlist/PlayLinks.h"
#include "playlist/PlayListScript.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

#include <unistd.h>

using testsupport::GameFolder;
using testsupport::readAll;
using testsupport::row;
using testsupport::scriptLines;

namespace {

QString linkFileOf(const DemoEntry& entry, const QString& gameDemos)
{
    return gameDemos + QStringLiteral("/.reelcaster/") + playlinks::PlayLinkFileName(entry);
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Entries of the user's in the link folder, whatever their names: the program's clean-up
// leaves them, its links never replace them, and a demo whose link name a user's entry
// holds is left out of the script and reported, unless that entry already is the link.
TEST(LinkFolder, EntriesTheProgramDidNotMakeAreNeverTouched)
{
    GameFolder game;
    for (const char* name : {"final", "one a", "two b", "three c"})
        game.demo(QStringLiteral("baseq3/demos/%1.dm3").arg(QLatin1String(name)));
    const QByteArray pakBytes = testsupport::smallDemo("q3dm3", 3200);
    game.pak(QStringLiteral("zz-demos.pk3"), {{"demos/odd one.dm3", pakBytes}});
    const DemoEntry final = row(QStringLiteral("final"), game.demos());
    const DemoEntry one = row(QStringLiteral("one a"), game.demos());
    const DemoEntry two = row(QStringLiteral("two b"), game.demos());
    const DemoEntry odd = row(QStringLiteral("odd one"), game.base() + QStringLiteral("/zz-demos.pk3"));
    const DemoEntry three = row(QStringLiteral("three c"), game.demos());

    // What the user keeps there: files and links named like ours, a name ending in a line
    // break, a record line claiming one of them, and entries at three link names of the list.
    ASSERT_TRUE(QDir().mkpath(game.links()));
    struct UserEntry {
        QString name;
        QByteArray content; // a regular file's bytes, or a link's target
        bool link;
    };
    const std::vector<UserEntry> user = {
        {QStringLiteral("keep-0123abcd.dm3"), "mine", false},
        {QStringLiteral("keep-0123abcd.dm3\n"), "mine too", false},
        {QStringLiteral("gone-0badf00d.dm_68"), (game.root() + QStringLiteral("/nowhere")).toUtf8(), true},
        {playlinks::PlayLinkFileName(two), "my notes", false},
        {playlinks::PlayLinkFileName(odd), "other bytes", false},
        {playlinks::PlayLinkFileName(three), (game.demos() + QStringLiteral("/three c.dm3")).toUtf8(), true},
    };
    for (const UserEntry& e : user) {
        const QString path = game.links() + QLatin1Char('/') + e.name;
        if (e.link)
            ASSERT_TRUE(QFile::link(QString::fromUtf8(e.content), path));
        else
            ASSERT_TRUE(writeFile(path, e.content));
    }
    ASSERT_TRUE(writeFile(game.links() + QStringLiteral("/.manifest"), "keep-0123abcd.dm3 1 4 0 0\r\n"));
    auto userEntriesStay = [&](const char* when) {
        for (const UserEntry& e : user) {
            const QString path = game.links() + QLatin1Char('/') + e.name;
            SCOPED_TRACE(std::string(when) + ": " + e.name.toStdString());
            if (e.link) {
                EXPECT_EQ(QFileInfo(path).symLinkTarget(), QString::fromUtf8(e.content));
            } else {
                EXPECT_FALSE(QFileInfo(path).isSymLink());
                EXPECT_EQ(readAll(path), e.content);
            }
        }
    };

    const QString script = game.base() + QStringLiteral("/vrk_demolist.cfg");
    const PlayListWritten written = WritePlayList(script, {one, two, odd, three}, ScriptOptions{}, game.demos());
    userEntriesStay("after the write");
    EXPECT_TRUE(written.written);
    ASSERT_EQ(written.leftOut.size(), 2u);
    EXPECT_EQ(written.leftOut[0].entry, 1u);
    EXPECT_EQ(written.leftOut[1].entry, 2u);
    for (const LeftOutEntry& left : written.leftOut) {
        EXPECT_EQ(left.why.problem, playlinks::LinkProblem::Refused);
        EXPECT_TRUE(left.why.reason.contains(QLatin1String("was not made by Reelcaster"))) << left.why.reason.toStdString();
    }
    // The script names the two demos it can play, numbered as a list of two.
    const QStringList lines = scriptLines(script);
    ASSERT_EQ(lines.size(), 63);
    EXPECT_EQ(lines[60], QStringLiteral("set d1 \"demo %1; set actualdemo echo Demo #^21^7 of ^22^7: ^3one a; vstr ds10; set nextdemo vstr d2\"")
                             .arg(playlinks::PlayLinkPath(one)));
    EXPECT_EQ(lines[61], QStringLiteral("set d2 \"demo %1; set actualdemo echo Demo #^22^7 of ^22^7: ^3three c; vstr ds10; set nextdemo vstr d1\"")
                             .arg(playlinks::PlayLinkPath(three)));
    EXPECT_EQ(QFileInfo(linkFileOf(one, game.demos())).symLinkTarget(), game.demos() + QStringLiteral("/one a.dm3"));

    // A list naming none of them: the program's own link goes, the user's entries stay.
    WritePlayList(script, {final}, ScriptOptions{}, game.demos());
    userEntriesStay("after the clean-up");
    EXPECT_FALSE(QFileInfo::exists(linkFileOf(one, game.demos())));

    // A file the user puts in place of a link of ours is the user's from then on.
    WritePlayList(script, {one}, ScriptOptions{}, game.demos());
    ASSERT_TRUE(QFileInfo(linkFileOf(one, game.demos())).isSymLink());
    ASSERT_TRUE(QFile::remove(linkFileOf(one, game.demos())));
    ASSERT_TRUE(writeFile(linkFileOf(one, game.demos()), "my own"));
    WritePlayList(script, {final}, ScriptOptions{}, game.demos());
    EXPECT_EQ(readAll(linkFileOf(one, game.demos())), "my own");
    userEntriesStay("at the end");
}

// A link folder that is a link to elsewhere, a file or a FIFO, or that cannot be made: the
// demos that need a link are left out with the reason, the others are played, and what
// stands there is left as it is. With no demo left, no script is written.
TEST(LinkFolder, AFolderThatCannotBeUsedLeavesItsDemosOut)
{
    struct Case {
        const char* what;
        std::function<bool(GameFolder&)> make;
        playlinks::LinkProblem problem;
        QString gameDemos; // empty: the game folder's
    };
    const std::vector<Case> cases = {
        {"a link to a folder",
         [](GameFolder& g) { return QDir().mkpath(g.root() + QStringLiteral("/elsewhere")) && QFile::link(g.root() + QStringLiteral("/elsewhere"), g.links()); },
         playlinks::LinkProblem::Refused, {}},
        {"a file", [](GameFolder& g) { return writeFile(g.links(), "x"); }, playlinks::LinkProblem::Refused, {}},
        {"a FIFO", [](GameFolder& g) { return testsupport::makeFifo(g.links()); }, playlinks::LinkProblem::Refused, {}},
        {"a record that is a link",
         [](GameFolder& g) {
             return QDir().mkpath(g.links()) && writeFile(g.root() + QStringLiteral("/victim"), "precious") &&
                    QFile::link(g.root() + QStringLiteral("/victim"), g.links() + QStringLiteral("/.manifest"));
         },
         playlinks::LinkProblem::Refused, {}},
        {"below a file", [](GameFolder& g) { return writeFile(g.root() + QStringLiteral("/file"), "x"); },
         playlinks::LinkProblem::Failed, QStringLiteral("/file/demos")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameFolder game;
        game.demo(QStringLiteral("baseq3/demos/one a.dm3"));
        game.pak(QStringLiteral("zz-demos.pk3"), {{"demos/plain.dm3", testsupport::smallDemo("q3dm3")}});
        ASSERT_TRUE(c.make(game));
        const QString gameDemos = c.gameDemos.isEmpty() ? game.demos() : game.root() + c.gameDemos;
        const DemoEntry plain = row(QStringLiteral("plain"), game.base() + QStringLiteral("/zz-demos.pk3"));
        const DemoEntry one = row(QStringLiteral("one a"), game.demos());
        const QFileInfo before(game.links());

        const QString script = game.base() + QStringLiteral("/vrk_demolist.cfg");
        const PlayListWritten written = WritePlayList(script, {one, plain}, ScriptOptions{}, gameDemos);
        EXPECT_TRUE(written.written);
        ASSERT_EQ(written.leftOut.size(), 1u);
        EXPECT_EQ(written.leftOut[0].entry, 0u);
        EXPECT_EQ(written.leftOut[0].why.problem, c.problem);
        EXPECT_TRUE(written.leftOut[0].why.reason.contains(gameDemos + QStringLiteral("/.reelcaster")))
            << written.leftOut[0].why.reason.toStdString();
        const QStringList lines = scriptLines(script);
        ASSERT_EQ(lines.size(), 62);
        EXPECT_EQ(lines[60], QLatin1String("set d1 \"demo plain; set actualdemo echo Demo #^21^7 of ^21^7: ^3plain; vstr ds10; set nextdemo vstr d1\""));
        EXPECT_FALSE(readAll(script).contains(".reelcaster"));
        const QFileInfo after(game.links());
        EXPECT_EQ(after.isSymLink(), before.isSymLink());
        EXPECT_EQ(after.isFile(), before.isFile());
        EXPECT_EQ(after.isDir(), before.isDir());
        EXPECT_TRUE(QDir(game.root() + QStringLiteral("/elsewhere")).isEmpty());
        EXPECT_EQ(readAll(game.root() + QStringLiteral("/victim")), QFile::exists(game.root() + QStringLiteral("/victim")) ? "precious" : "");

        // Nothing of the list can be played: the script stays as it was.
        const PlayListWritten none = WritePlayList(script, {one}, ScriptOptions{}, gameDemos);
        EXPECT_FALSE(none.written);
        ASSERT_EQ(none.leftOut.size(), 1u);
        EXPECT_EQ(scriptLines(script), lines);
    }
}

// The play lists beside the script are read in blocks: a link named across a block's end
// is still found, in a file whose first line holds the header; a file whose first line does
// not is no play list.
TEST(LinkFolder, PlayListsAreReadInBlocksAcrossTheirEnds)
{
    QTemporaryDir dir;
    const QByteArray header = "// Reelcaster Play List, Version 1.2\r\n";
    const qsizetype block = 64 * 1024;
    for (qsizetype shift = -60; shift <= 8; ++shift) {
        SCOPED_TRACE(shift);
        const QByteArray line = "set d1 \"demo .reelcaster/edge-0123abcd; vstr ds10\"\r\n";
        QByteArray text = header;
        text += QByteArray(block + shift - text.size(), ' ');
        text += line;
        ASSERT_TRUE(writeFile(dir.filePath(QStringLiteral("list.cfg")), text));
        ASSERT_TRUE(writeFile(dir.filePath(QStringLiteral("other.cfg")), "// no header\r\nset d1 \"demo .reelcaster/other-0123abcd;\"\r\n"));
        EXPECT_EQ(playlinks::LinksNamedByPlayLists(dir.path()), QSet<QString>{QStringLiteral("edge-0123abcd.dm3")});
    }
    // The header itself across the first block's end, on a long first line.
    QByteArray longFirst = QByteArray(block - 10, '/') + header + "demo .reelcaster/long-0123abcd.dm_68;\r\n";
    ASSERT_TRUE(writeFile(dir.filePath(QStringLiteral("list.cfg")), longFirst));
    EXPECT_EQ(playlinks::LinksNamedByPlayLists(dir.path()), QSet<QString>{QStringLiteral("long-0123abcd.dm_68")});
}

} // namespace
