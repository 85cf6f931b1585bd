#include "properties/Players.h"

#include "catalogue/Utils.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// A player value as a whole number: "-1" for an absent key, a decimal integer as it is, a
// decimal fraction (the game writes a bot's skill as "3.00") by its whole part; anything
// else (empty, a word) reads as 0, which no skill, team or class table gives a meaning.
int wholeNumber(const QString& text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (ok)
        return value;
    const double real = text.toDouble(&ok);
    if (ok && std::isfinite(real) && std::fabs(real) < double(std::numeric_limits<int>::max()))
        return int(std::trunc(real));
    return 0;
}

// GetPlayerScore on a header of our own: client x's score in the last score table, -9999
// when no examined group carries x. A table whose words are not numbers gives no score
// rather than an error: the fill of the dialog goes on.
int scoreOf(const DemoHeaderRecord& header, int x)
{
    if (header.Scores.isEmpty())
        return NoScore;
    const QString& table = header.Scores.last();
    try {
        for (qsizetype k = 0; k <= header.Players.size(); ++k) {
            const int group = int(6 * k);
            if (GetScoreWord(table, group + 4) == x)
                return GetScoreWord(table, group + 5);
        }
    } catch (const ConversionError&) {
    }
    return NoScore;
}

} // namespace

std::vector<PlayerInf> BuildPlayers(const DemoHeaderRecord& header)
{
    std::vector<PlayerInf> players;
    players.reserve(std::size_t(header.Players.size()));
    for (qsizetype i = 0; i < header.Players.size(); ++i) {
        const QString& entry = header.Players.at(i);
        const QString text = entry + QLatin1Char('\\');
        PlayerInf p;
        const qsizetype slash = entry.indexOf(QLatin1Char('\\'));
        p.PlayerName = slash < 0 ? QString() : entry.left(slash);
        p.ModelName = GetPlayerValue(text, QStringLiteral("\\model"));
        p.Skill = wholeNumber(GetPlayerValue(text, QStringLiteral("\\skill")));
        p.Team = wholeNumber(GetPlayerValue(text, QStringLiteral("\\t")));
        p.Score = p.Team > 2 ? SpectatorScore : scoreOf(header, int(i));
        if (p.Team == 3)
            p.IconIndex = 5;
        else if (p.Skill >= 1 && p.Skill <= 5)
            p.IconIndex = p.Skill - 1;
        else
            p.IconIndex = -1;
        players.push_back(std::move(p));
    }

    // Listed by greatest score; among equal scores the earlier record first. A stable sort
    // of the record order is exactly that pick, repeated.
    std::vector<std::size_t> order(players.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return players[a].Score > players[b].Score; });
    for (std::size_t row = 0; row < order.size(); ++row) {
        PlayerInf& p = players[order[row]];
        p.Listed = true;
        p.ListIndex = int(row);
    }
    return players;
}

QString PlayerRowText(const PlayerInf& player)
{
    if (player.Team > 2 || player.Score < -9998)
        return player.PlayerName;
    return player.PlayerName + QStringLiteral(" ^1(") + QString::number(player.Score) + QLatin1Char(')');
}

const PlayerInf* PlayerOfRow(const std::vector<PlayerInf>& players, int row)
{
    if (players.empty())
        return nullptr;
    for (const PlayerInf& p : players)
        if (p.ListIndex == row)
            return &p;
    return &players.front();
}
