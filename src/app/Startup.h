#pragma once
#include "game/AppPaths.h"

#include <QString>
#include <QStringList>

// Window-free steps of the program's start-up.
namespace startup {

// The game folder used when the settings name none: the programs folder and
// "Quake III Arena", or the fixed fallback when that folder cannot be resolved.
QString defaultGameDir();

// The splash shows unless the setting forbids it or the first command-line argument
// (after the program name) contains "nosplash", letter case significant.
bool splashWanted(bool noSplashSetting, const QStringList& arguments);

// The files named on the command line (after the program name; a first argument holding
// "nosplash" and arguments starting with '-' are options): file:// URLs as their local
// files, relative paths made absolute against currentDir, cleaned.
QStringList fileArguments(const QStringList& arguments, const QString& currentDir);

// AppDir, SettingsFile and DescriptionDir for a program living in appDir (filePlacesFor).
void setProgramDir(AppPaths& paths, const QString& appDir);

// Creates the settings file's folder and the description folder's parent when missing (an
// installed program's XDG folders), then the description, map, player and node directories
// in this order; failures are ignored (they usually exist already).
void createDescriptionDirectories(const AppPaths& paths);

// "Reelcaster (" + DemosDir + ")".
QString windowCaption(const AppPaths& paths);

} // namespace startup
