#pragma once
#include "app/AppPaths.h"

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
// search order: the map's own pak "<map>.pk3" when a pak folder holds it; the words of
// referencedPakNames (the demo's "sv_referencedPakNames"; "-1" when absent) each followed by
// ".pk3", relative to the folder above the pak folders; then every other "*.pk3" of the pak
// folders (Paths.PakDirs, in order; in each, directory-enumeration order) except
// "pak0.pk3". A pak is listed once (letter case ignored).
QStringList LevelShotSearchList(const AppPaths& paths, const QString& lowerMapName,
                                const QString& referencedPakNames);

// The level shot of a map: for a standard map "levelshots\<map>.jpg" of Pak0File; otherwise
// the first pak of LevelShotSearchList holding "levelshots\<map>.jpg" or, failing that,
// ".tga". On success fills picture and levelShotPak (the pak it came from) and returns true;
// otherwise leaves both as they were and returns false (the caller shows its placeholder).
bool FindLevelShot(const AppPaths& paths, const QString& lowerMapName,
                   const QString& referencedPakNames, QImage& picture, QString& levelShotPak);

// The first "*.pk3" in the pak folders (Paths.PakDirs in order, each in directory-enumeration
// order) whose directory holds member ('\' separated, ASCII letter case ignored), or empty.
QString FirstPakHolding(const AppPaths& paths, const QString& member);

// Forgets every pak directory kept so far (tests and benchmarks measure a first opening).
void ForgetPakDirectories();

} // namespace properties
