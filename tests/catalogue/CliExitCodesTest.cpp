// reelcaster-cli's exit codes, one table for every command, run as a real process over one
// small game folder: demos on disk, a pak with good, damaged and refused members, and
// output targets that are not regular files.
#include "support/CliRun.h"
#include "support/DemoWriter.h"
#include "support/PictureBytes.h"
#include "support/SpecialFiles.h"
#include "support/ZipWriter.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using testsupport::CliRun;
using testsupport::ZipMember;

// Builds a small game folder in a temporary directory for each fixture test, runs the command-line
// program on it through testsupport::runCli, and compares exit code, stdout and stderr. SetUp puts
// one input or output target in place for each kind of outcome, and the tests refer to them by the
// path members. Later cases of a test see what earlier ones wrote, since they share one folder.
// The last test needs no folder: it compares the README's exit code rows with the table that
// --help prints.
class CliExitCodes : public ::testing::Test {
protected:
    // The path members are already set here, because the fixture is constructed before SetUp runs.
    // The folders must come first, as QFile does not create missing parent directories. A fatal
    // failure here keeps the test body from running.
    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(demos));
        ASSERT_TRUE(QDir().mkpath(nodes));
        // A directory under a picture's name: the picture command must refuse it with code 5, and
        // the command test checks at its end that it is still a directory.
        ASSERT_TRUE(QDir().mkpath(tmp.filePath("a-directory.png")));
        write(demos + "/final.dm3", demowriter::typicalDemo("q3dm17", 0, {"Red"}, 6000));
        write(demos + "/empty.dm3", QByteArray());
        // 43 characters repeated 40 times give 1720 bytes, so this demo fails for what it holds,
        // while empty.dm3 fails for holding nothing.
        write(demos + "/noinfo.dm3", QByteArray("no server information in here, only words. ").repeated(40));
        write(base + "/notapak.pk3", "hello, I am no zip archive");

        testsupport::ZipWriter zip;
        // Method 8 is deflate in the zip format. The stored name has a forward slash and small
        // letters; the table also asks for it as demos\INPAK.dm3, so the lookup has to accept both
        // separators and ignore case.
        zip.add(ZipMember{.name = "demos/inpak.dm3", .data = demowriter::typicalDemo("q3dm6", 1, {"Blue"}, 3000).toStdString(),
                          .method = 8});
        zip.add(ZipMember{.name = "levelshots/shot.tga",
                          .data = testsupport::targaOf(testsupport::filledImage(4, 3, Qt::red))});
        // The member itself is intact, so only decoding it as a picture can fail; that makes it a
        // case for "pak picture" with code 4.
        zip.add(ZipMember{.name = "levelshots/bad.tga", .data = "this is no picture at all"});
        // The recorded CRC does not belong to these five bytes. They can still be unpacked whole,
        // which is why the mismatch ends in code 4 with "five!" on stdout.
        zip.add(ZipMember{.name = "crc.txt", .data = "five!", .crc = 0x12345678});
        // Bit 0 of a zip member's flags marks it as encrypted. The data is plain text, so the flag
        // alone brings the refusal.
        zip.add(ZipMember{.name = "locked.txt", .data = "secret", .flags = 1});
        // Method 12 is bzip2 in the zip format. The data is not really packed that way, which does
        // not matter as long as the method number is turned down before any unpacking.
        zip.add(ZipMember{.name = "bzip2.txt", .data = "packed", .method = 12});
        // Four stored bytes against a declared 1000000: the size claim is turned down with code 5,
        // as a protection, and not with code 4, as damage.
        zip.add(ZipMember{.name = "claims.txt", .data = "tiny", .declaredSize = 1000000});
        ASSERT_TRUE(zip.write(pak));
        ASSERT_TRUE(testsupport::makeFifo(fifo));
    }
    // ASSERT_TRUE returns only from this helper, so SetUp carries on after a failed open, but the
    // failure is recorded as fatal and the test body does not run. The QFile destructor closes the
    // file, so the bytes are on disk before a command reads them.
    static void write(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Must stay the first member: members are initialised in order of declaration, and the paths
    // below are computed from it. Its destructor removes the folder with all that the commands
    // wrote.
    QTemporaryDir tmp;
    const QString base = tmp.path();
    const QString demos = tmp.filePath("demos");
    const QString nodes = tmp.filePath("nodes");
    const QString pak = tmp.filePath("pak0.pk3");
    const QString fifo = tmp.filePath("fifo.png");
};

