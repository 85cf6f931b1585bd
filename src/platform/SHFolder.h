#pragma once
#include <QString>

// Special folders of the system. CSIDL numbers are kept so callers read as on every
// platform: the programs folder and the user's desktop.
constexpr int CSIDL_DESKTOPDIRECTORY = 0x10;
constexpr int CSIDL_PROGRAM_FILES = 38;

// Resolves a special folder; false when this system has no such folder.
bool GetFolderPath(int csidl, QString& path);
