// reelcaster-cli playlist, run as a real process on a game folder on disk.
#include "GameFolder.h"
#include "support/CliRun.h"

#include "playlist/PlayListFile.h"
#include "catalogue/CatalogueBuilder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using testsupport::GameFolder;
using testsupport::runCli;
using testsupport::scriptLines;

namespace {

// Runs reelcaster-cli as a separate process and judges it by its exit status, its stderr text and
// the files it leaves behind. The fixture lays out a temporary game folder with two loose demos
// and one demo in a pak; the tests pass demo keys to the playlist command and read the written
// script back as lines. Several tests write to the same out() path more than once, so the order of
// runs within a test matters. The statuses checked are 0 for success, 2 for wrong arguments, 3 for
// something not found or not makeable, and 5 for something standing in the way. The installation
// test does without the fixture and points HOME at a temporary folder.
class PlaylistCli : public ::testing::Test {
protected:
    // googletest builds a new fixture for each test, so scripts and links left by one test cannot
    // reach another. The three demos differ in how they are reached: a plain name, a name with a
    // blank inside a sub-folder, and a member of a pak.
    void SetUp() override
    {
        game.demo(QStringLiteral("baseq3/demos/final.dm3"));
        game.demo(QStringLiteral("baseq3/demos/ctf/late night.dm3"));
        game.pak(QStringLiteral("pak1.pk3"), {{"demos/q3ctf1.dm3", testsupport::smallDemo("q3ctf1")}});
    }
    QString out() const { return game.base() + QStringLiteral("/cli.cfg"); }
    GameFolder game;
};

TEST_F(PlaylistCli, WritesTheScriptForTheKeysInTheirOrder)
{
    // The keys are given in an order that is neither alphabetical nor the order in which SetUp
    // makes the demos, so d1 to d3 below can only match if the command line decides the order.
    const auto r = runCli({QStringLiteral("playlist"), QStringLiteral("--demos"), game.demos(), QStringLiteral("--base"), game.base(),
                           QStringLiteral("--out"), out(), QStringLiteral("pak1.pk3_q3ctf1"), QStringLiteral("ctf\\late night"),
                           QStringLiteral("final")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.err, QString());
    const QStringList lines = scriptLines(out());
    // A script has 60 lines before the demos, one line per demo from index 60, and one closing
    // line: 60 + 3 + 1 = 64 here. The same sum gives 62 for one demo and 63 for two, which the
    // other tests rely on.
    ASSERT_EQ(lines.size(), 64);
    EXPECT_EQ(lines[54], QLatin1String("set actualplaylist echo ^5Reelcaster ^51.2 ^5(cli.cfg)"));
    EXPECT_EQ(lines[59], QLatin1String("timedemo 0"));
    EXPECT_TRUE(lines[60].startsWith(QLatin1String("set d1 \"demo q3ctf1; ")));
    // The blank in "late night" would end the argument of the demo command, so this demo is played
    // through a link in .reelcaster whose name has an underscore instead. Only the start is
    // compared, because the rest of the link's name is not fixed here.
    EXPECT_TRUE(lines[61].startsWith(QLatin1String("set d2 \"demo .reelcaster/late_night-")));
    EXPECT_TRUE(lines[62].startsWith(QLatin1String("set d3 \"demo final; ")));
    // Without --loop the list repeats: the last demo sets nextdemo back to d1.
    EXPECT_TRUE(lines[62].endsWith(QLatin1String("set nextdemo vstr d1\"")));
    // The link the list needs is there, and the program reads the list back to the same rows.
    const QString link = game.demos() + QLatin1Char('/') + lines[61].section(QLatin1Char(' '), 3, 3).chopped(1) + QStringLiteral(".dm3");
    // The path comes from the script line itself: cut at blanks, field 3 of 'set d2 "demo
    // .reelcaster/late_night-...; ' is the link name with a trailing ';'. chopped(1) drops that
    // character, and the extension, which the script leaves out, is added again.
    EXPECT_TRUE(QFileInfo(link).isSymLink()) << link.toStdString();
    Catalogue catalogue;
    BuildCatalogue(catalogue, game.demos(), game.base());
    const auto loaded = ReadPlayList(out(), catalogue, game.demos());
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->size(), 3u);
    EXPECT_EQ(KeyOfRow((*loaded)[1], game.demos()), QStringLiteral("ctf\\late night"));

    // This run replaces the three-demo script at the same path, so the count of 62 below also
    // shows that no lines of the longer script remain.
    const auto noLoop = runCli({QStringLiteral("playlist"), QStringLiteral("--demos"), game.demos(), QStringLiteral("--loop"),
                                QStringLiteral("0"), QStringLiteral("--timedemo"), QStringLiteral("1"), QStringLiteral("--out"), out(),
                                QStringLiteral("final")});
    ASSERT_EQ(noLoop.exitCode, 0) << noLoop.err.toStdString();
    const QStringList single = scriptLines(out());
    ASSERT_EQ(single.size(), 62);
    EXPECT_EQ(single[59], QLatin1String("timedemo 1"));
    // The whole line is compared to show what is absent: with --loop 0 the only demo ends without
    // setting nextdemo. Each number sits between the colour codes ^2 and ^7, so the echo reads
    // "Demo #1 of 1".
    EXPECT_EQ(single[60], QLatin1String("set d1 \"demo final; set actualdemo echo Demo #^21^7 of ^21^7: ^3final; vstr ds10;\""));
}

// Refusals: one line on stderr, the exit code of the table, no script written.
TEST_F(PlaylistCli, RefusesWhatItCannotDo)
{
    const QString demos = game.demos();
    struct Case {
        QStringList args;
        // A piece of text that stderr must contain, such as the bad key, the option at fault or
        // the path that failed; it is not the full message.
        const char* message;
        int exitCode;
    } cases[] = {
        {{QStringLiteral("--demos"), demos, QStringLiteral("--out"), out(), QStringLiteral("final"), QStringLiteral("ctf\\nope")},
         "ctf\\nope", 3},
        {{QStringLiteral("--demos"), demos, QStringLiteral("--out"), out()}, "key", 2},
        {{QStringLiteral("--demos"), demos, QStringLiteral("final")}, "--out", 2},
        {{QStringLiteral("--out"), out(), QStringLiteral("final")}, "--demos", 2},
        {{QStringLiteral("--demos"), demos, QStringLiteral("--loop"), QStringLiteral("yes"), QStringLiteral("--out"), out(),
          QStringLiteral("final")},
         "--loop", 2},
        {{QStringLiteral("--demos"), game.root() + QStringLiteral("/none"), QStringLiteral("--out"), out(), QStringLiteral("final")},
         "none", 3},
        {{QStringLiteral("--demos"), demos, QStringLiteral("--out"), game.root() + QStringLiteral("/no/dir/x.cfg"),
          QStringLiteral("final")},
         "x.cfg", 3},
    };
    // The first case pairs a good key with an unknown one, so it also shows that one unknown key
    // refuses the whole list. Since no case may create out(), the check for its absence holds
    // across all the rounds.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        const auto r = runCli(QStringList{QStringLiteral("playlist")} + c.args);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(r.err.count(QLatin1Char('\n')), 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String(c.message))) << r.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(out()));
    }
}

