/*
 * Finds the demos stored in the paks of a base directory and reads them straight from the archives
 * into memory. A walk goes from directory to pak to member and hands out a cursor; the reads take
 * the pak's path and a header offset from such a cursor, so they don't need the walk's position.
 * The catalogue pass joins the two, making a row per demo from a quick read of its head, while the
 * full read fills the shared DemoHeader for one chosen member.
 */
#include "catalogue/PakDemos.h"
#include "game/GameInterface.h"

#include "catalogue/CatalogueBuilder.h"
#include "catalogue/DemoFormats.h"
#include "catalogue/Utils.h"
#include "pak/Wildcard.h"
#include "pak/ZipRead.h"
#include "pak/unzip.h"
#include "platform/DirectoryListing.h"

#include <QByteArray>
#include <QHash>
#include <QLocale>

#include <memory>
#include <new>

namespace {

const QString MemoryErrorText = QStringLiteral("DEBUG:  Memory Allocation Error in proc GetFromDemoPak");
const QString ParsingErrorText = QStringLiteral("DEBUG: Demo Parsing Error in proc GetFromDemoPak");

// The quick read of the member whose local header lies at headerOffset: its first 1000
// bytes for a .dm3, its game state (at most LaterQuickReadBytes) for a later format
// (protocol not 0).
QString quickInfoAt(const QString& pakPath, std::int32_t headerOffset, int protocol)
{
    if (protocol) {
        // One buffer per thread, allocated at the first later-format read and reused for the
        // following ones. The QString built from it below holds its own copy, so the next call may
        // overwrite it.
        thread_local std::unique_ptr<std::uint8_t[]> head(new std::uint8_t[LaterQuickReadBytes]);
        // In and out: the buffer's capacity going in, the number of bytes extracted coming back.
        std::uint32_t size = LaterQuickReadBytes;
        if (unzipfiletomemory(pakPath, head.get(), size, headerOffset) != 0)
            return QString();
        return QString::fromLatin1(LaterQuickInfo(QByteArrayView(head.get(), static_cast<qsizetype>(size)), protocol));
    }
    std::uint8_t buffer[QuickReadBytes];
    std::uint32_t size = sizeof buffer;
    if (unzipfiletomemory(pakPath, buffer, size, headerOffset) != 0)
        return QString();
    return QuickInfoFromBytes(QByteArrayView(buffer, static_cast<qsizetype>(size)));
}

// A member name with its ASCII letters lower-cased: names equal under FindInPak's
// comparison give equal texts.
QByteArray asciiFolded(const char* name)
{
    QByteArray folded(name);
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return folded;
}

} // namespace

bool IsPakDemoMemberName(const QString& memberName)
{
    // Lower-cased as the pak reader's pattern walk does it.
    static const QLocale locale = QLocale::system();
    static const QString dm3Pattern = locale.toLower(PakDemoPattern);
    // Without its last character the folder pattern serves as a plain prefix. Being static, these
    // texts keep the system locale of the first call.
    static const QString folder = locale.toLower(PakDemoFolderPattern.chopped(1));
    const QString lower = locale.toLower(memberName);
    if (!lower.startsWith(folder))
        return false;
    if (demoformat::ProtocolOfName(memberName))
        return true;
    // The caption test turns away a name such as "demos\x.dm_68.dm3": it fits the .dm3 pattern,
    // but its caption would be "x.dm_68", which reads as a later format.
    return pak::matchWildcard(lower, dm3Pattern) && !demoformat::ProtocolOfName(PakDemoCaption(memberName));
}

bool IsPakFileName(const QString& name)
{
    return name.endsWith(QLatin1String(game::PakExtension), Qt::CaseSensitive);
}

bool ForEachPak(const QString& baseDir, const std::function<void(const QString& pakPath)>& visit)
{
    if (baseDir.isEmpty())
        return false;
    // Names are collected first and visited once the listing is over, so a slow visitor doesn't
    // run inside it. If the listing fails, names gathered up to then are still visited and the
    // result is false.
    QStringList paks;
    const bool listed = platform::listDirectory(baseDir, [&paks](const platform::DirEntry& entry) {
        if (!entry.isDirectory && IsPakFileName(entry.name))
            paks << entry.name;
    });
    for (const QString& name : paks)
        visit(baseDir + QLatin1Char('/') + name);
    return listed;
}

