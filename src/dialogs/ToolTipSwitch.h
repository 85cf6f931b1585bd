#pragma once
#include <QString>

// Switches tool tips on or off for the whole program at once.
void setToolTipsEnabled(bool enabled);
bool toolTipsEnabled();

// A hint as it is shown: each line break written as "\n\r", "\r\n" or a lone "\r" becomes
// one "\n", so the next line starts with its first character (a tool tip would show the
// CR as a blank).
QString shownHint(const QString& hint);
