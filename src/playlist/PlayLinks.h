#pragma once
#include "catalogue/DemoEntry.h"
#include "game/GameInterface.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <vector>

// Play links: plain names the game can play a demo by when its own path will not do.
//
// The game's demo command takes the demo's path below its demos folder as one word of a
// console line: a .dm3 without extension, a later format with its ".dm_<protocol>" (the
// engine takes a known protocol's extension off the word and opens that very file). A path is "plain" when the console and the game's file
// system take it as it is: ASCII letters, digits, '_', '-', '.' and '/' only, not empty, no
// leading '/', no "//" and no "..", at most MaxPlainPathLength characters (the game cuts a
// console line at 1023 bytes, and a cut entry line loses its "set nextdemo"). A demo whose path is not plain (a blank, a character the
// console treats specially, a name outside ASCII) or that lies outside the game's demos
// folder gets a play link instead: an entry of our own folder PlayLinkFolder below the
// game's demos folder, named <stem>-<crc>.dm3 (<stem>-<crc>.dm_68 for a later format: the
// engine checks the extension), where stem is the caption with every
// character but ASCII letters, digits, '_' and '-' turned into '_' (at most 40 of them,
// "demo" when none) and crc the eight lower-case hex digits of the CRC-32 of the demo's
// full path (Location + '/' + the demo's file name, demoformat::DemoFileName, as the bytes of its name on disk). The name is a pure function of the
// row, so it stays the same between writes and loading can match it.
//
// For a disk demo the entry is a symbolic link to the demo file. A demo in a pak whose
// caption is not plain cannot be linked to, so its member is extracted into the folder
// under the same kind of name (a regular file); it is extracted again only when its size
// differs from the member's.
//
// The catalogue never walks a folder named PlayLinkFolder, so the links do not show up as
// demos of their own.
//
// A pak demo is found by the game's demo command through its file system, which searches
// the paks: it is named by its member's path below the pak's demos folder ("cup/final.dm_68"
// for demos\cup\final.dm_68, "sub/x" for demos\sub\x.dm3). The row holds only the caption
// and the pak, so the member is looked up in the pak: the first demo member (central-
// directory order) with the row's caption, the same member an extraction takes.

namespace playlinks {

inline constexpr const char* PlayLinkFolder = game::PlayLinkFolder;
inline constexpr const char* DemoFileExtension = ".dm3";
inline constexpr qsizetype MaxPlainPathLength = 200;

// Whether the game can be given this path as it is (see above).
bool IsPlainPlayPath(const QString& path);

// The demo's full path as the row gives it: Location, '/', demoformat::DemoFileName of the
// caption (caption + ".dm3", the caption itself for a later format). For a pak demo
// this names no file; it only tells the demo apart for the link's name.
QString DemoFullPath(const DemoEntry& entry);

// The file name of the entry's play link in PlayLinkFolder ("<stem>-<crc>.dm3", or
// "<stem>-<crc>.dm_68" for a later format).
QString PlayLinkFileName(const DemoEntry& entry);

// The extension of the entry's play link: ".dm3", or ".dm_<protocol>" of a later format
// (written in lower case whatever the caption's letter case).
QString LinkExtension(const DemoEntry& entry);

// The path of a pak demo's member below the pak's demos folder up to its file name,
// '/'-separated as the member names it ("cup/" for demos\cup\final.dm_68, "SUB/DEEP/");
// empty when the member lies in demos itself, or the pak cannot be read or holds no demo
// member with the entry's caption. Each pak is read once per object, so one object serves
// a run over many rows.
class PakDemoFolders {
public:
    QString folderOf(const DemoEntry& entry);

private:
    QHash<QString, QHash<QString, QString>> m_folders; // pak path -> caption -> folder
};

// The play path that names the entry's play link: PlayLinkFolder + '/' + the file name,
// without ".dm3" (a later format keeps its extension).
QString PlayLinkPath(const DemoEntry& entry);

// The play-link file name a play path names, or empty when the play path is not one of
// PlayLinkFolder.
QString LinkFileNameOfPlayPath(const QString& playPath);

// Makes the play links of those entries whose play path (playPaths[i] for entries[i]) lies
// in PlayLinkFolder: a symbolic link to the demo file, or the extracted member of a pak.
// An existing link to another target is replaced. Demos that are gone, and a folder that
// cannot be made or is not a plain directory of ours, are passed over silently.
void MakePlayLinks(const std::vector<DemoEntry>& entries, const QStringList& playPaths,
                   const QString& gameDemosDir);

// The link file names named by the play-list files (*.cfg whose first line holds
// "Reelcaster Play List") of dir.
QSet<QString> LinksNamedByPlayLists(const QString& dir);

// Removes from PlayLinkFolder every entry of ours (a name of the link form) that keep does
// not hold, and every dangling symbolic link. Only symbolic links and regular files with
// names of the link form are ever removed; no link is followed.
void CleanPlayLinks(const QString& gameDemosDir, const QSet<QString>& keep);

} // namespace playlinks
