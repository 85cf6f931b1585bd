// The game script: its text line for line, its variants, and what the game does with it.
#include "EngineConsole.h"
#include "GameFolder.h"

#include "playlist/PlayListScript.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>

#include <sys/resource.h>

using testsupport::EngineConsole;
using testsupport::row;
using testsupport::scriptLines;

namespace {

// Lines 1 to 47, the speed ladder, exactly as the game is given them.
const char* const SpeedTable[] = {
    "set ds00 \"cl_freezedemo 1;set d_f vstr ds01;set d_s vstr ds00;set d_s_t vstr ds10;set d_f_t vstr ds10;vstr actualplaylist;vstr actualdemo;echo ^4PAUSE\"",
    "set ds01 \"cl_freezedemo 0;timescale 0.1;set d_f vstr ds02;set d_s vstr ds00;set d_s_t vstr ds10;set d_f_t vstr ds10;vstr actualplaylist;vstr actualdemo;echo SPEED 0.1\"",
    "set ds02 \"cl_freezedemo 0;timescale 0.2;set d_f vstr ds03;set d_s vstr ds01;set d_s_t vstr ds10;set d_f_t vstr ds10;vstr actualplaylist;vstr actualdemo;echo SPEED 0.2\"",
    "set ds03 \"cl_freezedemo 0;timescale 0.3;set d_f vstr ds04;set d_s vstr ds02;set d_s_t vstr ds10;set d_f_t vstr ds10;vstr actualplaylist;vstr actualdemo;echo SPEED 0.3\"",
    "set ds04 \"cl_freezedemo 0;timescale 0.4;set d_f vstr ds05;set d_s vstr ds03;set d_s_t vstr ds04;set d_f_t vstr ds10;vstr actualplaylist;vstr actualdemo;echo ^1SLOWMOTION\"",
    "set ds05 \"cl_freezedemo 0;timescale 0.5;set d_f vstr ds06;set d_s vstr ds04;set d_s_t vstr ds10;set d_f_t vstr ds10;vstr actualplaylist;vstr actualdemo;echo SPEED 0.5\"",
    "set ds06 \"cl_freezedemo 0;timescale 0.6;set d_f vstr ds07;set d_s vstr ds05;set d_s_t vstr ds10;set d_f_t vstr ds10;vstr actualplaylist;vstr actualdemo;echo SPEED 0.6\"",
    "set ds07 \"cl_freezedemo 0;timescale 0.7;set d_f vstr ds08;set d_s vstr ds06;set d_s_t vstr ds10;set d_f_t vstr ds10;vstr actualplaylist;vstr actualdemo;echo SPEED 0.7\"",
    "set ds08 \"cl_freezedemo 0;timescale 0.8;set d_f vstr ds09;set d_s vstr ds07;set d_s_t vstr ds10;set d_f_t vstr ds10;vstr actualplaylist;vstr actualdemo;echo SPEED 0.8\"",
    "set ds09 \"cl_freezedemo 0;timescale 0.9;set d_f vstr ds10;set d_s vstr ds08;set d_s_t vstr ds10;set d_f_t vstr ds10;vstr actualplaylist;vstr actualdemo;echo SPEED 0.9\"",
    "set ds10 \"cl_freezedemo 0;timescale 1.0;set d_f vstr ds11;set d_s vstr ds09;set d_s_t vstr ds04;set d_f_t vstr ds25;vstr actualplaylist;vstr actualdemo;echo ^2NORMALSPEED\"",
    "set ds11 \"cl_freezedemo 0;timescale 1.1;set d_f vstr ds12;set d_s vstr ds10;set d_s_t vstr ds10;set d_f_t vstr ds10;vstr actualplaylist;vstr actualdemo;echo SPEED 1.1\"",
    "set ds12 \"cl_freezedemo 0;timescale 1.2;set d_f vstr ds13;set d_s vstr ds11;set d_s_t vstr ds10;set d_f_t vstr ds10;vstr actualplaylist;vstr actualdemo;echo SPEED 1.2\"",
    "set ds13 \"cl_freezedemo 0;timescale 1.3;set d_f vstr ds14;set d_s vstr ds12;set d_s_t vstr ds10;set d_f_t vstr ds10;vstr actualplaylist;vstr actualdemo;echo SPEED 1.3\"",
    "set ds14 \"cl_freezedemo 0;timescale 1.4;set d_f vstr ds15;set d_s vstr ds13;set d_s_t vstr ds10;set d_f_t vstr ds10;vstr actualplaylist;vstr actualdemo;echo SPEED 1.4\"",
    "set ds15 \"cl_freezedemo 0;timescale 1.5;set d_f vstr ds16;set d_s vstr ds14;set d_s_t vstr ds10;set d_f_t vstr ds10;vstr actualplaylist;vstr actualdemo;echo SPEED 1.5\"",
    "set ds16 \"cl_freezedemo 0;timescale 1.6;set d_f vstr ds17;set d_s vstr ds15;set d_s_t vstr ds10;set d_f_t vstr ds10;vstr actualplaylist;vstr actualdemo;echo SPEED 1.6\"",
    "set ds17 \"cl_freezedemo 0;timescale 1.7;set d_f vstr ds18;set d_s vstr ds16;set d_s_t vstr ds10;set d_f_t vstr ds10;vstr actualplaylist;vstr actualdemo;echo SPEED 1.7\"",
    "set ds18 \"cl_freezedemo 0;timescale 1.8;set d_f vstr ds19;set d_s vstr ds17;set d_f_t vstr ds10;set d_s_t vstr ds10;vstr actualplaylist;vstr actualdemo;echo SPEED 1.8\"",
    "set ds19 \"cl_freezedemo 0;timescale 1.9;set d_f vstr ds20;set d_s vstr ds18;set d_f_t vstr ds10;set d_s_t vstr ds10;vstr actualplaylist;vstr actualdemo;echo SPEED 1.9\"",
    "set ds20 \"cl_freezedemo 0;timescale 2.0;set d_f vstr ds21;set d_s vstr ds19;set d_f_t vstr ds10;set d_s_t vstr ds10;vstr actualplaylist;vstr actualdemo;echo SPEED 2.0\"",
    "set ds21 \"cl_freezedemo 0;timescale 2.1;set d_f vstr ds22;set d_s vstr ds20;set d_f_t vstr ds10;set d_s_t vstr ds10;vstr actualplaylist;vstr actualdemo;echo SPEED 2.1\"",
    "set ds22 \"cl_freezedemo 0;timescale 2.2;set d_f vstr ds23;set d_s vstr ds21;set d_f_t vstr ds10;set d_s_t vstr ds10;vstr actualplaylist;vstr actualdemo;echo SPEED 2.2\"",
    "set ds23 \"cl_freezedemo 0;timescale 2.3;set d_f vstr ds24;set d_s vstr ds22;set d_f_t vstr ds10;set d_s_t vstr ds10;vstr actualplaylist;vstr actualdemo;echo SPEED 2.3\"",
    "set ds24 \"cl_freezedemo 0;timescale 2.4;set d_f vstr ds25;set d_s vstr ds23;set d_f_t vstr ds10;set d_s_t vstr ds10;vstr actualplaylist;vstr actualdemo;echo SPEED 2.4\"",
    "set ds25 \"cl_freezedemo 0;timescale 2.5;set d_f vstr ds26;set d_s vstr ds24;set d_f_t vstr ds25;set d_s_t vstr ds10;vstr actualplaylist;vstr actualdemo;echo ^3FASTFORWARD\"",
    "set ds26 \"cl_freezedemo 0;timescale 2.6;set d_f vstr ds27;set d_s vstr ds25;set d_f_t vstr ds10;set d_s_t vstr ds10;vstr actualplaylist;vstr actualdemo;echo SPEED 2.6\"",
    "set ds27 \"cl_freezedemo 0;timescale 2.7;set d_f vstr ds28;set d_s vstr ds26;set d_f_t vstr ds10;set d_s_t vstr ds10;vstr actualplaylist;vstr actualdemo;echo SPEED 2.7\"",
    "set ds28 \"cl_freezedemo 0;timescale 2.8;set d_f vstr ds29;set d_s vstr ds27;set d_f_t vstr ds10;set d_s_t vstr ds10;vstr actualplaylist;vstr actualdemo;echo SPEED 2.8\"",
    "set ds29 \"cl_freezedemo 0;timescale 2.9;set d_f vstr ds30;set d_s vstr ds28;set d_f_t vstr ds10;set d_s_t vstr ds10;vstr actualplaylist;vstr actualdemo;echo SPEED 2.9\"",
    "set ds30 \"cl_freezedemo 0;timescale 3.0;set d_f vstr ds31;set d_s vstr ds29;set d_f_t vstr ds10;set d_s_t vstr ds10;vstr actualplaylist;vstr actualdemo;echo SPEED 3.0\"",
    "set ds31 \"cl_freezedemo 0;timescale 3.1;set d_f vstr ds32;set d_s vstr ds30;set d_f_t vstr ds10;set d_s_t vstr ds10;vstr actualplaylist;vstr actualdemo;echo SPEED 3.1\"",
    "set ds32 \"cl_freezedemo 0;timescale 3.2;set d_f vstr ds33;set d_s vstr ds31;set d_f_t vstr ds10;set d_s_t vstr ds10;vstr actualplaylist;vstr actualdemo;echo SPEED 3.2\"",
    "set ds33 \"cl_freezedemo 0;timescale 3.3;set d_f vstr ds34;set d_s vstr ds32;set d_f_t vstr ds10;set d_s_t vstr ds10;vstr actualplaylist;vstr actualdemo;echo SPEED 3.3\"",
    "set ds34 \"cl_freezedemo 0;timescale 3.4;set d_f vstr ds35;set d_s vstr ds33;set d_f_t vstr ds10;set d_s_t vstr ds10;vstr actualplaylist;vstr actualdemo;echo SPEED 3.4\"",
    "set ds35 \"cl_freezedemo 0;timescale 3.5;set d_f vstr ds36;set d_s vstr ds34;set d_f_t vstr ds10;set d_s_t vstr ds10;vstr actualplaylist;vstr actualdemo;echo SPEED 3.5\"",
    "set ds36 \"cl_freezedemo 0;timescale 3.6;set d_f vstr ds37;set d_s vstr ds35;set d_f_t vstr ds10;set d_s_t vstr ds10;vstr actualplaylist;vstr actualdemo;echo SPEED 3.6\"",
    "set ds37 \"cl_freezedemo 0;timescale 3.7;set d_f vstr ds38;set d_s vstr ds36;set d_f_t vstr ds10;set d_s_t vstr ds10;vstr actualplaylist;vstr actualdemo;echo SPEED 3.7\"",
    "set ds38 \"cl_freezedemo 0;timescale 3.8;set d_f vstr ds39;set d_s vstr ds37;set d_f_t vstr ds10;set d_s_t vstr ds10;vstr actualplaylist;vstr actualdemo;echo SPEED 3.8\"",
    "set ds39 \"cl_freezedemo 0;timescale 3.9;set d_f vstr ds40;set d_s vstr ds38;set d_f_t vstr ds10;set d_s_t vstr ds10;vstr actualplaylist;vstr actualdemo;echo SPEED 3.9\"",
    "set ds40 \"cl_freezedemo 0;timescale 4.0;set d_f vstr ds50;set d_s vstr ds39;set d_f_t vstr ds10;set d_s_t vstr ds10;vstr actualplaylist;vstr actualdemo;echo SPEED 4.0\"",
    "set ds50 \"cl_freezedemo 0;timescale 5.0;set d_f vstr ds60;set d_s vstr ds39;set d_f_t vstr ds10;set d_s_t vstr ds10;vstr actualplaylist;vstr actualdemo;echo SPEED 5.0\"",
    "set ds60 \"cl_freezedemo 0;timescale 6.0;set d_f vstr ds70;set d_s vstr ds39;set d_f_t vstr ds10;set d_s_t vstr ds10;vstr actualplaylist;vstr actualdemo;echo SPEED 6.0\"",
    "set ds70 \"cl_freezedemo 0;timescale 7.0;set d_f vstr ds80;set d_s vstr ds39;set d_f_t vstr ds10;set d_s_t vstr ds10;vstr actualplaylist;vstr actualdemo;echo SPEED 7.0\"",
    "set ds80 \"cl_freezedemo 0;timescale 8.0;set d_f vstr ds90;set d_s vstr ds39;set d_f_t vstr ds10;set d_s_t vstr ds10;vstr actualplaylist;vstr actualdemo;echo SPEED 8.0\"",
    "set ds90 \"cl_freezedemo 0;timescale 9.0; set d_f vstr dsmax; set d_s vstr ds39; set d_f_t vstr ds10; set d_s_t vstr ds_s;vstr actualplaylist;vstr actualdemo;echo SPEED 9.0\"",
    "set dsmax \"cl_freezedemo 0;timescale 100; set d_f vstr dsmax; set d_s vstr ds39; set d_f_t vstr ds10; set d_s_t vstr ds_s;vstr actualplaylist;vstr actualdemo;echo ^4MAXSPEED\"",
};

const char* const StartValuesAndName[] = {
    "set ds_s \"vstr ds04\"",
    "set ds_f \"vstr ds25\"",
    "set d_f \"vstr ds11\"",
    "set d_s \"vstr ds09\"",
    "set d_s_t \"vstr ds_s\"",
    "set d_f_t \"vstr ds_f\"",
    "set actualplaylist echo ^5Reelcaster ^51.2 ^5(vrk_demolist.cfg)",
    "bind kp_plus \"vstr d_f\"",
    "bind kp_minus \"vstr d_s\"",
    "bind kp_enter \"vstr d_s_t\"",
    "bind kp_del \"vstr d_f_t\"",
};

// Ends each line, the last included, in CR LF, so pieces built with it can be appended to one
// another without a separator.
QByteArray crlf(std::initializer_list<QByteArray> lines)
{
    QByteArray text;
    for (const QByteArray& line : lines)
        text += line + "\r\n";
    return text;
}

// Gives the 59 lines that come before any entry: 1 header, 47 speed steps and 11 start values. It
// has the name vrk_demolist.cfg built in, so it can only be compared with a script saved under
// that name.
QByteArray fixedPart()
{
    QByteArray text = "// Reelcaster Play List, Version 1.2\r\n";
    for (const char* line : SpeedTable)
        text += QByteArray(line) + "\r\n";
    for (const char* line : StartValuesAndName)
        text += QByteArray(line) + "\r\n";
    return text;
}

// GoogleTest builds a new fixture object for each test, so each one starts with an empty directory
// and no test sees another's script.
class ScriptTest : public ::testing::Test {
protected:
    // Deletes the directory with its contents when the fixture is destroyed, so tests need no
    // clean-up of the files they write in it.
    QTemporaryDir dir;
    // Used only as path text, in the rows and as the folder that play names are taken relative to;
    // no test here creates it on disk.
    QString demosDir = QStringLiteral("/games/q3/baseq3/demos");
    // The file name must stay in step with the name line in StartValuesAndName and with the echo
    // expected in the keypad test.
    QString script() const { return dir.filePath(QStringLiteral("vrk_demolist.cfg")); }
};

// Compares the whole file, so a change to any byte of the script shows here, even one that the
// tests of single lines pass over.
TEST_F(ScriptTest, TwoEntriesGiveTheWholeScriptByteForByte)
{
    // One row lies in a folder below demos and one in a pak. The first must be played as
    // ctf/final_duel, while the second is played by its bare name ctf1 with nothing of the pak's
    // path. In both, the echoed caption has no folder.
    const std::vector<DemoEntry> list{row(QStringLiteral("final_duel"), demosDir + QStringLiteral("/ctf")),
                                      row(QStringLiteral("ctf1"), QStringLiteral("/games/q3/baseq3/pak0.pk3"))};
    WritePlayList(script(), list, ScriptOptions{}, demosDir);

    // Within an entry, actualdemo has to be set before vstr ds10, because ds10 itself runs vstr
    // actualdemo and would otherwise echo the previous demo's text. The last entry leads back to
    // d1 and timedemo is 0, which pins the defaults of ScriptOptions: looping on, timing off.
    const QByteArray expected =
        fixedPart() +
        crlf({"timedemo 0",
              "set d1 \"demo ctf/final_duel; set actualdemo echo Demo #^21^7 of ^22^7: ^3final_duel; vstr ds10; set nextdemo vstr d2\"",
              "set d2 \"demo ctf1; set actualdemo echo Demo #^22^7 of ^22^7: ^3ctf1; vstr ds10; set nextdemo vstr d1\"",
              "vstr d1"});
    EXPECT_EQ(testsupport::readAll(script()), expected);
    // The 61 lines that do not depend on the list are the 59 fixed ones, the timedemo line and the
    // closing vstr d1; the other 2 are the entries.
    EXPECT_EQ(scriptLines(script()).size(), 61 + 2);
}

// The timedemo line and the end of the last entry line for each option and list length.
TEST_F(ScriptTest, OptionsAndListLengthShapeTheLastLines)
{
    // A single looping entry must name itself as the next demo, and 12 entries bring in numbers of
    // two digits. Without looping the last entry ends after vstr ds10 and sets no nextdemo at all.
    struct Case {
        int entries;
        bool loop, timedemo;
        const char* timedemoLine;
        // Starts at the caption's colour code, so the caption, the speed reset and the link to the
        // next demo are checked together.
        const char* lastEntryEnd;
    } cases[] = {
        {1, true, false, "timedemo 0", "^3d1; vstr ds10; set nextdemo vstr d1\""},
        {1, false, false, "timedemo 0", "^3d1; vstr ds10;\""},
        {1, true, true, "timedemo 1", "^3d1; vstr ds10; set nextdemo vstr d1\""},
        {3, false, true, "timedemo 1", "^3d3; vstr ds10;\""},
        {12, true, false, "timedemo 0", "^3d12; vstr ds10; set nextdemo vstr d1\""},
    };
    // Each case writes over the script of the case before it, so a shorter list after a longer one
    // would also show leftover lines.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.entries << " entries, loop " << c.loop << ", timedemo " << c.timedemo);
        std::vector<DemoEntry> list;
        // Entries are numbered from 1, as the script's variables d1, d2 and so on are, so caption
        // and variable name agree in the expected text.
        for (int i = 1; i <= c.entries; ++i)
            list.push_back(row(QStringLiteral("d%1").arg(i), demosDir));
        ScriptOptions options;
        options.LoopDemos = c.loop;
        options.TimeDemos = c.timedemo;
        WritePlayList(script(), list, options, demosDir);

        const QStringList lines = scriptLines(script());
        // Stops the test on a wrong count, since the lines below are read by index and would be
        // out of range in a short file.
        ASSERT_EQ(lines.size(), 61 + c.entries);
        EXPECT_EQ(lines[59], QLatin1String(c.timedemoLine));
        // Entry n stands at index 59 + n, after the 59 fixed lines at 0 to 58 and the timedemo
        // line at 59. With 3 entries the last is at 62 and vstr d1 follows at 63.
        EXPECT_TRUE(lines[59 + c.entries].endsWith(QLatin1String(c.lastEntryEnd))) << lines[59 + c.entries].toStdString();
        EXPECT_EQ(lines.last(), QLatin1String("vstr d1"));
        // Leaves out the last entry, whose ending depends on the loop option and was checked
        // above. The entries before it must link to their successor whether or not the list loops:
        // of 3 entries, d1 names d2 and d2 names d3.
        for (int i = 1; i < c.entries; ++i)
            EXPECT_EQ(lines[59 + i],
                      QStringLiteral("set d%1 \"demo d%1; set actualdemo echo Demo #^2%1^7 of ^2%2^7: ^3d%1; vstr ds10; "
                                     "set nextdemo vstr d%3\"")
                          .arg(i)
                          .arg(c.entries)
                          .arg(i + 1));
        // Reads the raw bytes because line ends cannot be judged from text already split into
        // lines.
        const QByteArray bytes = testsupport::readAll(script());
        // Each CR LF contains one LF, so the two counts are equal only when no LF stands without a
        // CR before it.
        EXPECT_EQ(bytes.count("\r\n"), bytes.count('\n')) << "every line ends in CR LF";
        // Neither the options nor the list length may alter the fixed lines.
        EXPECT_TRUE(bytes.startsWith(fixedPart()));
    }
}