void ForEachDemoMember(const QString& pakPath, const std::function<void(const PakCursor& member)>& visit)
{
    // The same cursor is advanced from member to member, so a visitor must copy what it wants to
    // keep. Any nonzero code ends the walk.
    PakCursor cursor;
    for (int code = FindFirstInPak(pakPath, PakDemoFolderPattern, cursor); code == 0;
         code = FindNextInPak(PakDemoFolderPattern, cursor))
        if (IsPakDemoMemberName(pakMemberName(cursor)))
            visit(cursor);
    ClosePakCursor(cursor);
}

void ForEachDemoMemberSource(const QString& pakPath,
                             const std::function<void(const PakCursor& member, const PakMemberSource& source)>& visit)
{
    // Keyed by folded name and filled in walk order. If "demos\a.dm3" comes first and
    // "DEMOS\A.DM3" later, the later one is visited with its own cursor but with the first one's
    // source.
    QHash<QByteArray, PakMemberSource> first;
    ForEachDemoMember(pakPath, [&](const PakCursor& member) {
        const QByteArray name = asciiFolded(member.Name);
        auto found = first.constFind(name);
        if (found == first.cend())
            found = first.insert(name, PakMemberSource{member.HeaderOffset, member.Size, member.CompressedSize,
                                                       member.Method});
        visit(member, *found);
    });
}

bool ExtractPakMember(const QString& pakPath, const PakMemberSource& source, QByteArray& bytes)
{
    bytes.clear();
    // Checked before allocating, so a false declared size can't demand a huge buffer. Every
    // failure leaves bytes empty.
    if (source.size > UnzipMaxSize(source.method, source.compressedSize))
        return false;
    try {
        bytes.resize(qsizetype(source.size));
    } catch (const std::bad_alloc&) {
        return false;
    }
    std::uint32_t size = source.size;
    if (unzipfiletomemory(pakPath, reinterpret_cast<std::uint8_t*>(bytes.data()), size, source.headerOffset) != 0) {
        bytes.clear();
        return false;
    }
    // The extraction may give fewer bytes than declared; size now holds the real count.
    bytes.resize(qsizetype(size));
    return true;
}

void ForEachPakDemo(const QString& baseDir,
                    const std::function<void(const QString& pakPath, const PakCursor& member)>& visit)
{
    ForEachPak(baseDir, [&visit](const QString& pakPath) {
        ForEachDemoMember(pakPath, [&](const PakCursor& member) { visit(pakPath, member); });
    });
}

QString PakDemoCaption(const QString& memberName)
{
    // Without a '\' lastIndexOf gives -1, so mid(0) keeps the whole name.
    const QString fileName = memberName.mid(memberName.lastIndexOf(QLatin1Char('\\')) + 1);
    if (demoformat::ProtocolOfName(fileName))
        return fileName; // a later format's caption keeps its extension
    return fileName.size() >= 4 ? fileName.chopped(4) : QString();
}

QDateTime DosStampToDateTime(std::uint32_t stamp)
{
    // Date bits are 7 for years since 1980, 4 for the month and 5 for the day; time bits are 5 for
    // hours, 6 for minutes and 5 for two-second units. 0x2C9E645A gives 2002-04-30 12:34:52.
    const std::uint32_t date = stamp >> 16, time = stamp & 0xFFFFu;
    const QDate d(static_cast<int>(1980 + (date >> 9)), static_cast<int>((date >> 5) & 15), static_cast<int>(date & 31));
    const QTime t(static_cast<int>(time >> 11), static_cast<int>((time >> 5) & 63), static_cast<int>((time & 31) * 2));
    // A zero date fails here (month 0, day 0), and so does a seconds field of 30 or 31, which
    // doubles to 60 or 62.
    if (!d.isValid() || !t.isValid())
        return QDateTime();
    return QDateTime(d, t, Qt::LocalTime);
}

