#pragma once
#include <QString>
#include <stdexcept>

// Raised when a text that must be a decimal number is not one (a score word, a part of an
// hh:mm:ss time). Callers do not catch it; the program shows it in its standard error box.
class ConversionError : public std::runtime_error {
public:
    explicit ConversionError(const QString& text)
        : std::runtime_error(QStringLiteral("'%1' is not a valid integer value").arg(text).toStdString())
    {
    }
};