TEST_F(CliExitCodes, EveryCommandExitsWithTheCodeOfItsOutcome)
{
    const QString png = tmp.filePath("out.png");
    const QString cfg = tmp.filePath("list.cfg");
    struct Case {
        QStringList args;
        int exitCode;
        QString errEnd; // how the one line on stderr ends (empty: nothing on stderr)
    };
    // Code 3 stands for a file that cannot be opened or found, code 4 for one that opens but does
    // not decode: missing.pk3 gives 3, notapak.pk3 gives 4. Rows that begin with a colon leave the
    // start of the message open, because only its end is compared.
    const Case cases[] = {
        // 0: done
        {{"catalogue", "--demos", demos, "--base", base}, 0, ""},
        {{"header", demos + "/final.dm3"}, 0, ""},
        {{"pak", "list", pak}, 0, ""},
        {{"pak", "extract", pak, "demos/inpak.dm3"}, 0, ""}, // '/' as pak picture takes it
        {{"pak", "extract", pak, "demos\\INPAK.dm3"}, 0, ""},
        {{"pak", "picture", pak, "levelshots/shot.tga", png}, 0, ""},
        {{"sync", "--demos", demos, "--base", base, "--nodes", nodes}, 0, ""},
        {{"playlist", "--demos", demos, "--base", base, "--out", cfg, "final"}, 0, ""},
        // 2: wrong usage
        {{"frob"}, 2, "unknown command frob (reelcaster-cli --help lists the commands)"},
        {{"pak", "frob", pak}, 2, "unknown command pak frob (reelcaster-cli pak --help lists them)"},
        {{"pak"}, 2, "pak needs a command word (reelcaster-cli pak --help lists them)"},
        {{"catalogue", "--demos", demos, "--colour", "red"}, 2, "unknown option --colour"},
        {{"header"}, 2, "usage: header FILE [--format tsv|json]"},
        {{"pak", "list", pak, "--format", "xml"}, 2, "--format takes tsv or json, not xml"},
        {{"pak", "extract", pak}, 2, "usage: pak extract PAK MEMBER [--capacity N]"},
        {{"pak", "extract", pak, "crc.txt", "--capacity", "many"}, 2, "--capacity needs a number"},
        {{"sync", "--demos", demos}, 2, "sync needs --nodes DIR"},
        {{"playlist", "--demos", demos, "final"}, 2, "playlist needs --out FILE"},
        {{"catalogue", "--installation", "folder"}, 2, "--installation names ioquake3 or openarena, not folder"},
        // 3: an input missing or unreadable, an output that cannot be written
        {{"header", demos + "/missing.dm3"}, 3, "cannot read " + demos + "/missing.dm3"},
        {{"header", fifo}, 3, "cannot read " + fifo},
        {{"pak", "list", base + "/missing.pk3"}, 3, "cannot read " + base + "/missing.pk3 (code -1)"},
        {{"pak", "extract", base + "/missing.pk3", "crc.txt"}, 3, "cannot read " + base + "/missing.pk3 (code -1)"},
        {{"pak", "extract", pak, "levelshots/none.tga"}, 3, "no member levelshots/none.tga in " + pak + " (code 1)"},
        {{"pak", "picture", pak, "levelshots/none.jpg", png}, 3, "no member levelshots/none.jpg in " + pak + " (code 1)"},
        {{"catalogue", "--demos", demos, "--base", base + "/missing"}, 3, "cannot read the base directory " + base + "/missing"},
        {{"sync", "--demos", base + "/missing", "--nodes", nodes}, 3, "cannot read the demos directory " + base + "/missing"},
        {{"sync", "--demos", demos, "--nodes", base + "/missing"}, 3, "cannot read the node directory " + base + "/missing"},
        {{"playlist", "--demos", demos, "--out", cfg, "nokey"}, 3, "no demo with the key nokey"},
        {{"playlist", "--demos", demos, "--out", base + "/no/folder.cfg", "final"}, 3, ""},
        // 4: an input damaged
        {{"header", demos + "/empty.dm3"}, 4, "no server information found in " + demos + "/empty.dm3"},
        {{"header", demos + "/noinfo.dm3"}, 4, "no server information found in " + demos + "/noinfo.dm3"},
        {{"pak", "list", base + "/notapak.pk3"}, 4, "no directory to walk (code -1)"},
        {{"pak", "extract", pak, "crc.txt"}, 4, "cannot extract crc.txt from " + pak + ": CRC mismatch (code 1)"},
        {{"pak", "extract", pak, "locked.txt"}, 4, ": the member is encrypted (code 7)"},
        {{"pak", "extract", pak, "bzip2.txt"}, 4, ": compression method not supported (code 6)"},
        {{"pak", "picture", pak, "levelshots/bad.tga", png}, 4, ""},
        // 5: refused to protect something
        {{"pak", "extract", pak, "claims.txt"}, 5, "claims.txt declares 1000000 bytes, more than its 4 compressed bytes can hold"},
        {{"pak", "picture", pak, "levelshots/shot.tga", tmp.filePath("a-directory.png")}, 5, ": it is a directory"},
        {{"pak", "picture", pak, "levelshots/shot.tga", fifo}, 5, "refusing to write " + fifo + ": it is not a regular file"},
        {{"playlist", "--demos", demos, "--out", fifo, "final"}, 5, "refusing to write " + fifo + ": it is not a regular file"},
    };
    // Opening a FIFO can block until the other end is opened. The guard has to exist before the
    // first command meets the FIFO, and released() later tells whether a command got stuck on it.
    testsupport::FifoGuard guard({fifo});
    for (const Case& c : cases) {
        // All cases fail on the same few source lines, so the trace adds the arguments to tell
        // which one it was.
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const CliRun r = testsupport::runCli(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
        // A successful command must leave stderr empty; the checks below on the form of the
        // message hold for failures only.
        if (c.exitCode == 0) {
            EXPECT_EQ(r.err, "");
            continue;
        }
        EXPECT_TRUE(r.err.startsWith("reelcaster-cli: ")) << r.err.toStdString();
        // One newline in all, together with the ending checked next, means exactly one complete
        // line.
        EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
        // With an empty errEnd this asks for no more than the closing newline. The playlist into a
        // missing folder and the bad.tga picture therefore pass with any text after the program's
        // name.
        EXPECT_TRUE(r.err.endsWith(c.errEnd + "\n")) << r.err.toStdString();
    }
    // Three rows use the FIFO: as a demo to read, as a picture to write and as a playlist to
    // write. None of them may open it and wait.
    EXPECT_FALSE(guard.released()) << "a command waited on the FIFO";
    EXPECT_TRUE(QFileInfo(tmp.filePath("a-directory.png")).isDir());
}

// A failed extraction still writes what it extracted; the damaged header still prints the
// fields the read found.
TEST_F(CliExitCodes, DamagedInputsKeepTheirOutput)
{
    const CliRun crc = testsupport::runCli({"pak", "extract", pak, "crc.txt"});
    EXPECT_EQ(crc.exitCode, 4);
    EXPECT_EQ(crc.out, "five!");
    const CliRun empty = testsupport::runCli({"header", demos + "/empty.dm3"});
    EXPECT_EQ(empty.exitCode, 4);
    // All five field names are printed with nothing after the TAB, FileDate and FileSize too,
    // although the file exists.
    EXPECT_EQ(empty.out, "Info\t\nFileDate\t\nFileSize\t\nMapTitle\t\nMapMusic\t\n");
    const CliRun words = testsupport::runCli({"header", demos + "/noinfo.dm3", "--format", "json"});
    EXPECT_EQ(words.exitCode, 4);
    // Unescaped from C++ this is "\\" in JSON, a value of one backslash. A demo with bytes but no
    // server information gives that, where the empty demo gives an empty Info.
    EXPECT_TRUE(words.out.startsWith("{\n  \"Info\": \"\\\\\",\n")) << words.out.toStdString();
}

// --help, -h and help print the usage and the exit codes on stdout; COMMAND --help and help
// COMMAND print that command's usage; without arguments the usage goes to stderr (exit 2).
TEST_F(CliExitCodes, HelpPrintsTheUsageOnStdout)
{
    for (const char* word : {"--help", "-h", "help"}) {
        const CliRun r = testsupport::runCli({word});
        EXPECT_EQ(r.exitCode, 0) << word;
        EXPECT_EQ(r.err, "") << word;
        EXPECT_TRUE(r.out.startsWith("usage: reelcaster-cli COMMAND ...\n")) << word;
        // The leading newlines tie each fragment to the start of a line, so the same words in the
        // middle of another line do not count.
        for (const char* line : {"\n  reelcaster-cli pak list PAK [--format tsv|json]\n", "\nexit codes:\n  0  done\n",
                                 "\n  5  refused to protect something"})
            EXPECT_TRUE(r.out.contains(line)) << word << " " << line;
    }
    // Here the usage counts as an error message: it goes to stderr without the "reelcaster-cli: "
    // prefix, and stdout stays empty for whoever reads it through a pipe.
    const CliRun none = testsupport::runCli({});
    EXPECT_EQ(none.exitCode, 2);
    EXPECT_EQ(none.out, "");
    EXPECT_TRUE(none.err.startsWith("usage: reelcaster-cli COMMAND ...\n"));

    struct Case {
        QStringList args;
        QString out;
    };
    const QString pakUsage = "usage:\n  reelcaster-cli pak list PAK [--format tsv|json]\n"
                             "  reelcaster-cli pak extract PAK MEMBER [--capacity N]\n"
                             "  reelcaster-cli pak picture PAK MEMBER OUT.png\n";
    // --help also works after other arguments and narrows the answer to the words before it: "pak
    // extract PAK --help" prints one line, "pak --help" all three of the group.
    const Case cases[] = {
        {{"header", "--help"}, "usage:\n  reelcaster-cli header FILE [--format tsv|json]\n"},
        {{"help", "header"}, "usage:\n  reelcaster-cli header FILE [--format tsv|json]\n"},
        {{"pak", "extract", pak, "--help"}, "usage:\n  reelcaster-cli pak extract PAK MEMBER [--capacity N]\n"},
        {{"pak", "--help"}, pakUsage},
        {{"help", "pak"}, pakUsage},
    };
    for (const Case& c : cases) {
        const CliRun r = testsupport::runCli(c.args);
        EXPECT_EQ(r.exitCode, 0) << c.args.join(' ').toStdString();
        EXPECT_EQ(r.out, c.out) << c.args.join(' ').toStdString();
    }
    // "--help" as an option's value names a file.
    const CliRun value = testsupport::runCli({"playlist", "--demos", demos, "--out", "--help"});
    // The complaint is about the missing demo key, so --out did take the word as its file name.
    // Read as a request for help it would have given code 0.
    EXPECT_EQ(value.exitCode, 2);
    EXPECT_EQ(value.err, "reelcaster-cli: playlist needs at least one demo key\n");
    const CliRun unknown = testsupport::runCli({"help", "frob"});
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_EQ(unknown.err, "reelcaster-cli: unknown command frob (reelcaster-cli --help lists the commands)\n");
}

// The read-me's table of exit codes is the one --help prints.
TEST(CliExitCodeTable, ReadmeShowsTheTableHelpPrints)
{
    QFile readme(QStringLiteral(REELCASTER_SOURCE_DIR "/README.md"));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    QStringList documented;
    // Takes rows with a single digit in the first of two cells, so the heading and the dashes
    // under it drop out. Any other README row of this shape would be collected as well.
    static const QRegularExpression row(QStringLiteral("^\\| (\\d) \\| (.+) \\|$"));
    for (const QString& line : QString::fromUtf8(readme.readAll()).split('\n')) {
        const QRegularExpressionMatch m = row.match(line);
        // Rebuilds the layout of the help text: "| 0 | done |" becomes "  0  done".
        if (m.hasMatch())
            documented << "  " + m.captured(1) + "  " + m.captured(2);
    }
    const CliRun help = testsupport::runCli({"--help"});
    // 12 is the length of "exit codes:\n". Everything after it is compared, so the table has to be
    // the last part of the help text.
    const QString table = help.out.mid(help.out.indexOf("exit codes:\n") + 12);
    EXPECT_EQ(documented, table.split('\n', Qt::SkipEmptyParts));
}

} // namespace
