#pragma once
#include <QByteArray>
#include <QString>

// The description files of the description store: one demo description per demo name in
// MapDescDir, one player description per player name in PlayerDescDir. A file holds the
// text of the description box exactly as edited, lines separated by CR LF, no line break
// after the last line, no header; an empty description is an empty file. Files are read
// and written whole; a write replaces the file atomically; no file is ever deleted.
//
// The names come from demos and paks and may hold anything. The file name is
// PlayerFileName of the name followed by ".description": a path separator or a control
// character (NUL included) becomes '_', and "." or ".." becomes "_" or "__", so a name never
// makes a path leave its directory. Both directories use this one rule.
namespace descriptions {

// The file name (no directory) of the description of name.
QString DescriptionFileName(const QString& name);
// dir + '/' + DescriptionFileName(name).
QString DescriptionPath(const QString& dir, const QString& name);

// The box text of a file's bytes: CR LF, a lone CR and a lone LF each become one line break
// ('\n'). The bytes are UTF-8; a file that is not valid UTF-8 (written by an old 8-bit
// editor) is read as Latin-1, so no byte is lost to a replacement character.
QString TextFromBytes(const QByteArray& bytes);
// The bytes of a box text: UTF-8, every line break (LF, CR LF or a lone CR) written as CR LF.
QByteArray BytesFromText(const QString& text);

// Reads the description of name in dir into text. A missing file is an empty description
// (returns true, text empty). Returns false, with error, when the file exists but cannot be
// read or is not a regular file (a FIFO is never opened for reading); text is then untouched.
bool ReadDescription(const QString& dir, const QString& name, QString& text, QString& error);
// Replaces the description of name in dir with text. Returns false, with error, when the
// file cannot be written; the old file, if any, is then unchanged.
bool WriteDescription(const QString& dir, const QString& name, const QString& text, QString& error);

} // namespace descriptions
