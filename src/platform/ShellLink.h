#pragma once
#include <QString>

// Desktop and shortcut services.

// The user's desktop folder (XDG desktop directory) with a '/' appended; path unchanged when none.
void GetDesktopFolder(QString& path);

// Writes a freedesktop launcher (.desktop, Type=Application, Name, Exec = target + arguments with
// proper Exec quoting, Path = workingDir, Comment = description), marked executable. False on failure.
bool CreateShellLink(const QString& target, const QString& arguments, const QString& workingDir,
                     const QString& description, const QString& linkFile);

// Symbolic links, for the play links the game is given (paths in the lossless form of
// platform/NativeNames.h; nothing here follows a link unless it says so).
namespace platform {

enum class EntryKind { Missing, SymbolicLink, RegularFile, Directory, Other };

// What is at path itself (a link is not followed); linkTarget receives a link's target.
EntryKind entryKind(const QString& path, QString* linkTarget = nullptr);
// Makes a symbolic link at linkPath pointing at target; false when it cannot be made.
bool makeSymbolicLink(const QString& target, const QString& linkPath);
// Makes a directory and the missing ones above it; true when path is a directory then.
bool makeDirectories(const QString& path);

} // namespace platform
