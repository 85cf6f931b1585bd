#pragma once

// Switches tool tips on or off for the whole program at once.
void setToolTipsEnabled(bool enabled);
bool toolTipsEnabled();
