#pragma once
#include "catalogue/DemoEntry.h"
#include "game/GameInterface.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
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
// Only what the program made in PlayLinkFolder is ever replaced or removed: it keeps a record
// of its own entries there (ManifestFile: each entry's name with the inode, size and
// modification time it had when made), written atomically after every change. An entry
// the record does not hold, or that is no longer the very file recorded (a user's file put
// in its place), is left alone whatever its name. A user's entry at the exact name a list
// needs is used only when it already is what the link would be (a link to the same demo, a
// file with the member's bytes); otherwise that demo cannot be played by a link and the
// writer reports it.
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
inline constexpr const char* ManifestFile = ".manifest";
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

// A demo member of a pak, as its central directory describes it.
struct PakMember {
    QString name;                     // with '\' separators, as read
    QString folder;                   // its path below demos up to its file name, '/'-separated
                                      // with the last '/' ("cup/", "SUB/DEEP/"); empty in demos
    std::uint32_t size = 0;           // declared uncompressed size
    std::uint32_t compressedSize = 0;
    std::int32_t headerOffset = 0;
    std::uint16_t method = 0;
};

// The demo members of paks by caption: for each caption the first demo member (central-
// directory order) with it. Each pak is read once per object, so one object serves a run
// over many rows.
class PakDemoFolders {
public:
    // The member's path below the pak's demos folder up to its file name (PakMember::folder);
    // empty also when the pak cannot be read or holds no demo member with the entry's caption.
    QString folderOf(const DemoEntry& entry);
    // The entry's member; null when the pak cannot be read or holds none with its caption.
    const PakMember* memberOf(const DemoEntry& entry);

private:
    QHash<QString, QHash<QString, PakMember>> m_paks; // pak path -> caption -> member
};

// The play path that names a play link of PlayLinkFolder by its file name: PlayLinkFolder
// + '/' + the name, without ".dm3" (a later format keeps its extension).
QString PlayPathOfLink(const QString& linkFileName);
// The play path that names the entry's play link: PlayPathOfLink(PlayLinkFileName(entry)).
QString PlayLinkPath(const DemoEntry& entry);

// The play-link file name a play path names, or empty when the play path is not one of
// PlayLinkFolder.
QString LinkFileNameOfPlayPath(const QString& playPath);

// A play link a list needs: its name and what it gives the game.
struct PlayLink {
    QString fileName;                // in PlayLinkFolder
    QString demoFile;                // a disk demo: the absolute path the symbolic link leads to
    QString pak;                     // a pak demo: the pak whose member is copied there
    std::optional<PakMember> member; // that member; none when the pak holds it no longer
};

// The play link of an entry (its pak read through paks).
PlayLink PlayLinkOf(const DemoEntry& entry, PakDemoFolders& paks);

// Why a play link cannot be had: something the program must not touch stands in the way,
// the system would not let it be made, or the pak member cannot be extracted.
enum class LinkProblem { Refused, Failed, Damaged };
struct LinkFailure {
    LinkProblem problem = LinkProblem::Failed;
    QString reason; // one sentence naming the path concerned
};

// PlayLinkFolder of a game's demos folder, with the record of the program's own entries.
class LinkFolder {
public:
    // Looks at the folder and reads its record; nothing is made or changed.
    explicit LinkFolder(const QString& gameDemosDir);

    // Makes the links, the folder first when it is missing: a symbolic link to the demo
    // file, or the member extracted (again only when its size differs from the member's).
    // An entry of ours for another demo or of the other kind is replaced. Returns, by file
    // name, the links that are not there and why. A demo that is gone (its file, its member)
    // gets no link and no failure: the list names it as it names any demo that is gone.
    QHash<QString, LinkFailure> make(const std::vector<PlayLink>& links);

    // Removes every entry of ours that keep does not name, and every entry of ours that is
    // a symbolic link leading nowhere. Only recorded entries that are still the very files
    // recorded are removed; no link is followed.
    void clean(const QSet<QString>& keep);

private:
    struct Stamp {
        quint64 inode = 0;
        qint64 size = 0;
        qint64 seconds = 0;
        qint64 nanoseconds = 0;
        bool operator==(const Stamp&) const = default;
    };
    std::optional<Stamp> stampOf(const QString& name) const; // of the entry itself, links not followed
    bool isOurs(const QString& name) const;
    void record(const QString& name);
    void saveRecord();

    QString m_folder;               // empty: no game demos folder
    std::optional<LinkFailure> m_problem; // why the folder cannot be used
    bool m_exists = false;          // the folder is there, a plain directory
    QHash<QString, Stamp> m_ours;   // the record
};

// The link file names named by the play-list files (*.cfg whose first line holds
// "Reelcaster Play List") of dir. Each file is read in blocks: its first line, and only
// when that holds the header, the rest for the words "demo .reelcaster/<name>".
QSet<QString> LinksNamedByPlayLists(const QString& dir);

} // namespace playlinks
