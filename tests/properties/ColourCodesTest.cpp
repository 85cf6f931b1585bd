#include "properties/ColourCodes.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char* text;
    const char* expected; // runs as "colour-code:text|..." with the code of each run's colour
};

QString describe(const QString& text)
{
    QString out;
    for (const colourcodes::Run& run : colourcodes::Runs(text)) {
        QChar code = QLatin1Char('?');
        for (char c : QByteArrayLiteral("01234567"))
            if (c && colourcodes::CodeColour(QLatin1Char(c)) == run.colour)
                code = QLatin1Char(c);
        out += QString(code) + QLatin1Char(':') + run.text + QLatin1Char('|');
    }
    return out;
}

TEST(ColourCodes, RunsFollowTheCodesAndDropATrailingCode)
{
    const Case cases[] = {
        {"plain", "7:plain|"},
        {"^1Red^7Baron ^1(12)", "1:Red|7:Baron |1:(12)|"},
        {"Name^7", "7:Name|"},                 // a trailing code is dropped
        {"^^", ""},                            // only a trailing code
        {"a^", "7:a^|"},                       // a lone caret at the end is text
        {"^2x", "2:x|"},
        {"^1^^2", "1:^|"},                     // trailing "^2" dropped, then "^1" selects red for "^"
        {"^9odd", "7:odd|"},                   // any other code character is white
        {"^0^3Y", "0:^3Y|"},                 // the character after a code is text, even a caret
        {"x^6y^5z", "7:x|6:y|5:z|"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(describe(QString::fromUtf8(c.text)), QString::fromUtf8(c.expected)) << c.text;
    EXPECT_EQ(colourcodes::CodeColour(QLatin1Char('2')), QColor(0, 128, 0));
    EXPECT_EQ(colourcodes::CodeColour(QLatin1Char('6')), QColor(128, 0, 128));
    EXPECT_EQ(colourcodes::Plain(QStringLiteral("^1Red^7Baron")), QStringLiteral("RedBaron"));
}

} // namespace
