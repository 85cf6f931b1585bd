#pragma once
#include "catalogue/DemoEntry.h"
#include "playlist/PlayLinks.h"
#include "playlist/ScriptOptions.h"

#include <QString>
#include <stdexcept>
#include <vector>

// The game script that plays a Play List: a speed ladder bound to the keypad, the list's
// name line, the timedemo switch and one line per entry chaining the demos through the
// game's nextdemo variable. The same file, under another name, is a saved play list.

// The text by which the script names a demo to the game's demo command. A function of the
// row, the game's demos folder (HomeGameDir + "/demos") and, for a pak demo, the pak's
// member names: loading matches rows by it.
// A pak demo (Location ends in ".pk3", letter case significant) is named by its member's
// path below the pak's demos folder (playlinks::PakDemoFolders, the pak is read), which is
// its caption when the member lies in demos itself or the pak cannot be read; a disk demo
// by its path below gameDemosDir without ".dm3", '/'-separated. A later format's
// caption is its whole file name ("final.dm_68"), so such a demo is named with its
// extension, which the game needs to pick the format. When that text is
// not plain, or the demo lies outside gameDemosDir, the demo is named by its play link
// (playlist/PlayLinks.h), which WritePlayList makes.
QString DemoPlayPath(const DemoEntry& entry, const QString& gameDemosDir);
// The same, reading each pak once for all rows asked with the same folders.
QString DemoPlayPath(const DemoEntry& entry, const QString& gameDemosDir, playlinks::PakDemoFolders& pakFolders);

// A caption or file name made safe for a console line of the script: '"' becomes '\'',
// ';' becomes ',', CR, LF and every other control character a blank, and a '/' followed by
// '/' or '*' gets a blank after it ("//" -> "/ /", "/*" -> "/ *"), so the text can neither
// end a command, open or close a quote, nor start a comment that would swallow the rest
// of the line.
QString ScriptSafeText(const QString& text);

// The short (8.3) form of a path: none on this system, always empty.
QString ShortPathOf(const QString& path);

// Raised when the script cannot be written; what() is the system's file-creation error text,
// or the writer's refusal (refused: something else than a regular file stands at the path).
struct PlayListWriteError : std::runtime_error {
    explicit PlayListWriteError(const std::string& what, bool refused = false)
        : std::runtime_error(what), refused(refused)
    {
    }
    bool refused;
};

// An entry the script leaves out: its demo needs a play link that cannot be had.
struct LeftOutEntry {
    std::size_t entry; // its index in the list
    playlinks::LinkFailure why;
};

// What WritePlayList did: written is false when no entry could be played (the file was then
// left as it was); leftOut names the entries missing from the script, in list order.
struct PlayListWritten {
    bool written = false;
    std::vector<LeftOutEntry> leftOut;
};

// Writes the script for playList (at least one entry) to path, replacing the file, and makes
// the play links its entries need (below the game's demos folder), in three steps: every
// entry resolved once (its play path, its link), the links made, the script rendered as
// text from the entries that can be played and written. An entry whose link cannot be had
// is left out and reported, never named in vain. Throws PlayListWriteError when the file
// cannot be written.
PlayListWritten WritePlayList(const QString& path, const std::vector<DemoEntry>& playList,
                              const ScriptOptions& options, const QString& gameDemosDir);