void AddPakDemos(Catalogue& list, const QString& baseDir, std::int64_t& total, KnownRows* known)
{
    if (known)
        known->enterPakFolder(baseDir);
    const bool listed = ForEachPak(baseDir, [&](const QString& pakPath) {
        // Stopping skips the remaining paks, but leavePakFolder is still called at the end.
        if (known && known->stopped())
            return;
        if (known) {
            std::vector<KnownRows::Row> rows;
            const KnownRows::Answer answer = known->pakRows(pakPath, rows);
            // Rows handed back are appended whatever the answer; Read alone makes the pak be
            // walked as well.
            for (KnownRows::Row& row : rows) {
                // The caption must be read before the entry is moved into the list.
                total += DemoRowSeconds(row.entry.Caption, row.size);
                list.append(std::move(row.entry));
            }
            if (answer != KnownRows::Answer::Read)
                return;
        }
        // The quick read takes the first member of the pak with the same name (letter case
        // ignored), as a look-up by name would.
        std::vector<KnownRows::PakMember> members;
        std::vector<DemoEntry> rows;
        ForEachDemoMemberSource(pakPath, [&](const PakCursor& member, const PakMemberSource& source) {
            KnownRows::PakMember read;
            read.name = pakMemberName(member);
            read.size = member.Size;
            read.dosTime = member.Time;
            // The head comes from the first member of that name, while name, size and stamp stay
            // this member's own.
            read.info = quickInfoAt(pakPath, source.headerOffset, demoformat::ProtocolOfName(read.name)).toLatin1();
            DemoEntry row = PakDemoRow(pakPath, read);
            total += DemoRowSeconds(row.Caption, member.Size);
            if (!known) {
                list.append(std::move(row));
                return;
            }
            rows.push_back(std::move(row));
            members.push_back(std::move(read));
        });
        if (!known)
            return;
        // Must come before the loop below moves the rows away. members[i] and rows[i] describe the
        // same demo.
        known->pakRead(pakPath, members, rows);
        for (DemoEntry& row : rows)
            list.append(std::move(row));
    });
    if (known)
        known->leavePakFolder(baseDir, listed);
}

QString QuickInfoFromDemoPak(const QString& pakPath, const QString& memberName)
{
    PakCursor cursor;
    const bool found = FindInPak(pakPath, memberName, cursor) == 0;
    // Closed before the read, which opens the pak by path; the header offset is still taken from
    // the cursor afterwards.
    ClosePakCursor(cursor);
    return found ? quickInfoAt(pakPath, cursor.HeaderOffset, demoformat::ProtocolOfName(memberName)) : QString();
}

void GetFromDemoPak(const QString& pakPath, const QString& memberName)
{
    PakCursor cursor;
    if (FindInPak(pakPath, memberName, cursor) != 0)
        return;
    ClosePakCursor(cursor);
    // A declared size the compressed size cannot produce is never allocated: reported as
    // a buffer that cannot be had.
    if (cursor.Size > UnzipMaxSize(cursor.Method, cursor.CompressedSize)) {
        ReportReadFailure(MemoryErrorText);
        return;
    }
    std::uint32_t size = cursor.Size;
    // An empty member still gets one byte, so a null buffer can only mean that memory ran out.
    std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[size ? size : 1]);
    if (!buffer) {
        ReportReadFailure(MemoryErrorText);
        return;
    }
    if (unzipfiletomemory(pakPath, buffer.get(), size, cursor.HeaderOffset) != 0)
        return;
    const QDateTime stamp = DosStampToDateTime(cursor.Time);
    // DemoHeader is first touched here, after the extraction has succeeded. An invalid stamp
    // clears the previous demo's date, and date and size stay set even if the scan then throws.
    DemoHeader.FileDate = stamp.isValid() ? FormatDemoDate(stamp) : QString();
    DemoHeader.FileSize = FormatDemoSize(size);
    try {
        ScanDemoOfName(QByteArrayView(buffer.get(), static_cast<qsizetype>(size)), memberName, DemoHeader);
    } catch (const std::exception&) {
        ReportReadFailure(ParsingErrorText);
    }
}
