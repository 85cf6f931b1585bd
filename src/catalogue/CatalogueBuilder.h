#pragma once
#include "catalogue/Catalogue.h"
#include "catalogue/DemoEntry.h"
#include "catalogue/Utils.h"

#include "platform/DirectoryListing.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

// Building the catalogue of all demos: the ".dm3" files in the demos directory and below
// it, then the demos in the paks of the base directory (AddPakDemos, catalogue/PakDemos.h).
// Paths use '/'; a row's Location is the directory as walked.

// Whether a file name is a demo's: it ends in ".dm3", letter case significant (x.DM3 is not),
// or in a later format's ".dm_<protocol>" (demoformat::IsDemoName).
bool IsDemoFileName(const QString& name);
// A demo file's caption: its name without ".dm3", the whole name for a later format.
QString DemoFileCaption(const QString& name);

// The most a quick read of a later format reads: its first message, the game state, is at
// most the engine's largest message (16384 bytes) after its 8 bytes of sequence and length.
inline constexpr qsizetype LaterQuickReadBytes = 16384 + 8;

// The quick read of a later format's first bytes: the server information of its game state
// followed by one backslash, as Latin-1 bytes; empty when none can be decoded.
QByteArray LaterQuickInfo(QByteArrayView head, int protocol);

// The estimated seconds of a row: EstimateSeconds for a .dm3, the rate of its format for a
// later one (the caption's extension names it, demoformat::EstimateSecondsOf).
std::int64_t DemoRowSeconds(const QString& caption, std::int64_t size);

// Estimated playing time of a .dm3 of size bytes: size x 0.00074 seconds, rounded to the
// nearest whole number, half-way to even (computed exactly in integers). The later formats
// have rates of their own beside it: demoformat::EstimateSecondsOf and
// demoformat::LaterDemoBytesPerSecond (1456 B/s for .dm_48, 2100 for .dm_66 to .dm_68,
// 5300 for .dm_70 and .dm_71).
std::int64_t EstimateSeconds(std::int64_t size);

// One catalogue row from a demo's name, directory (or pak), size, time and quick-read
// server information. Used for disk demos and pak demos alike. Its length is
// DemoRowSeconds of the caption and size.
DemoEntry MakeDemoRow(const QString& caption, const QString& location, std::int64_t size,
                      const QDateTime& recorded, const QString& info, DemoIcon icon);
// The same with the DemoInfo as its Latin-1 bytes.
DemoEntry MakeDemoRow(const QString& caption, const QString& location, std::int64_t size,
                      const QDateTime& recorded, QByteArrayView info, DemoIcon icon);

// Rows read before and kept (the collection index, src/index): a build asks for each demo
// file and each pak before reading it, and tells what it read. The walk itself (which
// folders, which files, in which order) stays the build's, so a build with known rows gives
// the rows a build without them gives.
class KnownRows {
public:
    virtual ~KnownRows() = default;

    // What to do with a demo file or a pak: its rows are known (given), it is read as
    // without known rows (and what was read is told), or it gets no row in this build.
    enum class Answer { Known, Read, Later };
    // A known row with the size it was made from (for the total of estimated times).
    struct Row {
        DemoEntry entry;
        std::int64_t size = 0;
        // The caption's key in the catalogue (Catalogue::keyOf) when kept with the row.
        std::optional<WordOrder::SortKey> key;
    };

    // Each directory of the walk, before its entries and after them (nested as the walk);
    // listed is false when the directory could not be listed.
    virtual void enterDirectory(const QString& dir) = 0;
    virtual void leaveDirectory(const QString& dir, bool listed) = 0;
    // The listed demo file entry of dir (while it is being visited); Known fills row.
    virtual Answer diskRow(const platform::DirEntry& entry, const QString& dir, Row& row) = 0;
    // After Read: the file's size and date as the read took them (in entry), the server
    // information the row was made from, and the row (before it joins the catalogue: its
    // IndexId and DurationMs may be set).
    virtual void diskRowRead(const platform::DirEntry& entry, const QString& dir, QByteArrayView info,
                             DemoEntry& row) = 0;

    // Each pak folder, before its paks and after them (listed as for a directory).
    virtual void enterPakFolder(const QString& folder) = 0;
    virtual void leavePakFolder(const QString& folder, bool listed) = 0;
    // A pak of the folder (pakPath is folder/name); Known appends its rows in walk order.
    virtual Answer pakRows(const QString& pakPath, std::vector<Row>& rows) = 0;
    // After Read: the pak's demo members in walk order and the rows made of them (before they
    // join the catalogue).
    struct PakMember {
        QString name;           // the member's name, '\' separated
        std::int64_t size = 0;  // its size as the row shows it
        std::uint32_t dosTime = 0; // its DOS date and time stamp
        QByteArray info;        // the quick read's server information (Latin-1 bytes)
    };
    virtual void pakRead(const QString& pakPath, const std::vector<PakMember>& members,
                         std::vector<DemoEntry>& rows) = 0;