TEST_F(ScriptTest, CaptionsKeepBlanksAndColourCodes)
{
    // The caption has a colour code at its start, another inside it and two blanks in a row, so
    // trimming, collapsing blanks or dropping codes would each change the echoed text.
    const std::vector<DemoEntry> list{row(QStringLiteral("^1red ^7final  duel"), QStringLiteral("/games/q3/baseq3/pak0.pk3"))};
    WritePlayList(script(), list, ScriptOptions{}, demosDir);
    // Index 60 is the first entry line, and here also the last, which is why it links back to d1.
    const QString entry = scriptLines(script())[60];
    EXPECT_TRUE(entry.contains(QLatin1String(": ^3^1red ^7final  duel; vstr ds10; set nextdemo vstr d1\""))) << entry.toStdString();
}

// Writes one list twice with equal options, leaving the file name as the only difference between
// the two scripts.
TEST_F(ScriptTest, SavingUnderAnotherNameChangesOnlyTheNameLine)
{
    const std::vector<DemoEntry> list{row(QStringLiteral("a"), demosDir), row(QStringLiteral("b"), demosDir + QStringLiteral("/x"))};
    const QString other = dir.filePath(QStringLiteral("mylist.cfg"));
    WritePlayList(script(), list, ScriptOptions{}, demosDir);
    WritePlayList(other, list, ScriptOptions{}, demosDir);
    const QStringList a = scriptLines(script()), b = scriptLines(other);
    // Must hold before the loop, which uses one index for both lists.
    ASSERT_EQ(a.size(), b.size());
    for (qsizetype i = 0; i < a.size(); ++i) {
        // Index 54 is the name line: header at 0, speed steps at 1 to 47, then the seventh of the
        // start values that begin at 48. It is checked on its own after the loop.
        if (i != 54) {
            EXPECT_EQ(a[i], b[i]) << "line " << i;
        }
    }
    EXPECT_EQ(b[54], QLatin1String("set actualplaylist echo ^5Reelcaster ^51.2 ^5(mylist.cfg)"));
}

