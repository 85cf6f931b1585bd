#pragma once
#include <QString>

// Desktop and shortcut services.

// The user's desktop folder (XDG desktop directory) with a '/' appended; path unchanged when none.
void GetDesktopFolder(QString& path);

// Writes a freedesktop launcher (.desktop, Type=Application, Name, Exec = target + arguments with
// proper Exec quoting, Path = workingDir, Comment = description), marked executable. False on failure.
bool CreateShellLink(const QString& target, const QString& arguments, const QString& workingDir,
                     const QString& description, const QString& linkFile);
