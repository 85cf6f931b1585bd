#pragma once
#include "catalogue/DemoHeaderRecord.h"

#include <QString>
#include <vector>

// The players of one demo as the properties dialog lists them and the player description
// window shows them. One entry per player record of the demo, in record order.
struct PlayerInf {
    QString PlayerName;  // the record's text before its first backslash
    QString ModelName;   // value of "\model" ("-1" when absent)
    int Skill = -1;      // value of "\skill" as a whole number; -1 for a human
    int Team = 0;        // value of "\t": 0 free, 1 red, 2 blue, 3 spectator
    int Score = -9999;   // -10000 for a spectator, -9999 when no score was found
    int IconIndex = -1;  // 0..4 bot skill 1..5, 5 spectator, -1 none
    bool Listed = false;
    int ListIndex = -1;  // the players-list row that shows this player
};

// Score given to a spectator and to a player without a score.
inline constexpr int SpectatorScore = -10000;
inline constexpr int NoScore = -9999;

// The players of header (its Players and the last of its Scores), with ListIndex set to the
// row each takes in the players list: highest score first, equal scores in record order,
// players without a score after every scored one, spectators last.
std::vector<PlayerInf> BuildPlayers(const DemoHeaderRecord& header);

// The text of a players-list row: the name, then " ^1(<score>)" unless the player is a
// spectator (Team above 2) or has no score.
QString PlayerRowText(const PlayerInf& player);

// The player shown in a players-list row: the first whose ListIndex is row, else the first
// player; null when there are none.
const PlayerInf* PlayerOfRow(const std::vector<PlayerInf>& players, int row);