// Covers four cases in turn: a longer old file, a folder that does not exist, a very long file
// name, and a write that fails partway. The last must leave both the old file and the directory as
// they were.
TEST_F(ScriptTest, ReplacesTheFileAndFailsWithTheSystemsTextWhenItCannotWrite)
{
    const std::vector<DemoEntry> list{row(QStringLiteral("a"), demosDir)};
    {
        // The inner block closes the file, and so flushes its buffer, before WritePlayList works
        // on the same path.
        QFile old(script());
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        // Far longer than the new script, so writing over it without cutting it off would leave a
        // tail of x behind and give more than the 62 lines expected.
        old.write(QByteArray(100000, 'x'));
    }
    WritePlayList(script(), list, ScriptOptions{}, demosDir);
    EXPECT_EQ(scriptLines(script()).size(), 62);

    // A try block is used instead of EXPECT_THROW because the exception's text is examined too.
    // Only its being non-empty is checked, as the system's wording can differ.
    try {
        WritePlayList(dir.filePath(QStringLiteral("missing/list.cfg")), list, ScriptOptions{}, demosDir);
        // Reached only if the write did not throw; FAIL also returns from the test at once.
        FAIL() << "no error";
    } catch (const PlayListWriteError& e) {
        EXPECT_STRNE(e.what(), "");
    }
    // A name of 254 bytes is replaced like any other; a file whose replacement cannot be
    // written (here: beyond the file-size limit) keeps its old text.
    const QString longName = dir.filePath(QString(250, QLatin1Char('s')) + QStringLiteral(".cfg"));
    // Puts the same short text into both files, so a later comparison can tell an untouched file
    // from a replaced or half-written one.
    for (const QString& path : {longName, script()}) {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old text\r\n");
    }
    // The usual limit for a file name is 255 bytes, so a temporary name made by adding to this one
    // would not fit.
    WritePlayList(longName, list, ScriptOptions{}, demosDir);
    EXPECT_EQ(scriptLines(longName).size(), 62);
    // The limit holds for the whole process, so its old value is kept here and put back after the
    // one write that is meant to fail.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Lowers only the soft limit and keeps the hard one, since a process may raise its soft limit
    // again up to the hard limit without special rights.
    rlimit small = saved;
    // The fixed lines alone are several times longer than 1000 bytes, so the write is certain to
    // hit the limit even with a single entry.
    small.rlim_cur = 1000;
    // Going past the limit raises SIGXFSZ, which by default ends the process. With the signal
    // ignored the write fails with an error instead, and that error can become an exception. It
    // has to be ignored before the limit is lowered.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // An EXPECT is used so that the test goes on after a failure and still restores the limit and
    // the signal handler.
    EXPECT_THROW(WritePlayList(script(), list, ScriptOptions{}, demosDir), PlayListWriteError);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    // Restored only after the limit is back up, so no write in between can end the process.
    std::signal(SIGXFSZ, previous);
    // The script at this path must still be the short text written above, neither emptied nor cut
    // off at the limit.
    EXPECT_EQ(testsupport::readAll(script()), QByteArray("old text\r\n"));
    // Neither the successful writes nor the failed ones may leave a file named .rc-* behind. The
    // Hidden flag is needed because names that begin with a dot are otherwise left out of the
    // listing, and the check would pass without looking.
    EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral(".rc-*")}, QDir::AllEntries | QDir::Hidden | QDir::System).isEmpty());
}

