#pragma once
#include <QColor>
#include <QString>
#include <vector>

class QPainter;
class QPoint;

// The game's colour codes in names and texts: "^" followed by a character selects the
// colour of what follows ("^0" black, "^1" red, "^2" dark green, "^3" yellow, "^4" blue,
// "^5" cyan, "^6" purple, "^7" white, any other character white).
namespace colourcodes {

struct Run {
    QString text;
    QColor colour;
};

// The colour a code character selects.
QColor CodeColour(QChar code);

// The runs a text is drawn in, starting white: a trailing code (a "^" as the second-to-last
// character) is dropped; a "^" with at least one character after the next one selects the
// colour of the character after the code, which is always drawn as text (even a "^"). A
// text without "^" is one white run.
std::vector<Run> Runs(const QString& text);

// The text without its codes (the characters Runs would draw).
QString Plain(const QString& text);

// Draws text at the baseline origin with the painter's font, run after run.
void Draw(QPainter& painter, const QPoint& baselineOrigin, const QString& text);

} // namespace colourcodes
