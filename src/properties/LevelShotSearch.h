#pragma once
#include "game/AppPaths.h"

#include <QImage>
#include <QString>
#include <QStringList>

// Where the properties dialog and the player description window find pictures and sounds in
// the game's paks, and the pak directories they keep between openings so that a search over
// thousands of custom map paks stays instant.
namespace properties {

// The 30 maps whose level shots are read straight from Pak0File (q3dm0..q3dm19,
// q3tourney1..6, q3ctf1..4), compared exactly with the lower-cased map name.
bool IsStandardMap(const QString& lowerMapName);

// The paks searched for the level shot of a map that is not standard, as absolute paths in
// search order, each once (letter case ignored):
//  1. the map's own pak "<map>.pk3" in each pak folder that holds it (letter case ignored);
//  2. each word of referencedPakNames (the demo's "sv_referencedPakNames", split at blanks;
//     "-1" when absent) followed by ".pk3", relative to the folder above each pak folder
//     (the game folder of a classic installation), whether or not it exists. A word
//     "<pak folder's name>/<name>" is looked up in that folder with letter case ignored, as
//     the game finds it. A word that is absolute or has a ".." step, a backslash or a
//     control character is passed over, so no path leaves the game folder;
//  3. every other "*.pk3" of the pak folders (Paths.PakDirs in order; in each, the file
//     system's order) except "pak0.pk3".
QStringList LevelShotSearchList(const AppPaths& paths, const QString& lowerMapName,
                                const QString& referencedPakNames);

// The level shot of a map: for a standard map "levelshots\<map>.jpg" of Pak0File; otherwise
// the first pak of LevelShotSearchList from which "levelshots\<map>.jpg" or, failing that,
// "levelshots\<map>.tga" loads (per pak the JPEG first, then the Targa picture). On success
// fills picture and levelShotPak (the pak it came from) and returns true; otherwise leaves
// both as they were and returns false (the caller shows its placeholder). A pak that is
// missing, corrupt or not a regular file is passed over. Only the pak found is opened
// for the picture: the others are answered from their kept directories.
bool FindLevelShot(const AppPaths& paths, const QString& lowerMapName,
                   const QString& referencedPakNames, QImage& picture, QString& levelShotPak);

// The first "*.pk3" in the pak folders (Paths.PakDirs in order, each in directory-enumeration
// order, pak0.pk3 included) whose directory holds member ('\' separated, ASCII letter case
// ignored), or empty. Members below levelshots\ and models\players\ are answered from the
// kept directories; any other member is looked for in each pak in turn.
QString FirstPakHolding(const AppPaths& paths, const QString& member);

// The searches keep, for the run, the pak folders' listings and the names of the members
// below levelshots\ and models\players\ of every pak they read, each valid while the
// folder's or pak's size, times (nanoseconds), inode and device stay the same: a later
// search costs one stat per pak. User-interface thread only.
// Forgets everything kept so far (tests and benchmarks measure a first opening).
void ForgetPakDirectories();

} // namespace properties