// The keypad ladder as the game walks it: each key runs the step its variable names.
TEST_F(ScriptTest, TheKeypadWalksTheSpeedLadder)
{
    // Two entries make it visible if a key press moved on to the next demo by mistake.
    const std::vector<DemoEntry> list{row(QStringLiteral("one"), demosDir), row(QStringLiteral("two"), demosDir)};
    WritePlayList(script(), list, ScriptOptions{}, demosDir);
    EngineConsole game;
    // Running the script ends with vstr d1, which starts the first demo and then runs ds10. That
    // sets the speed to 1.0 and points the four keys at the neighbours of normal speed, which is
    // where the steps below begin.
    game.execute(testsupport::readAll(script()));
    ASSERT_EQ(game.demos, std::vector<std::string>{"one"});
    // Console variables are compared as text, so the value must read 1.0 exactly and 1 would not
    // do.
    EXPECT_EQ(game.cvars["timescale"], "1.0");

    auto pressTimes = [&game](const char* key, int times) {
        for (int i = 0; i < times; ++i)
            game.press(key);
    };
    // The steps build on each other, each starting at the speed where the one before it ended, so
    // their order cannot be changed. From 1.1, 29 presses of plus reach 4.0, and from there the
    // steps are whole numbers up to 9.0 and then 100. Every step above 4.0 names ds39 as its
    // slower neighbour, so one minus from 100 gives 3.9. Pausing sets only cl_freezedemo, which is
    // why timescale stays 0.1 there.
    struct Step {
        const char* key;
        int times;
        const char* timescale;
        const char* freeze;
        const char* echo;
    } steps[] = {
        {"kp_plus", 1, "1.1", "0", "SPEED 1.1"},
        {"kp_plus", 29, "4.0", "0", "SPEED 4.0"},
        {"kp_plus", 1, "5.0", "0", "SPEED 5.0"},
        {"kp_plus", 4, "9.0", "0", "SPEED 9.0"},
        {"kp_plus", 1, "100", "0", "^4MAXSPEED"},
        {"kp_plus", 3, "100", "0", "^4MAXSPEED"},
        {"kp_minus", 1, "3.9", "0", "SPEED 3.9"},
        {"kp_enter", 1, "1.0", "0", "^2NORMALSPEED"},
        {"kp_enter", 1, "0.4", "0", "^1SLOWMOTION"},
        {"kp_enter", 1, "0.4", "0", "^1SLOWMOTION"},
        {"kp_del", 1, "1.0", "0", "^2NORMALSPEED"},
        {"kp_del", 1, "2.5", "0", "^3FASTFORWARD"},
        {"kp_del", 1, "2.5", "0", "^3FASTFORWARD"},
        {"kp_minus", 1, "2.4", "0", "SPEED 2.4"},
        {"kp_minus", 23, "0.1", "0", "SPEED 0.1"},
        {"kp_minus", 1, "0.1", "1", "^4PAUSE"},
        {"kp_minus", 2, "0.1", "1", "^4PAUSE"},
        {"kp_plus", 1, "0.1", "0", "SPEED 0.1"},
        {"kp_plus", 50, "100", "0", "^4MAXSPEED"},
        {"kp_enter", 1, "0.4", "0", "^1SLOWMOTION"},
    };
    // The trace names the key, the count and the target speed, since a failure in one step usually
    // makes the later ones fail as well.
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << s.key << " x" << s.times << " -> " << s.timescale);
        pressTimes(s.key, s.times);
        EXPECT_EQ(game.cvars["timescale"], s.timescale);
        EXPECT_EQ(game.cvars["cl_freezedemo"], s.freeze);
        // Guards the size() - 3 below, which is unsigned and would wrap round to a huge index with
        // fewer than three echoes.
        ASSERT_GE(game.echoes.size(), 3u);
        // Every step shows the list, the demo and then the speed.
        EXPECT_EQ(game.echoes[game.echoes.size() - 3], "^5Reelcaster ^51.2 ^5(vrk_demolist.cfg)");
        // The number and name come from actualdemo, which a speed step runs but does not change.
        EXPECT_EQ(game.echoes[game.echoes.size() - 2], "Demo #^21^7 of ^22^7: ^3one");
        EXPECT_EQ(game.echoes.back(), s.echo);
    }
    // Only the playing demo's variables change: the list stays on its first demo.
    EXPECT_EQ(game.demos, std::vector<std::string>{"one"});
}

