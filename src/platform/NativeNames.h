#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <QStringView>

#include <cstdio>

// File and folder names are bytes on Linux, and not every byte string is valid UTF-8 (a
// Latin-1 name copied from an old Windows disk, "caf\xe9.dm3"). The program holds names
// as QString in a lossless form: valid UTF-8 decodes as usual, and every byte that does
// not decode becomes one reserved code point, the lone low surrogate U+DC00 + byte
// (U+DC80..U+DCFF). Valid UTF-8 never decodes to a lone surrogate, so encodeName gives
// back exactly the bytes decodeName was given.
//
// Qt's own file classes encode names with the locale's codec and would turn those code
// points into '?', so every name that crosses to or from the system goes through the
// helpers below (listing, open, rename, delete, existence checks).

namespace platform {

// The lossless decoding of a name's bytes.
QString decodeName(QByteArrayView bytes);
// The bytes of a name decoded by decodeName (or any text without escapes: UTF-8).
QByteArray encodeName(QStringView name);

// Whether c is the escape of one undecodable byte (a low surrogate U+DC80..U+DCFF that is
// not the second half of a surrogate pair; previous is the character before it, or 0).
inline bool isEscapedByte(char16_t c, char16_t previous)
{
    return c >= 0xDC80 && c <= 0xDCFF && !(previous >= 0xD800 && previous <= 0xDBFF);
}
// Whether a decoded name holds any undecodable byte.
bool holdsEscapedBytes(QStringView name);

// A decoded name as it is shown to the user: every undecodable byte as the character the
// Windows-1252 code page gives it (the page of old Windows collections; "caf\xe9" shows
// "café"); the five bytes that page leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) show
// as "\x81". Text without escapes is returned unchanged.
QString displayName(const QString& name);

// ---- The system calls, with the exact bytes of a decoded path ---------------------------

// open(2) with O_CLOEXEC added; -1 on failure (errno set).
int openFile(const QString& path, int flags, unsigned mode = 0);
// fopen(3) of the path's bytes.
std::FILE* openStream(const QString& path, const char* mode);

// Whether anything exists at path (a dangling link does too: a rename must not take it).
bool pathExists(const QString& path);
// Whether path names a directory (links followed).
bool isDirectory(const QString& path);
// Whether path names a regular file (links followed).
bool isRegularFile(const QString& path);
// Whether the process may read path (access(2) with R_OK).
bool isReadable(const QString& path);
// The path with links and "."/".." resolved (realpath), decoded; empty when it cannot be.
QString canonicalPath(const QString& path);
// The same on a path's bytes (encodeName's); empty when it cannot be resolved.
QByteArray canonicalPathBytes(const QByteArray& path);
// The last-write time of path; invalid when path cannot be looked at.
QDateTime lastWriteTime(const QString& path);

// Gives a file a new name in the same file system; never replaces an existing entry.
bool renameFile(const QString& from, const QString& to);
// Removes a file (not a directory).
bool removeFile(const QString& path);
// Makes the folder path (its parent must exist); true when it exists as a folder afterwards.
bool makeDirectory(const QString& path);

// Reads a regular file whole. Returns false, with error describing why, when path is not a
// regular file or cannot be read; a special file (a FIFO, a device) is never read, and a
// file is never read past the size it had when opened. missing is set when there is no
// file at path (nothing, or a link to nothing).
// stamp, when given, is the open file's (platform/FileStamp.h): what was read is that version.
struct FileStamp;
bool readRegularFile(const QString& path, QByteArray& bytes, QString& error, bool* missing = nullptr,
                     FileStamp* stamp = nullptr);
// Replaces the file at path with bytes: written beside it under a short temporary name
// (".rc-XXXXXX", so a name of the system's full 255 bytes can be written) and renamed over
// it, so a reader sees the old or the new content, never a part; the temporary is removed
// on failure. A symbolic link is written through: the entry at the end of its chain gets
// the new content (beside it, in its own folder) and the link stays. Only a regular file,
// or nothing, is replaced: a directory, a FIFO, a device or a socket (at path or at the end
// of its links) is refused and left as it is, with refused set when refused is given.
bool writeFileReplacing(const QString& path, const QByteArray& bytes, QString& error, bool* refused = nullptr);

} // namespace platform