    // After the walk: a row's place in the catalogue built before, when known
    // (Catalogue::NoPlace when not), so the rows that come again need no sort.
    virtual std::uint32_t previousPlace(const DemoEntry& row)
    {
        (void)row;
        return Catalogue::NoPlace;
    }

    // Asked before every entry of the walk: true ends the build early (no further entry,
    // folder or pak is visited; the folders being walked are still left). The rows
    // appended so far stay, in catalogue order.
    virtual bool stopped() { return false; }

    // Whether the known rows walk the demos folder on their own (BuildCatalogue then lists
    // no folder of it and goes on with the paks): a listing that only needs names walks
    // them as bytes (WalkDemoTree).
    virtual bool walksDemosOnItsOwn(const QString& demosDir)
    {
        (void)demosDir;
        return false;
    }
};

// The walk of ScanDemoDirectory on the names' bytes: the same folders in the same order,
// the same guard against links back up the tree, PlayLinkFolder left out; no name is
// decoded and no row made. For a caller that only needs to know which files are listed.
class DemoTreeVisitor {
public:
    virtual ~DemoTreeVisitor() = default;
    // Asked before every entry: true ends the walk (the folders being walked are still left).
    virtual bool stopped() { return false; }
    virtual void enterDirectory(const QByteArray& dir) = 0;
    virtual void leaveDirectory(const QByteArray& dir, bool listed) = 0;
    // A listed entry of the directory entered last that is not a directory, whatever its
    // name (the visitor judges it: IsDemoFileName is ScanDemoDirectory's rule).
    virtual void file(const platform::RawDirEntry& entry) = 0;
};
// dir: the demos folder's path bytes (platform::encodeName).
void WalkDemoTree(const QByteArray& dir, DemoTreeVisitor& visitor);

// Walks dir and every directory below it in file-system order and appends a row for each
// demo file (IsDemoFileName). Returns the sum of the rows'
// estimated seconds. With known rows, each file is asked for first.
std::int64_t ScanDemoDirectory(const QString& dir, Catalogue& list, KnownRows* known = nullptr);

// The quick read of a listed demo file (entry as listDirectory gives it, while it is
// visited; protocol: ProtocolOfName of its name, 0 for a .dm3): its size and date into
// entry, its server information into quick.info (pointing into quick). False when the file
// is gone since the listing.
struct QuickInfo {
    char dm3[QuickReadBytes + 1];
    QByteArray later;
    QByteArrayView info;
};
bool QuickReadDemoFile(platform::DirEntry& entry, int protocol, QuickInfo& quick);

// The catalogue row of a demo file from the values its quick read gave: its name, its
// directory, its size, its last write (seconds since the epoch, in the two-second steps of
// the listing) and its server information.
DemoEntry DiskDemoRow(const QString& fileName, const QString& dir, std::int64_t size, std::int64_t lastWrite,
                      QByteArrayView info);
// The catalogue row of a pak's demo member from the values its quick read gave.
DemoEntry PakDemoRow(const QString& pakPath, const KnownRows::PakMember& member);

// Refills list with the demos below demosDir and in the paks of baseDir, sorted once at the
// end, and sets list.CatalogueLength. Raises BusyCount while it runs (on the user-interface
// thread; a build on a worker leaves it alone). A build requested
// while one runs (through events dispatched by the pak pass) does nothing and returns false.
bool BuildCatalogue(Catalogue& list, const QString& demosDir, const QString& baseDir);

// The same for the program's catalogue, AllDemosList.
bool BuildCatalogue(const QString& demosDir, const QString& baseDir);

// The same with the paks of several folders (an installation's pak folders in the engine's
// search order): the pak pass runs over each folder in turn.
bool BuildCatalogue(Catalogue& list, const QString& demosDir, const QStringList& pakDirs);
bool BuildCatalogue(const QString& demosDir, const QStringList& pakDirs);
// The same taking rows from known (KnownRows above) where it has them.
bool BuildCatalogue(Catalogue& list, const QString& demosDir, const QStringList& pakDirs, KnownRows* known);

// The key naming a demo in node files: for a pak row (Location ends in ".pk3") the pak's
// file name, "_" and the caption; for a disk row the directory below demosDir with '\'
// separators, '\' and the caption, or the caption alone directly in demosDir. Each name in
// a key is its KeyName.
// A name as it stands in a key. Every name that can exist on Windows stands as it is; a
// name that cannot writes '/' and two upper-case hex digits for each of its characters
// that would make the key ambiguous or break its node file line: '\' ("ctf\final.dm3" as
// one file name gives "ctf/5Cfinal", the file final.dm3 in ctf gives "ctf\final"), a
// control character (a line break gives "/0A"), '/' itself, and each undecodable byte of a
// name that is not UTF-8 ("caf\xe9" gives "caf/E9"). No name holds '/', so the form is
// unique and reads back unambiguously.
QString KeyName(const QString& name);
QString DemoKey(const QString& location, const QString& caption, const QString& demosDir);
QString KeyOfRow(const DemoEntry& row, const QString& demosDir);
