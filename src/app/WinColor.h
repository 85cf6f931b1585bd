#pragma once
#include <QColor>

// Colours are stored as the integers 0x00BBGGRR: red in the low byte, blue in the third.
inline QColor colorFromStored(int value)
{
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

inline int colorToStored(const QColor& color)
{
    return color.red() | (color.green() << 8) | (color.blue() << 16);
}
