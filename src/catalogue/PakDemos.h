#pragma once
#include "catalogue/Catalogue.h"
#include "game/GameInterface.h"
#include "pak/packdefs.h"

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <functional>

// Demos stored inside the paks: members whose names match "demos\*.dm3" (letter case
// ignored, '*' also matching '\', so demos\sub\x.dm3 counts), or "demos\*.dm_<protocol>" of a
// later format, in the files "*.pk3" of the base directory. Member names use '\' once read. They are never used to build a path.

// The pattern a pak demo's member name matches in the .dm3 format.
inline const QString PakDemoPattern = QString::fromLatin1(game::PakDemoPattern);
// Every member below the folder demos: the walk's pattern, IsPakDemoMemberName picks the demos.
inline const QString PakDemoFolderPattern = QString::fromLatin1(game::PakDemoFolderPattern);

// Whether a member name (with '\' separators) names a pak demo: below the folder demos
// (letter case ignored), and a later format's name ("demos\x.dm_68", "DEMOS\X.DM_71"), or
// matching PakDemoPattern as the pak reader's walk matches it, except a name whose caption
// would read as a later format's name (demoformat::IsDemoName).
bool IsPakDemoMemberName(const QString& memberName);

// Whether a base-directory entry name is a pak: it ends in ".pk3", letter case significant
// (the same test that tells a pak row from a disk row by its Location).
bool IsPakFileName(const QString& name);

// Visits every demo member of the paks in baseDir: paks in the file system's order, members
// in central-directory order. pakPath is baseDir + "/" + the pak's name; the cursor
// describes the member. A pak that cannot be read, or holds no demo, is passed over.
void ForEachPakDemo(const QString& baseDir,
                    const std::function<void(const QString& pakPath, const PakCursor& member)>& visit);
// The two halves of that walk: the paks of baseDir in the file system's order (pakPath is
// baseDir + "/" + the pak's name), and the demo members of one pak in central-directory order.
// ForEachPak is false when baseDir cannot be listed.
bool ForEachPak(const QString& baseDir, const std::function<void(const QString& pakPath)>& visit);
void ForEachDemoMember(const QString& pakPath, const std::function<void(const PakCursor& member)>& visit);

// Where a read of a pak demo member takes its bytes: the first member of the pak with the
// same name (ASCII letter case ignored), as a look-up by name finds it.
struct PakMemberSource {
    std::int32_t headerOffset = 0;
    std::uint32_t size = 0;
    std::uint32_t compressedSize = 0;
    std::uint16_t method = 0;
};
// The demo members of one pak in walk order, each with the source a read of it takes. The
// first member of a name is a demo member met earlier in the same walk, so the sources come
// without a second walk per member.
void ForEachDemoMemberSource(const QString& pakPath,
                             const std::function<void(const PakCursor& member, const PakMemberSource& source)>& visit);
// The whole member at source into bytes; false when the member's declared size is more than
// its compressed size can give (UnzipMaxSize), memory cannot be had or the extraction fails.
bool ExtractPakMember(const QString& pakPath, const PakMemberSource& source, QByteArray& bytes);

// The caption of a pak demo: the member's file name (after its last '\') without its last
// four characters (".dm3"); the whole file name for a later format ("x.dm_68").
QString PakDemoCaption(const QString& memberName);

// An MS-DOS date and time stamp (date in the high 16 bits) as local time; invalid when the
// stamp names no real date.
QDateTime DosStampToDateTime(std::uint32_t stamp);

// The pak pass of a catalogue build: appends a row (icon IconPakDemo, Location the pak's
// path) for every demo member of the paks in baseDir and adds their estimated seconds to
// total. BuildCatalogue calls it after the walk of the demos directory, inside the build
// (list is between beginBuild and endBuild, so rows are simply appended). Each member's
// quick read extracts at most 1000 bytes and pumps pending messages while it does.
// With known rows (CatalogueBuilder.h), each pak is asked for before it is walked.
class KnownRows;
void AddPakDemos(Catalogue& list, const QString& baseDir, std::int64_t& total, KnownRows* known = nullptr);

// Quick read of a pak member: the server information in its first 1000 bytes, followed by
// one backslash; empty when the member is missing, cannot be extracted or holds none.
QString QuickInfoFromDemoPak(const QString& pakPath, const QString& memberName);

// Full read of a pak member (demos\name.dm3 or demos\name.dm_68, letter case ignored) into
// DemoHeader, as GetFromDemo does for a file (a later format decoded by its member name's
// protocol, with DurationMs): FileDate from the member's stamp, FileSize from the bytes
// extracted. A missing member or a failed extraction changes nothing and reports nothing.
// A buffer that cannot be allocated (or a declared size the member's compressed size
// cannot produce, UnzipMaxSize) is reported as
// "DEBUG:  Memory Allocation Error in proc GetFromDemoPak", a failed scan as
// "DEBUG: Demo Parsing Error in proc GetFromDemoPak"; after either BusyCount is 0.
void GetFromDemoPak(const QString& pakPath, const QString& memberName);
