// The players of a demo as the properties dialog lists them: values read from the player
// records, the listing order (scores, ties, players without a score, spectators) and the
// row texts and pictures.
#include "properties/Players.h"

#include <gtest/gtest.h>

namespace {

// A player record as the full read keeps it: the name, then \key\value pairs.
QString record(const char* name, const char* pairs) { return QString::fromLatin1(name) + QString::fromLatin1(pairs); }

QStringList rowsOf(const std::vector<PlayerInf>& players)
{
    QStringList rows(qsizetype(players.size()));
    for (const PlayerInf& p : players)
        rows[p.ListIndex] = PlayerRowText(p);
    return rows;
}

TEST(Players, ListedByScoreWithTiesInRecordOrderThenUnscoredThenSpectators)
{
    DemoHeaderRecord h;
    h.Players = {record("Anarki", "\\t\\0\\model\\anarki"),     // client 0: 5
                 record("^1Red^7Baron", "\\t\\0\\model\\sarge"), // client 1: 12
                 record("Watcher", "\\t\\3\\model\\visor"),     // client 2: spectator (the table's 7 is ignored)
                 record("Late", "\\t\\0\\model\\doom"),          // client 3: in no group
                 record("Bones", "\\t\\0\\model\\bones"),        // client 4: 5, a tie after Anarki
                 record("Minus", "\\t\\0\\model\\major")};       // client 5: -3
    // Words 1-3 unused; then groups of six: client, score and four more.
    h.Scores = {QStringLiteral("6 0 0 0 99 0 0 0 0"), // an earlier table is not looked at
                QStringLiteral("6 0 0 1 12 50 5 0 0 0 5 50 5 0 0 4 5 50 5 0 0 5 -3 40 5 0 0 2 7 0 0 0 9")};
    const std::vector<PlayerInf> players = BuildPlayers(h);
    ASSERT_EQ(players.size(), 6u);
    EXPECT_EQ(rowsOf(players), (QStringList{"^1Red^7Baron ^1(12)", "Anarki ^1(5)", "Bones ^1(5)", "Minus ^1(-3)",
                                            "Late", "Watcher"}));
    const int scores[] = {5, 12, SpectatorScore, NoScore, 5, -3};
    for (std::size_t i = 0; i < players.size(); ++i) {
        EXPECT_EQ(players[i].Score, scores[i]) << i;
        EXPECT_TRUE(players[i].Listed) << i;
    }
    EXPECT_EQ(players[1].PlayerName, QStringLiteral("^1Red^7Baron"));
    EXPECT_EQ(players[1].ModelName, QStringLiteral("sarge"));

    // The player of a row; a row no player has gives the first player.
    EXPECT_EQ(PlayerOfRow(players, 0)->PlayerName, QStringLiteral("^1Red^7Baron"));
    EXPECT_EQ(PlayerOfRow(players, 5)->PlayerName, QStringLiteral("Watcher"));
    EXPECT_EQ(PlayerOfRow(players, 17)->PlayerName, QStringLiteral("Anarki"));
    EXPECT_EQ(PlayerOfRow({}, 0), nullptr);
}

TEST(Players, WithoutScoreTablesNobodyHasAScoreAndTheRecordOrderStays)
{
    DemoHeaderRecord h;
    h.Players = {record("b", "\\t\\0"), record("a", "\\t\\0"), record("spec", "\\t\\3"), record("c", "\\t\\1")};
    EXPECT_EQ(rowsOf(BuildPlayers(h)), (QStringList{"b", "a", "c", "spec"}));
    // A table whose words are not numbers gives no score instead of an error.
    h.Scores = {QStringLiteral("x y z q1 w e r t y")};
    EXPECT_EQ(rowsOf(BuildPlayers(h)), (QStringList{"b", "a", "c", "spec"}));
    // A record without any backslash has an empty name.
    h.Players = {QStringLiteral("nobackslash")};
    h.Scores.clear();
    EXPECT_EQ(BuildPlayers(h).front().PlayerName, QString());
}

TEST(Players, SkillTeamModelAndPictureOfARecord)
{
    const struct {
        const char* pairs;
        int skill, team, icon;
        const char* model;
    } cases[] = {
        {"\\t\\0\\model\\sarge", -1, 0, -1, "sarge"},            // a human: no skill key
        {"\\t\\0\\model\\sarge/krusade\\skill\\1", 1, 0, 0, "sarge/krusade"},
        {"\\t\\0\\skill\\3.00", 3, 0, 2, "-1"},                   // the game writes bot skills so
        {"\\t\\1\\skill\\5", 5, 1, 4, "-1"},
        {"\\t\\2\\skill\\0", 0, 2, -1, "-1"},                     // no such skill
        {"\\t\\0\\skill\\6", 6, 0, -1, "-1"},
        {"\\t\\0\\skill\\hard", 0, 0, -1, "-1"},                  // not a number
        {"\\t\\3\\skill\\2", 2, 3, 5, "-1"},                      // a spectator's picture wins
        {"\\t\\4", -1, 4, -1, "-1"},                              // above 2: no score, no spectator picture
        {"\\model\\visor", -1, -1, -1, "visor"},                  // no team key
    };
    for (const auto& c : cases) {
        DemoHeaderRecord h;
        h.Players = {record("P", c.pairs)};
        h.Scores = {QStringLiteral("1 0 0 0 7 0 0 0 0")};
        const PlayerInf p = BuildPlayers(h).front();
        EXPECT_EQ(p.Skill, c.skill) << c.pairs;
        EXPECT_EQ(p.Team, c.team) << c.pairs;
        EXPECT_EQ(p.IconIndex, c.icon) << c.pairs;
        EXPECT_EQ(p.ModelName, QString::fromLatin1(c.model)) << c.pairs;
        EXPECT_EQ(p.Score, c.team > 2 ? SpectatorScore : 7) << c.pairs;
        EXPECT_EQ(PlayerRowText(p), c.team > 2 ? QStringLiteral("P") : QStringLiteral("P ^1(7)")) << c.pairs;
    }
}

} // namespace
