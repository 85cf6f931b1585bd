/*
 * Splits a text into coloured runs at its "^" codes, then draws the runs or joins them. The
 * parsing is all in Runs; Plain and Draw just walk its result, so they agree on what counts as a
 * code.
 */
#include "properties/ColourCodes.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPoint>

namespace colourcodes {

QColor CodeColour(QChar code)
{
    switch (code.unicode()) {
    case '0': return QColor(0, 0, 0);
    case '1': return QColor(255, 0, 0);
    case '2': return QColor(0, 128, 0);
    case '3': return QColor(255, 255, 0);
    case '4': return QColor(0, 0, 255);
    case '5': return QColor(0, 255, 255);
    case '6': return QColor(128, 0, 128);
    default: return QColor(255, 255, 255);
    }
}

std::vector<Run> Runs(const QString& text)
{
    QString t = text;
    if (t.size() >= 2 && t.at(t.size() - 2) == QLatin1Char('^'))
        t.chop(2);
    std::vector<Run> runs;
    QColor colour = CodeColour(QLatin1Char('7'));
    auto add = [&](QChar c) {
        // A run ends only when the colour really changes: "a^7b" stays one white run "ab".
        if (runs.empty() || runs.back().colour != colour)
            runs.push_back({QString(), colour});
        runs.back().text.append(c);
    };
    // i is the 0-based position; the code rule "i + 1 is less than the length" in 1-based
    // positions reads i + 2 < size here.
    for (qsizetype i = 0; i < t.size(); ++i) {
        if (t.at(i) == QLatin1Char('^') && i + 2 < t.size()) {
            colour = CodeColour(t.at(i + 1));
            // Steps onto the character after the code, which is added without being tested:
            // "^1^2x" gives one red run "^2x".
            i += 2;
        }
        add(t.at(i));
    }
    return runs;
}

QString Plain(const QString& text)
{
    QString plain;
    for (const Run& run : Runs(text))
        plain += run.text;
    return plain;
}

void Draw(QPainter& painter, const QPoint& baselineOrigin, const QString& text)
{
    const QFontMetrics metrics(painter.font());
    int x = baselineOrigin.x();
    // Saving the state gives the caller back its own pen after the runs have changed it.
    painter.save();
    for (const Run& run : Runs(text)) {
        painter.setPen(run.colour);
        painter.drawText(QPoint(x, baselineOrigin.y()), run.text);
        x += metrics.horizontalAdvance(run.text);
    }
    painter.restore();
}

} // namespace colourcodes