// The chain: each demo's end starts the next one at normal speed; the list loops or stops.
TEST_F(ScriptTest, DemosFollowEachOtherAndLoopOrStop)
{
    // Covers the three kinds of play name in one chain: directly in demos, in a sub-folder, and in
    // a pak.
    const std::vector<DemoEntry> list{row(QStringLiteral("one"), demosDir), row(QStringLiteral("two"), demosDir + QStringLiteral("/sub")),
                                      row(QStringLiteral("three"), QStringLiteral("/games/q3/baseq3/pak0.pk3"))};
    for (bool loop : {true, false}) {
        SCOPED_TRACE(loop ? "loop" : "no loop");
        ScriptOptions options;
        options.LoopDemos = loop;
        WritePlayList(script(), list, options, demosDir);
        // A new console for each pass, so that no variables or played demos carry over from the
        // looping list to the other.
        EngineConsole game;
        game.execute(testsupport::readAll(script()));
        // Moves the speed to 1.1 first; otherwise the 1.0 expected after the first end would hold
        // even if entries did not reset it.
        game.press("kp_plus");
        // Four ends are one more than the list needs to run out. A looping list has by then
        // started its second demo again, five starts in all, while the other stays at three. That
        // relies on nextdemo being used up when it runs, because the last entry sets no new one.
        for (int i = 0; i < 4; ++i) {
            game.demoEnds();
            EXPECT_EQ(game.cvars["timescale"], "1.0") << "after " << i + 1 << " ends";
        }
        if (loop)
            EXPECT_EQ(game.demos, (std::vector<std::string>{"one", "sub/two", "three", "one", "sub/two"}));
        else
            EXPECT_EQ(game.demos, (std::vector<std::string>{"one", "sub/two", "three"}));
        // The text matches the demo started last: the second of three when looping, the third when
        // the list has stopped.
        EXPECT_EQ(game.cvars["actualdemo"], loop ? "echo Demo #^22^7 of ^23^7: ^3two" : "echo Demo #^23^7 of ^23^7: ^3three");
    }
}

} // namespace