// --out never replaces what is not a regular file: a FIFO, a device node, a folder are
// refused with exit status 5 and left as they were; a link is written through and kept.
TEST_F(PlaylistCli, OutRefusesWhatIsNoRegularFileAndWritesThroughLinks)
{
    struct Case {
        const char* name;
        mode_t kind;
        // Returns 0 on success, and otherwise leaves the reason in errno, as the system calls do.
        // The lambdas capture nothing, which is what lets them convert to this plain function
        // pointer.
        int (*make)(const char* path);
    } cases[] = {
        {"fifo.cfg", S_IFIFO, [](const char* p) { return ::mkfifo(p, 0644); }},
        {"null.cfg", S_IFCHR, [](const char* p) { return ::mknod(p, S_IFCHR | 0666, makedev(1, 3)); }},
        {"folder.cfg", S_IFDIR, [](const char* p) { return ::mkdir(p, 0755); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString target = game.base() + QLatin1Char('/') + QLatin1String(c.name);
        if (c.make(QFile::encodeName(target).constData()) != 0) {
            if (c.kind == S_IFCHR && errno == EPERM)
                continue; // only root makes device nodes
            FAIL() << std::strerror(errno);
        }
        const auto r = runCli({QStringLiteral("playlist"), QStringLiteral("--demos"), game.demos(), QStringLiteral("--out"),
                               target, QStringLiteral("final")});
        EXPECT_EQ(r.exitCode, 5) << r.err.toStdString();
        EXPECT_EQ(r.err.count(QLatin1Char('\n')), 1) << r.err.toStdString();
        // The wording is required for the FIFO and the device node only; a folder may be refused
        // with another message, but still with status 5 and a single line.
        EXPECT_TRUE(r.err.contains(QLatin1String("not a regular file")) || c.kind == S_IFDIR) << r.err.toStdString();
        // lstat looks at the entry itself and does not follow a link, so a target swapped for a
        // link would show up here. Masking with S_IFMT leaves only the type bits to compare with
        // the kind that was made.
        struct stat st {};
        ASSERT_EQ(::lstat(QFile::encodeName(target).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & S_IFMT, c.kind);
    }
    // No entry named .rc-* may remain after the refusals. Hidden is needed because these names
    // begin with a dot, and System because QDir otherwise passes over FIFOs and device nodes.
    EXPECT_TRUE(QDir(game.base()).entryList({QStringLiteral(".rc-*")}, QDir::AllEntries | QDir::Hidden | QDir::System).isEmpty());

    const QString kept = game.root() + QStringLiteral("/lists/real.cfg");
    ASSERT_TRUE(QDir().mkpath(game.root() + QStringLiteral("/lists")));
    // The relative target is resolved from the folder of the link, baseq3, and so leads to
    // lists/real.cfg under the root. Only the folder exists at this point, so the run has to
    // create the file through a dangling link.
    ASSERT_TRUE(QFile::link(QStringLiteral("../lists/real.cfg"), out()));
    const auto r = runCli({QStringLiteral("playlist"), QStringLiteral("--demos"), game.demos(), QStringLiteral("--out"), out(),
                           QStringLiteral("final")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // symLinkTarget is empty for anything but a link, so this fails if the link was replaced by a
    // regular file.
    EXPECT_EQ(QFileInfo(out()).symLinkTarget(), kept);
    EXPECT_EQ(scriptLines(kept).size(), 62);
}

// A link folder the program must not use: the demos that need a link are left out of the
// script, each named on stderr, with exit status 5 when something stands in the way and 3
// when the folder cannot be made; the others are written.
TEST_F(PlaylistCli, DemosWhoseLinksCannotBeHadAreLeftOutAndReported)
{
    ASSERT_TRUE(QDir().mkpath(game.root() + QStringLiteral("/elsewhere")));
    // The place of the link folder is taken by a link to another folder. The demo "final" plays
    // under its own name and is still written, while "late night" needs a link and is left out.
    ASSERT_TRUE(QFile::link(game.root() + QStringLiteral("/elsewhere"), game.links()));
    auto r = runCli({QStringLiteral("playlist"), QStringLiteral("--demos"), game.demos(), QStringLiteral("--base"), game.base(),
                     QStringLiteral("--out"), out(), QStringLiteral("final"), QStringLiteral("ctf\\late night")});
    EXPECT_EQ(r.exitCode, 5);
    EXPECT_EQ(r.err, QStringLiteral("reelcaster-cli: left out ctf\\late night: %1 is a symbolic link, not a folder; left as it is\n")
                         .arg(game.links()));
    QStringList lines = scriptLines(out());
    ASSERT_EQ(lines.size(), 62);
    EXPECT_TRUE(lines[60].startsWith(QLatin1String("set d1 \"demo final; ")));
    // Nothing may have been created through the link in the folder it points to.
    EXPECT_TRUE(QDir(game.root() + QStringLiteral("/elsewhere")).isEmpty());

    // A game folder whose demos folder is a file: the link folder cannot be made below it.
    const QString base = game.root() + QStringLiteral("/other");
    ASSERT_TRUE(QDir().mkpath(base));
    QFile file(base + QStringLiteral("/demos"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // The demos folder given here lies outside the new base, so even "final" needs a link, and
    // none can be made. With no demo left there is nothing to write, hence the second message and
    // the untouched script from the run above.
    r = runCli({QStringLiteral("playlist"), QStringLiteral("--demos"), game.demos(), QStringLiteral("--base"), base,
                QStringLiteral("--out"), out(), QStringLiteral("final")});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_TRUE(r.err.startsWith(QLatin1String("reelcaster-cli: left out final: cannot make the folder "))) << r.err.toStdString();
    EXPECT_TRUE(r.err.endsWith(QLatin1String("reelcaster-cli: nothing written to %1: no demo of the list can be played\n").arg(out())))
        << r.err.toStdString();
    EXPECT_EQ(scriptLines(out()), lines) << "the script of the last run stays";
}

// A saved play list beside the script of 768 MB, mostly a hole, whose last line names a play
// link: the clean-up after a write reads it in blocks and keeps the link, under an address
// space of 500 MB, too small to hold the file.
TEST_F(PlaylistCli, AHugeSavedListKeepsItsLinksWithinBoundedMemory)
{
    if (testsupport::cliMemoryLimit().isEmpty())
        GTEST_SKIP() << "the CLI cannot run under an address-space limit in this build";
    // ulimit -v counts in units of 1024 bytes, so this is 512,000,000 bytes, against 805,306,368
    // bytes for the file made below.
    const QString limit = QStringLiteral("ulimit -v 500000");
    const QString saved = game.base() + QStringLiteral("/huge.cfg");
    auto r = runCli({QStringLiteral("playlist"), QStringLiteral("--demos"), game.demos(), QStringLiteral("--out"), saved,
                     QStringLiteral("ctf\\late night")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList lines = scriptLines(saved);
    ASSERT_EQ(lines.size(), 62);
    const QString link = game.demos() + QLatin1Char('/') + lines[60].section(QLatin1Char(' '), 3, 3).chopped(1) + QStringLiteral(".dm3");
    ASSERT_TRUE(QFileInfo(link).isSymLink()) << link.toStdString();
    {
        // The inner block closes the file, and so flushes it, before the limited run reads it.
        // Seeking to 768 << 20 and writing there leaves a hole that reads as zero bytes and takes
        // up hardly any disk space.
        QFile file(saved);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(lines[0].toUtf8() + "\r\n");
        ASSERT_TRUE(file.seek(qint64(768) << 20));
        file.write(lines[60].toUtf8() + "\r\nvstr d1\r\n");
    }
    // This list holds only "final", which needs no link, so the huge file is the only list that
    // still names the link of "late night". A clean-up that missed its last line would remove the
    // link.
    const auto limited = testsupport::runCliUnder(limit, {QStringLiteral("playlist"), QStringLiteral("--demos"), game.demos(),
                                                          QStringLiteral("--out"), out(), QStringLiteral("final")});
    QFile::remove(saved);
    ASSERT_TRUE(limited.finished);
    EXPECT_EQ(limited.exitCode, 0) << limited.err.constData();
    EXPECT_TRUE(QFileInfo(link).isSymLink()) << "the huge list still names it";
}

// An installed game: the pak folders and the home of the installed OpenArena ($HOME is the
// test's own), the same folders the catalogue command uses. A pak demo in a sub-folder of
// demos is named by its path below demos, and the home gets its demos folder as Play makes it.
TEST(PlaylistCliInstallation, WritesTheScriptForTheInstalledGame)
{
    QTemporaryDir home;
    const QString own = home.filePath(QStringLiteral(".openarena/baseoa"));
    const QString out = own + QStringLiteral("/cli.cfg");
    const QStringList keys{QStringLiteral("zz-cup.pk3_final.dm_71"), QStringLiteral("pak6-patch088.pk3_demo088-test1.dm_71")};
    struct Case {
        QStringList args;
        const char* message;
    } refusals[] = {
        {{QStringLiteral("--installation"), QStringLiteral("portable"), QStringLiteral("--out"), out, keys[0]},
         "--installation names ioquake3 or openarena, not portable"},
        {{QStringLiteral("--installation"), QStringLiteral("openarena"), QStringLiteral("--base"), own, QStringLiteral("--out"), out, keys[0]},
         "playlist takes --base or --installation, not both"},
    };
    // The refusals come before the check for the installed game, so they are tested on machines
    // without OpenArena too.
    for (const Case& c : refusals) {
        const auto r = runCli(QStringList{QStringLiteral("playlist")} + c.args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.err, QStringLiteral("reelcaster-cli: %1\n").arg(QLatin1String(c.message)));
    }
    if (!QFileInfo(QStringLiteral("/usr/games/openarena")).isExecutable())
        GTEST_SKIP() << "OpenArena is not installed (apt-get install openarena)";

    ASSERT_TRUE(QDir().mkpath(own));
    testsupport::ZipWriter zip;
    testsupport::ZipMember member;
    member.name = "demos/cup/final.dm_71";
    // The member is filler rather than a real demo, so the script must be written without its
    // contents being readable as one. The pak's key leaves out the cup folder, while the demo
    // command below must include it.
    member.data = std::string(3000, 'x');
    zip.add(member);
    ASSERT_TRUE(zip.write(own + QStringLiteral("/zz-cup.pk3")));
    const QByteArray savedHome = qgetenv("HOME");
    qputenv("HOME", home.path().toUtf8());
    const auto r = runCli(QStringList{QStringLiteral("playlist"), QStringLiteral("--installation"), QStringLiteral("openarena"),
                                      QStringLiteral("--out"), out} + keys);
    // HOME is put back before the first assertion on the run, because a failing ASSERT returns at
    // once and would leave the changed value to later tests.
    qputenv("HOME", savedHome);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList lines = scriptLines(out);
    ASSERT_EQ(lines.size(), 63);
    EXPECT_TRUE(lines[60].startsWith(QLatin1String("set d1 \"demo cup/final.dm_71; "))) << lines[60].toStdString();
    EXPECT_TRUE(lines[61].startsWith(QLatin1String("set d2 \"demo demo088-test1.dm_71; "))) << lines[61].toStdString();
    // The test itself made only baseoa, so the demos folder must come from the run.
    EXPECT_TRUE(QFileInfo(own + QStringLiteral("/demos")).isDir());
}

} // namespace
