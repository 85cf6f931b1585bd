// Play paths and play links: the names the game is given for demos, the links made for
// them on disk, their clean-up, and names that try to slip commands into the script.
#include "EngineConsole.h"
#include "GameFolder.h"
#include "support/RawNames.h"

#include "catalogue/Catalogue.h"
#include "catalogue/CatalogueBuilder.h"
#include "playlist/PlayLinks.h"
#include "playlist/PlayListFile.h"
#include "playlist/PlayListScript.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <unistd.h>

using testsupport::EngineConsole;
using testsupport::GameFolder;
using testsupport::row;

namespace {

const QRegularExpression LinkPath(QStringLiteral("^\\.reelcaster/[A-Za-z0-9_-]+-[0-9a-f]{8}$"));

// Rows whose play path is given by the row itself, and rows that need a play link.
TEST(DemoPlayPath, NamesAPlainPathOrALinkOfOurFolder)
{
    const QString demos = QStringLiteral("/q3/baseq3/demos");
    struct Case {
        const char* caption;
        QString location;
        const char* expected; // nullptr: a play link
    } cases[] = {
        {"final", demos, "final"},
        {"final", demos + QStringLiteral("/"), "final"},
        {"MyDemo.v2-b", demos + QStringLiteral("/ctf/2000"), "ctf/2000/MyDemo.v2-b"},
        {"q3ctf1", QStringLiteral("/q3/baseq3/pak0.pk3"), "q3ctf1"},
        {"final duel", demos, nullptr},
        {"final", demos + QStringLiteral("/my demos"), nullptr},
        {"x;quit", QStringLiteral("/q3/baseq3/pak0.pk3"), nullptr},
        {"a\"; quit; \"", demos, nullptr},
        {"a//b", demos, nullptr},
        {"a..b", demos, nullptr},
        {"caf\u00e9", demos, nullptr},
        {"final", QStringLiteral("/elsewhere/demos"), nullptr},
        {"final", QStringLiteral("/q3/baseq3/demosextra"), nullptr},
        {"final", QStringLiteral("/q3/baseq3/PAK0.PK3"), nullptr}, // not a pak: letter case counts
        {"", demos, nullptr},
    };
    for (const Case& c : cases) {
        const DemoEntry entry = row(QString::fromUtf8(c.caption), c.location);
        const QString path = DemoPlayPath(entry, demos);
        SCOPED_TRACE(testing::Message() << c.caption << " in " << c.location.toStdString() << " -> " << path.toStdString());
        if (c.expected)
            EXPECT_EQ(path, QLatin1String(c.expected));
        else
            EXPECT_TRUE(LinkPath.match(path).hasMatch());
        EXPECT_EQ(DemoPlayPath(entry, demos), path) << "the same row gives the same path";
    }
    // Rows that differ only in their folder get different links.
    EXPECT_NE(DemoPlayPath(row(QStringLiteral("a b"), demos), demos),
              DemoPlayPath(row(QStringLiteral("a b"), demos + QStringLiteral("/x")), demos));
    EXPECT_EQ(ShortPathOf(demos), QString());
}

// Everything a list may hold that is not a plain path: the script still plays each of them
// by a link that leads to the demo's own bytes.
TEST(PlayLinks, LeadToTheDemosAndStayTheSameBetweenWrites)
{
    GameFolder game;
    const QByteArray blankBytes = testsupport::smallDemo("q3dm1", 3000);
    const QByteArray outsideBytes = testsupport::smallDemo("q3dm2", 3100);
    const QByteArray pakBytes = testsupport::smallDemo("q3dm3", 3200);
    game.demo(QStringLiteral("baseq3/demos/my demos/final duel.dm3"), blankBytes);
    game.demo(QStringLiteral("elsewhere/recorded/late.dm3"), outsideBytes);
    game.pak(QStringLiteral("zz-demos.pk3"), {{"demos/odd one.dm3", pakBytes}, {"demos/plain.dm3", pakBytes}});

    const std::vector<DemoEntry> list{
        row(QStringLiteral("final duel"), game.demos() + QStringLiteral("/my demos")),
        row(QStringLiteral("late"), game.root() + QStringLiteral("/elsewhere/recorded")),
        row(QStringLiteral("odd one"), game.base() + QStringLiteral("/zz-demos.pk3")),
        row(QStringLiteral("plain"), game.base() + QStringLiteral("/zz-demos.pk3")),
    };
    const QString script = game.base() + QStringLiteral("/vrk_demolist.cfg");
    WritePlayList(script, list, ScriptOptions{}, game.demos());

    EngineConsole console;
    console.execute(testsupport::readAll(script));
    for (int i = 0; i < 3; ++i)
        console.demoEnds();
    ASSERT_EQ(console.demos.size(), 4u);
    const QByteArray expected[] = {blankBytes, outsideBytes, pakBytes};
    for (int i = 0; i < 3; ++i) {
        const QString played = QString::fromStdString(console.demos[std::size_t(i)]);
        SCOPED_TRACE(played.toStdString());
        EXPECT_TRUE(LinkPath.match(played).hasMatch());
        // The game opens demos/<name>.dm3.
        EXPECT_EQ(testsupport::readAll(game.demos() + QLatin1Char('/') + played + QStringLiteral(".dm3")), expected[i]);
    }
    EXPECT_EQ(console.demos[3], "plain") << "a plain pak demo needs no link";
    const QFileInfo diskLink(game.demos() + QLatin1Char('/') + QString::fromStdString(console.demos[0]) + QStringLiteral(".dm3"));
    EXPECT_TRUE(diskLink.isSymLink());
    EXPECT_EQ(diskLink.symLinkTarget(), game.demos() + QStringLiteral("/my demos/final duel.dm3"));
    const QFileInfo pakCopy(game.demos() + QLatin1Char('/') + QString::fromStdString(console.demos[2]) + QStringLiteral(".dm3"));
    EXPECT_TRUE(pakCopy.isFile() && !pakCopy.isSymLink());

    // A second write names the same links and leaves them as they are.
    const QStringList before = QDir(game.links()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    const QDateTime copied = QFileInfo(pakCopy.filePath()).lastModified();
    WritePlayList(script, list, ScriptOptions{}, game.demos());
    EXPECT_EQ(QDir(game.links()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot), before);
    EXPECT_EQ(before.size(), 3);
    EXPECT_EQ(QFileInfo(pakCopy.filePath()).lastModified(), copied);

    // The catalogue of the demos folder does not count the links as demos.
    Catalogue catalogue;
    BuildCatalogue(catalogue, game.demos(), game.base());
    EXPECT_EQ(catalogue.size(), 1 + 2);
    for (int i = 0; i < catalogue.size(); ++i)
        EXPECT_FALSE(catalogue.at(i).column(ColLocation).contains(QLatin1String(".reelcaster")));
}

// A pak demo in a sub-folder of demos: the game looks for demos/<path> in its paks, so the
// demo is named by its member's path below demos, '/'-separated, and gets a link (its member
// extracted) only when that path is not plain. A saved list loads back onto the same rows.
TEST(PakDemoPlayPath, NamesTheMemberPathBelowDemos)
{
    GameFolder game;
    struct Case {
        const char* member;
        const char* caption;
        const char* expected; // nullptr: a play link holding the member's bytes
    } cases[] = {
        {"demos/top.dm3", "top", "top"},
        {"demos/sub/x.dm3", "x", "sub/x"},
        {"demos\\cup\\final.dm_68", "final.dm_68", "cup/final.dm_68"},
        {"DEMOS/Cup/Late.DM_71", "Late.DM_71", "Cup/Late.DM_71"},
        {"demos/a/b-2/c_3/deep.dm3", "deep", "a/b-2/c_3/deep"},
        {"demos/my cup/blank.dm3", "blank", nullptr},
        {"demos/up/../../escape.dm3", "escape", nullptr},
        {"demos/caf\xe9/accent.dm_68", "accent.dm_68", nullptr},
        {"demos/sub/twice.dm3", "twice", "sub/twice"}, // the first member of a caption is played
        {"demos/other/twice.dm3", "twice", "sub/twice"},
    };
    std::vector<std::pair<std::string, QByteArray>> members;
    for (const Case& c : cases)
        members.emplace_back(c.member, testsupport::smallDemo("q3dm4", 2000 + 100 * qsizetype(members.size())));
    const QString pak = game.pak(QStringLiteral("zz-cups.pk3"), members);
    Catalogue catalogue;
    BuildCatalogue(catalogue, game.demos(), game.base());
    ASSERT_EQ(catalogue.size(), int(std::size(cases)));

    std::vector<DemoEntry> list;
    for (const Case& c : cases) {
        const QString caption = QString::fromLatin1(c.caption);
        for (int i = 0; i < catalogue.size(); ++i)
            if (catalogue.at(i).Caption == caption &&
                std::none_of(list.begin(), list.end(), [&](const DemoEntry& e) { return e.Caption == caption; }))
                list.push_back(catalogue.at(i));
    }
    list.push_back(list.back()); // the second "twice" row is the same row to the list
    ASSERT_EQ(list.size(), std::size(cases));
    const QString script = game.base() + QStringLiteral("/vrk_demolist.cfg");
    WritePlayList(script, list, ScriptOptions{}, game.demos());
    EngineConsole console;
    console.execute(testsupport::readAll(script));
    for (std::size_t i = 1; i < list.size(); ++i)
        console.demoEnds();
    ASSERT_EQ(console.demos.size(), list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        const Case& c = cases[i];
        const QString played = QString::fromStdString(console.demos[i]);
        SCOPED_TRACE(std::string(c.member) + " as " + played.toStdString());
        EXPECT_EQ(DemoPlayPath(list[i], game.demos()), played);
        if (c.expected) {
            EXPECT_EQ(played, QLatin1String(c.expected));
            continue;
        }
        const QString extension = playlinks::LinkExtension(list[i]); // a later format's is in the path
        const QString link = game.demos() + QLatin1Char('/') + played + (played.endsWith(extension) ? QString() : extension);
        EXPECT_TRUE(played.startsWith(QLatin1String(".reelcaster/")));
        EXPECT_EQ(testsupport::readAll(link), members[i].second);
    }

    // Loading the list finds the same rows; a catalogue without the pak finds none of them.
    const auto loaded = ReadPlayList(script, catalogue, game.demos());
    ASSERT_TRUE(loaded.has_value());
    ASSERT_EQ(loaded->size(), list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ((*loaded)[i].Caption, list[i].Caption);
        EXPECT_EQ((*loaded)[i].column(ColLocation), pak);
    }
    Catalogue none;
    BuildCatalogue(none, game.demos(), game.root());
    EXPECT_TRUE(ReadPlayList(script, none, game.demos())->empty());
}

// A name copied from an old Windows disk, in Latin-1 bytes: the link leads to the exact file
// and the announcement shows the name as the Demo List does.
TEST(PlayLinks, NamesThatAreNotUtf8)
{
    testsupport::RawTempDir dir;
    const QByteArray bytes = testsupport::smallDemo("q3dm8", 2700);
    ASSERT_TRUE(testsupport::writeRaw(dir.raw("baseq3/demos/caf\xe9 final.dm3"), bytes));
    const QString demos = dir.path() + QStringLiteral("/baseq3/demos");
    Catalogue catalogue;
    BuildCatalogue(catalogue, demos, dir.path() + QStringLiteral("/baseq3"));
    ASSERT_EQ(catalogue.size(), 1);
    const QString script = dir.path() + QStringLiteral("/baseq3/vrk_demolist.cfg");
    WritePlayList(script, {catalogue.at(0)}, ScriptOptions{}, demos);

    EngineConsole console;
    console.execute(testsupport::readAll(script));
    ASSERT_EQ(console.demos.size(), 1u);
    const QString played = QString::fromStdString(console.demos[0]);
    EXPECT_TRUE(LinkPath.match(played).hasMatch()) << played.toStdString();
    EXPECT_EQ(testsupport::contentRaw(QFile::encodeName(demos + QLatin1Char('/') + played) + ".dm3"), bytes);
    EXPECT_TRUE(testsupport::readAll(script).contains(": ^3caf\xc3\xa9 final; vstr ds10; set nextdemo vstr d1\"\r\n"));
}

TEST(PlayLinks, LinksNoListNamesAreRemovedAndNothingElse)
{
    GameFolder game;
    for (const char* name : {"one a", "two b", "three c", "four d"})
        game.demo(QStringLiteral("baseq3/demos/%1.dm3").arg(QLatin1String(name)));
    const DemoEntry one = row(QStringLiteral("one a"), game.demos());
    const DemoEntry two = row(QStringLiteral("two b"), game.demos());
    const DemoEntry three = row(QStringLiteral("three c"), game.demos());
    const DemoEntry four = row(QStringLiteral("four d"), game.demos());
    const QString script = game.base() + QStringLiteral("/vrk_demolist.cfg");
    auto linkOf = [&game](const DemoEntry& e) {
        return game.demos() + QLatin1Char('/') + DemoPlayPath(e, game.demos()) + QStringLiteral(".dm3");
    };
    auto present = [](const QString& path) { return QFileInfo(path).isSymLink(); };

    // A saved list in baseq3 keeps its link; the game script's former entries lose theirs.
    WritePlayList(game.base() + QStringLiteral("/saved.cfg"), {one}, ScriptOptions{}, game.demos());
    WritePlayList(script, {two}, ScriptOptions{}, game.demos());
    WritePlayList(script, {three, four}, ScriptOptions{}, game.demos());
    EXPECT_TRUE(present(linkOf(one)));
    EXPECT_FALSE(present(linkOf(two)));
    EXPECT_TRUE(present(linkOf(three)));
    EXPECT_TRUE(present(linkOf(four)));

    // Things of the folder that are not our links stay; a link whose demo is gone goes.
    const QString foreignDir = game.root() + QStringLiteral("/foreign");
    QDir().mkpath(foreignDir);
    game.demo(QStringLiteral("foreign/keep.dm3"));
    const QString notes = game.links() + QStringLiteral("/notes.txt");
    game.demo(QStringLiteral("baseq3/demos/.reelcaster/notes.txt"));
    const QString userLink = game.links() + QStringLiteral("/mine.dm3");
    ASSERT_TRUE(QFile::link(foreignDir + QStringLiteral("/keep.dm3"), userLink));
    // A link of ours whose demo became a folder: removing it must not touch the folder.
    ASSERT_TRUE(QFile::remove(game.demos() + QStringLiteral("/four d.dm3")));
    ASSERT_TRUE(QDir().mkpath(game.demos() + QStringLiteral("/four d.dm3")));
    game.demo(QStringLiteral("baseq3/demos/four d.dm3/inside.dm3"));
    ASSERT_TRUE(QFile::remove(game.demos() + QStringLiteral("/three c.dm3")));
    WritePlayList(game.base() + QStringLiteral("/saved.cfg"), {one}, ScriptOptions{}, game.demos());

    EXPECT_TRUE(present(linkOf(one)));
    EXPECT_FALSE(present(linkOf(three))) << "dangling";
    EXPECT_FALSE(present(linkOf(four))) << "leads to a folder";
    EXPECT_TRUE(QFileInfo(game.demos() + QStringLiteral("/four d.dm3/inside.dm3")).isFile());
    EXPECT_TRUE(QFileInfo(foreignDir + QStringLiteral("/keep.dm3")).isFile());
    EXPECT_TRUE(QFileInfo(notes).isFile());
    EXPECT_TRUE(present(userLink));
}

// Names from outside (a pak member, a file on disk, the list's own file name) never add a
// command to the script: the game runs exactly the commands of the template.
TEST(PlayListInjection, NamesCannotAddCommands)
{
    GameFolder game;
    const QByteArray pakBytes = testsupport::smallDemo("q3dm7", 2500);
    game.pak(QStringLiteral("pak9.pk3"), {{"demos/x;quit.dm3", pakBytes}});
    const char* diskNames[] = {"a\"; quit; \".dm3", "d\r\nquit\r\n.dm3", "e\x01;quit.dm3"};
    std::vector<DemoEntry> list{row(QStringLiteral("x;quit"), game.base() + QStringLiteral("/pak9.pk3"))};
    for (const char* name : diskNames) {
        game.demo(QStringLiteral("baseq3/demos/") + QString::fromLatin1(name));
        list.push_back(row(QString::fromLatin1(name).chopped(4), game.demos()));
    }
    // A file name holds no '/': comment starters reach a row only from elsewhere. Its demo
    // is not on disk, so it gets no link, but its line must still chain the list.
    const int noFile = int(list.size());
    list.push_back(row(QStringLiteral("b // quit /* c"), game.root() + QStringLiteral("/gone")));
    const int n = int(list.size());
    const QString script = game.base() + QStringLiteral("/x;quit;\".cfg");
    WritePlayList(script, list, ScriptOptions{}, game.demos());

    // Every line of the file is one command of the template's words.
    const QStringList lines = testsupport::scriptLines(script);
    ASSERT_EQ(lines.size(), 61 + n);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        EngineConsole line;
        line.execute(lines[i].toUtf8() + "\n");
        const std::string expected = i <= 53 ? "set" : i == 54 ? "set" : i <= 58 ? "bind" : i == 59 ? "timedemo" : i < lines.size() - 1 ? "set" : "vstr";
        EXPECT_EQ(line.commands, std::vector<std::string>{expected}) << "line " << i << ": " << lines[i].toStdString();
    }

    // Played through twice: each entry runs demo, set, vstr ds10 (its speed step) and set.
    EngineConsole console;
    console.execute(testsupport::readAll(script));
    for (int i = 0; i < 2 * n - 1; ++i)
        console.demoEnds();
    const std::set<std::string> allowed{"set", "bind", "timedemo", "vstr", "demo", "cl_freezedemo", "timescale", "echo"};
    for (const std::string& word : console.commands)
        EXPECT_TRUE(allowed.count(word)) << word;
    ASSERT_EQ(console.demos.size(), std::size_t(2 * n));
    for (int i = 0; i < n; ++i) {
        const std::string& played = console.demos[std::size_t(i)];
        EXPECT_TRUE(LinkPath.match(QString::fromStdString(played)).hasMatch()) << played;
        EXPECT_EQ(console.demos[std::size_t(i + n)], played);
        EXPECT_EQ(QFileInfo::exists(game.demos() + QLatin1Char('/') + QString::fromStdString(played) + QStringLiteral(".dm3")),
                  i != noFile);
    }
    EXPECT_EQ(testsupport::readAll(game.demos() + QLatin1Char('/') + QString::fromStdString(console.demos[0]) + QStringLiteral(".dm3")),
              pakBytes);
    // The announcement shows the name with its dangerous characters replaced.
    EXPECT_EQ(console.cvars["actualdemo"], "echo Demo #^25^7 of ^25^7: ^3b / / quit / * c");
    ASSERT_GE(console.echoes.size(), 2u);
    EXPECT_EQ(console.echoes[0], "^5Reelcaster ^51.2 ^5(x,quit,'.cfg)");
    EXPECT_EQ(console.echoes[1], "Demo #^21^7 of ^25^7: ^3x,quit");
}

// The game cuts a console line at 1023 bytes and runs the rest as commands of its own: long
// paths and captions must neither stop the chain nor reach the game as commands.
TEST(PlayListInjection, LongNamesKeepEachEntryOnOneCommandLine)
{
    GameFolder game;
    QString deep;
    for (int i = 0; i < 12; ++i)
        deep += QStringLiteral("/folder_number_%1_of_the_tree").arg(i);
    const std::vector<DemoEntry> list{
        row(QStringLiteral("plain"), game.demos() + deep),
        row(QString(255, QChar(0x20AC)), game.demos()),
        row(QString(1000, QLatin1Char('a')) + QStringLiteral(" quit"), game.base() + QStringLiteral("/pak0.pk3")),
        row(QStringLiteral("last"), game.demos()),
    };
    const QString script = game.base() + QStringLiteral("/vrk_demolist.cfg");
    WritePlayList(script, list, ScriptOptions{}, game.demos());
    for (const QString& line : testsupport::scriptLines(script))
        EXPECT_LT(line.toUtf8().size(), 1023) << line.left(40).toStdString();

    EngineConsole console;
    console.execute(testsupport::readAll(script));
    for (int i = 0; i < 4; ++i)
        console.demoEnds();
    ASSERT_EQ(console.demos.size(), 5u);
    EXPECT_TRUE(LinkPath.match(QString::fromStdString(console.demos[0])).hasMatch()) << "a path too long for a plain name";
    EXPECT_EQ(console.demos[3], "last");
    EXPECT_EQ(console.demos[4], console.demos[0]);
    const std::set<std::string> allowed{"set", "bind", "timedemo", "vstr", "demo", "cl_freezedemo", "timescale", "echo"};
    for (const std::string& word : console.commands)
        EXPECT_TRUE(allowed.count(word)) << word.substr(0, 40);
}

TEST(PlayListInjection, SafeTextReplacesWhatEndsACommand)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"plain ^1text", "plain ^1text"},
        {"a\"b", "a'b"},
        {"a;b", "a,b"},
        {"a\r\nb\tc\x7f" "d", "a  b c d"},
        {"a//b", "a/ /b"},
        {"a///b", "a/ / /b"},
        {"a/*b*/", "a/ *b*/"},
        {"http://x/y", "http:/ /x/y"},
        {"a/b", "a/b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScriptSafeText(QString::fromLatin1(c.in)), QLatin1String(c.out)) << c.in;
    EXPECT_EQ(ScriptSafeText(QString::fromLatin1("a\x85" "b")), QStringLiteral("a b")) << "a control character of Latin-1";
}

} // namespace
