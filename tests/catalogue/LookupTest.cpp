// Value lookups, score words, wildcard matching, time conversions and display texts.
#include "catalogue/CatalogueBuilder.h"
#include "catalogue/Utils.h"

#include <QLocale>
#include <gtest/gtest.h>

namespace {

TEST(Lookups, InfoValue)
{
    struct Case { const char* key; const char* info; const char* expected; };
    const Case cases[] = {
        {"mapname", "\\gamename\\baseq3\\mapname\\q3dm7\\", "q3dm7"},
        {"gamename", "\\gamename\\baseq3\\mapname\\q3dm7\\", "baseq3"},
        {"absent", "\\gamename\\baseq3\\", "-1"},
        {"mapname", "", "-1"},
        // the first occurrence of "key\" anywhere, even inside a longer key
        {"version", "\\gameversion\\OSP\\version\\Q3 1.17\\", "OSP"},
        // the last value without a closing backslash: empty
        {"mapname", "\\gamename\\baseq3\\mapname\\q3dm7", ""},
        {"mapname", "\\mapname\\\\x\\", ""},
        {"mapname", "\\MAPNAME\\q3dm7\\", "-1"}, // keys are case-sensitive
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetInfoValue(c.key, c.info), c.expected) << c.key << " in " << c.info;

    DemoHeader.clear();
    DemoHeader.Info = "\\gamename\\baseq3\\sv_pure\\1\\";
    EXPECT_EQ(GetDemoInfoValue("sv_pure"), "1");
    EXPECT_EQ(GetDemoInfoValue("sv_cheats"), "-1");
}

TEST(Lookups, PlayerValue)
{
    struct Case { const char* text; const char* key; const char* expected; };
    const Case cases[] = {
        {"Willits\\t\\0\\model\\sarge\\skill\\4\\", "\\model", "sarge"},
        {"Willits\\t\\0\\model\\sarge\\skill\\4\\", "\\skill", "4"},
        {"Willits\\t\\0\\model\\sarge\\skill\\4\\", "\\t", "0"},
        {"Willits\\t\\0\\model\\sarge\\", "\\hmodel", "-1"},
        {"Willits\\t\\0\\model\\sarge", "\\model", "sarge"}, // runs to the end
        {"Willits\\t\\0\\model\\", "\\model", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetPlayerValue(c.text, c.key), c.expected) << c.key << " in " << c.text;
}

TEST(Lookups, ScoreWord)
{
    const QString table = "8 0 0 0 11 18 7 0 0 3 1234 -5 2";
    struct Case { int n; int expected; };
    const Case cases[] = {{2, 0}, {4, 0}, {5, 11}, {6, 18}, {11, 123} /* three characters kept */,
                          {12, -5}, {13, 2}, {14, 2} /* past the end: the last character */, {40, 2}};
    for (const Case& c : cases)
        EXPECT_EQ(GetScoreWord(table, c.n), c.expected) << "word " << c.n;

    EXPECT_THROW(GetScoreWord("8 x 0", 2), ConversionError);
    EXPECT_THROW(GetScoreWord("8  0", 2), ConversionError); // empty word
    EXPECT_THROW(GetScoreWord("", 4), ConversionError);
    EXPECT_THROW(GetScoreWord("1 2 ", 3), ConversionError); // ends in a blank
    EXPECT_THROW(GetScoreWord("1 2 -", 3), std::runtime_error);
}

TEST(Lookups, PlayerScore)
{
    DemoHeader.clear();
    EXPECT_EQ(GetPlayerScore(0), -9999);
    DemoHeader.Players = {"a", "b", "c"};
    DemoHeader.Scores = {"3 0 0 0 99 0 0 0 0", "3 0 0 2 17 5 1 0 0 0 9 4 1 0 0 1 -3 8 1 0 0"};
    EXPECT_EQ(GetPlayerScore(2), 17); // the last table counts
    EXPECT_EQ(GetPlayerScore(0), 9);
    EXPECT_EQ(GetPlayerScore(1), -3);
    EXPECT_EQ(GetPlayerScore(5), -9999);
    // Groups past the end of a short table read its last character and never fail.
    DemoHeader.Scores = {"1 0 0 4 7 1 0 0"};
    EXPECT_EQ(GetPlayerScore(4), 7);
    EXPECT_EQ(GetPlayerScore(3), -9999);
    EXPECT_EQ(GetPlayerScore(0), 0); // the last character "0" stands in for later groups
    // Many player records over a long table: each look-up walks the table once, not once
    // per record (a crafted demo would otherwise hold the program for hours).
    DemoHeader.Players = QStringList(200000, QStringLiteral("p"));
    QString big = QStringLiteral("1 0 0");
    for (int k = 0; k < 200000; ++k)
        big += QStringLiteral(" 9 1 0 0 0 0");
    DemoHeader.Scores = {big + QStringLiteral(" 7 42 0 0 0 0")};
    EXPECT_EQ(GetPlayerScore(7), 42);
    EXPECT_EQ(GetPlayerScore(8), -9999);
    DemoHeader.clear();
}

TEST(Lookups, Wildcard)
{
    struct Case { const char* text; const char* pattern; bool expected; };
    const Case cases[] = {
        {"demos\\a.dm3", "demos\\*.dm3", true},
        {"demos\\sub\\b.dm3", "demos\\*.dm3", true},
        {"demos\\c.dm3x", "demos\\*.dm3", false},
        {"demos\\.dm3", "demos\\*.dm3", true},
        {"", "*", true},
        {"", "?", false},
        {"", "", true},
        {"a", "", false},
        {"abc", "a?c", true},
        {"ac", "a?c", false},
        {"abc", "*", true},
        {"abc", "**", true},
        {"abc", "a*", true},
        {"abc", "*c", true},
        {"abc", "*b", false},
        {"aXbXc", "a*b*c", true},
        {"abcbcd", "a*bcd", true},  // the star has to absorb more after a false start
        {"mississippi", "m*iss*ppi", true},
        {"mississippi", "m*iss*ppx", false},
        {"ABC", "abc", false},       // case-sensitive
        {"abc", "?*?", true},
        {"a", "?*?", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchWildcard(c.text, c.pattern), c.expected) << c.text << " ~ " << c.pattern;
}

TEST(Times, SecondsToTimeAndBack)
{
    struct Case { std::uint32_t seconds; const char* text; };
    const Case cases[] = {{0, "00:00:00"}, {59, "00:00:59"}, {3599, "00:59:59"}, {3600, "01:00:00"},
                          {3723, "01:02:03"}, {359999, "99:59:59"}, {360000, "100:00:00"}};
    for (const Case& c : cases) {
        EXPECT_EQ(SecondsToTime(c.seconds), c.text);
        if (c.seconds < 360000) {
            EXPECT_EQ(TimeToSeconds(c.text), static_cast<int>(c.seconds)) << c.text;
        }
    }
    EXPECT_EQ(SecondsToTime(4294967295u), "1193046:28:15");
    for (const char* bad : {"", "aa:00:00", "00:0x:00", "00:00", "0"})
        EXPECT_THROW(TimeToSeconds(bad), ConversionError) << bad;
}

TEST(Estimate, RoundsHalfToEven)
{
    struct Case { std::int64_t size; std::int64_t seconds; };
    const Case cases[] = {{0, 0},       {675, 0},       {676, 1},         {2027, 1} /* 1.49998 */,
                          {2028, 2},    {25000, 18},    {75000, 56} /* 55.5 */, {125000, 92} /* 92.5 */,
                          {1000000, 740}, {1048576, 776}, {2147483647, 1589138}};
    for (const Case& c : cases)
        EXPECT_EQ(EstimateSeconds(c.size), c.seconds) << c.size;
    // Exactly half-way cases alternate between rounding down and up.
    for (std::int64_t k = 0; k < 200; ++k) {
        const std::int64_t size = (2 * k + 1) * 50000 / 74; // size*74 = (2k+1)*50000 needs 37 | size
        if (size * 74 == (2 * k + 1) * 50000) {
            EXPECT_EQ(EstimateSeconds(size) % 2, 0) << size;
        }
    }
}

TEST(DisplayTexts, Tables)
{
    EXPECT_EQ(YesNoText("0"), "NO");
    EXPECT_EQ(YesNoText("1"), "YES");
    for (const char* other : {"-1", "", "2", "yes", " 1"})
        EXPECT_EQ(YesNoText(other), "N/A") << other;
    EXPECT_EQ(LimitText("-1"), "N/A");
    EXPECT_EQ(LimitText("0"), "N/S");
    EXPECT_EQ(LimitText("20"), "20");
    EXPECT_EQ(LimitText(""), "");
    const char* names[] = {"Free for All", "Tournament", "Singleplayer", "Team Deathmatch", "Capture the Flag"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(GameTypeText(QString::number(i)), names[i]);
    for (const char* other : {"-1", "5", "", "01", "1 "})
        EXPECT_EQ(GameTypeText(other), "N/A") << other;
}

TEST(DisplayTexts, PlayerFileNameKeepsNamesButNotPaths)
{
    EXPECT_EQ(PlayerFileName("^1Red Guy"), "^1Red Guy");
    EXPECT_EQ(PlayerFileName("AA1: Porjector3"), "AA1: Porjector3");
    EXPECT_EQ(PlayerFileName("../../etc/passwd"), ".._.._etc_passwd");
    EXPECT_EQ(PlayerFileName("a\\b"), "a_b");
    EXPECT_EQ(PlayerFileName(".."), "__");
}

TEST(Formats, FileSize)
{
    struct Case { qint64 size; const char* text; };
    const Case cases[] = {{0, "0 KB"},          {500, "0 KB"},          {1023, "0 KB"},     {1024, "1 KB"},
                          {1048575, "1023 KB"}, {1048576, "1.00 MB"},   {1572864, "1.50 MB"},
                          {2657087, "2.53 MB"}, {5000000000, "4768.37 MB"}};
    for (const Case& c : cases)
        EXPECT_EQ(FormatDemoSize(c.size), c.text) << c.size;
}

TEST(Formats, DateLeavesOutMidnight)
{
    // As the C locale writes them (the test program runs in it): short date, long time
    // without the zone's name, like a file listing.
    const QDate day(2000, 4, 27);
    struct Case { QTime time; const char* text; };
    const Case cases[] = {{QTime(0, 0), "27 Apr 2000"},
                          {QTime(0, 0, 2), "27 Apr 2000 00:00:02"},
                          {QTime(12, 0), "27 Apr 2000 12:00:00"},
                          {QTime(23, 59, 58), "27 Apr 2000 23:59:58"}};
    for (const Case& c : cases)
        EXPECT_EQ(FormatDemoDate(QDateTime(day, c.time)), c.text) << c.text;
    EXPECT_EQ(FormatDemoDate(QDateTime(QDate(1999, 12, 31), QTime(0, 0))), "31 Dec 1999");
}

} // namespace
