#include "catalogue/CatalogueBuilder.h"

#include "catalogue/DemoFormats.h"
#include "catalogue/ModernDemo.h"
#include "catalogue/PakDemos.h"
#include "catalogue/Utils.h"
#include "game/GameInterface.h"
#include "platform/BusyCount.h"
#include "platform/DirectoryListing.h"
#include "platform/NativeNames.h"

#include <QFileInfo>
#include <QLocale>
#include <QHash>
#include <QSet>

#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <optional>
#include <type_traits>
#include <string_view>

bool IsDemoFileName(const QString& name)
{
    return demoformat::IsDemoName(name);
}

QString DemoFileCaption(const QString& name)
{
    return demoformat::CaptionOfName(name);
}

std::int64_t DemoRowSeconds(const QString& caption, std::int64_t size)
{
    return demoformat::EstimateSecondsOf(size, demoformat::ProtocolOfName(caption));
}

QByteArray LaterQuickInfo(QByteArrayView head, int protocol)
{
    return modern::QuickInfo(head, protocol).toLatin1();
}

std::int64_t EstimateSeconds(std::int64_t size)
{
    // size x 74 / 100000, half-way cases to the even neighbour.
    const bool negative = size < 0;
    const std::uint64_t product = (negative ? 0 - static_cast<std::uint64_t>(size) : static_cast<std::uint64_t>(size)) * 74u;
    std::uint64_t q = product / 100000u;
    const std::uint64_t r = product % 100000u;
    if (r > 50000u || (r == 50000u && (q & 1u)))
        ++q;
    return negative ? -static_cast<std::int64_t>(q) : static_cast<std::int64_t>(q);
}

DemoEntry MakeDemoRow(const QString& caption, const QString& location, std::int64_t size,
                      const QDateTime& recorded, const QString& info, DemoIcon icon)
{
    return MakeDemoRow(caption, location, size, recorded, QByteArrayView(info.toLatin1()), icon);
}

namespace {

// Catalogue rows repeat the same few texts (maps, versions, limits, sizes, dates) over and
// over; each distinct text is made once and shared by every row that shows it, so a
// build of many demos allocates, and later frees, little more than its rows.
template <typename Key>
class SharedTexts {
public:
    template <typename Make>
    const QString& get(const Key& key, Make make)
    {
        auto it = texts_.constFind(key);
        if (it == texts_.cend()) {
            if (texts_.size() > 200000)
                texts_.clear(); // a safety valve; the texts are only a cache
            it = texts_.insert(owned(key), make());
        }
        return *it;
    }

private:
    // Keys are often views of a demo's bytes (QByteArray::fromRawData); the cache keeps a
    // copy of its own, as the bytes are gone before the next look-up.
    static Key owned(const Key& key)
    {
        if constexpr (std::is_same_v<Key, QByteArray>)
            return QByteArray(key.constData(), key.size());
        else
            return key;
    }

    QHash<Key, QString> texts_;
};

// The server-information keys a row shows, in the order of InfoValues' slots.
enum InfoKey { KeyMapname, KeyVersion, KeyGametype, KeyGamename, KeyHostname, KeyTimelimit, KeyFraglimit,
               KeyCapturelimit, KeyProtocol, KeyMaxclients, KeyMaxRate, KeyMaxPing, KeyMinPing, InfoKeyCount };
constexpr std::array<std::string_view, InfoKeyCount> InfoKeys = {
    "mapname", "version", "g_gametype", "gamename", "sv_hostname", "timelimit", "fraglimit",
    "capturelimit", "protocol", "sv_maxclients", "sv_maxRate", "sv_maxPing", "sv_minPing"};

// GetInfoValue for every key a row shows, in one pass: a key's value follows the first
// occurrence, anywhere in the text, of the key and a backslash, and runs to the next
// backslash (empty when none follows). A key that does not occur has no value.
std::array<std::optional<std::string_view>, InfoKeyCount> infoValues(std::string_view text)
{
    // The keys that can end at a given byte: a backslash is tested only against them.
    static const std::array<std::uint16_t, 256> keysEndingIn = [] {
        std::array<std::uint16_t, 256> table{};
        for (int k = 0; k < InfoKeyCount; ++k)
            table[static_cast<unsigned char>(InfoKeys[static_cast<std::size_t>(k)].back())] |= std::uint16_t(1u << k);
        return table;
    }();
    std::array<std::optional<std::string_view>, InfoKeyCount> values;
    unsigned missing = (1u << InfoKeyCount) - 1;
    for (std::size_t p = text.find('\\', 1); p != std::string_view::npos && missing; p = text.find('\\', p + 1)) {
        for (unsigned candidates = keysEndingIn[static_cast<unsigned char>(text[p - 1])] & missing; candidates;
             candidates &= candidates - 1) {
            const int k = std::countr_zero(candidates);
            const std::string_view key = InfoKeys[static_cast<std::size_t>(k)];
            if (p < key.size() || text.compare(p - key.size(), key.size(), key) != 0)
                continue;
            const std::size_t stop = text.find('\\', p + 1);
            values[static_cast<std::size_t>(k)] =
                stop == std::string_view::npos ? std::string_view() : text.substr(p + 1, stop - p - 1);
            missing &= ~(1u << k);
        }
    }
    return values;
}

// A server value as text, shared: the bytes are looked up without a copy.
const QString& sharedValue(SharedTexts<QByteArray>& cache, std::string_view bytes)
{
    const QByteArray raw = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    return cache.get(raw, [&] { return QString::fromLatin1(raw); });
}

} // namespace

DemoEntry MakeDemoRow(const QString& caption, const QString& location, std::int64_t size,
                      const QDateTime& recorded, QByteArrayView info, DemoIcon icon)
{
    // Per thread: a catalogue may be verified on a worker while the window reads demos.
    thread_local SharedTexts<QByteArray> values, maps, gameTypes, limits;
    thread_local SharedTexts<std::int64_t> lengths, sizes, dates;
    static const QString absent = QStringLiteral("-1");
    static const QString empty;
    static const QLocale locale = QLocale::system();

    const auto found = infoValues(std::string_view(info.data(), static_cast<std::size_t>(info.size())));
    const auto value = [&](InfoKey key) -> const QString& {
        const auto& v = found[key];
        if (!v)
            return absent;
        return v->empty() ? empty : sharedValue(values, *v);
    };
    const auto through = [&](SharedTexts<QByteArray>& cache, InfoKey key, QString (*convert)(const QString&)) -> QString {
        const auto& v = found[key];
        const QByteArray rawKey = v ? QByteArray::fromRawData(v->data(), static_cast<qsizetype>(v->size()))
                                    : QByteArray::fromRawData("\\absent", 7);
        return cache.get(rawKey, [&] { return convert(v ? QString::fromLatin1(rawKey) : absent); });
    };
    const auto limit = [&](InfoKey key) { return through(limits, key, LimitText); };

    DemoEntry e;
    e.Caption = caption;
    e.ImageIndex = icon;
    auto& c = e.Columns;
    c[ColMap] = through(maps, KeyMapname, [](const QString& v) { return locale.toLower(v); });
    const std::int64_t seconds = DemoRowSeconds(caption, size);
    c[ColLength] = lengths.get(seconds, [&] { return SecondsToTime(static_cast<std::uint32_t>(seconds)); });
    c[ColLocation] = location;
    c[ColVersion] = value(KeyVersion);
    c[ColGametype] = through(gameTypes, KeyGametype, GameTypeText);
    c[ColGamename] = value(KeyGamename);
    c[ColHostname] = value(KeyHostname);
    if (recorded.isValid()) {
        const std::int64_t stamp = recorded.toSecsSinceEpoch();
        c[ColRecorded] = dates.get(stamp, [&] { return FormatDemoDate(recorded); });
    }
    c[ColSize] = sizes.get(size / 1024, [&] { return QString::number(size / 1024) + QStringLiteral(" KB"); });
    c[ColTimelimit] = limit(KeyTimelimit);
    c[ColFraglimit] = limit(KeyFraglimit);
    c[ColCapturelimit] = limit(KeyCapturelimit);
    c[ColProtocol] = limit(KeyProtocol);
    c[ColMaxClients] = limit(KeyMaxclients);
    c[ColMaxRate] = limit(KeyMaxRate);
    c[ColMaxPing] = limit(KeyMaxPing);
    c[ColMinPing] = limit(KeyMinPing);
    return e;
}

namespace {

// The quick read of a later format's file: one read of its first LaterQuickReadBytes (the
// game state is the first message, never longer) and the server information decoded from
// them. False when the file is gone. The buffer is kept for the whole run: the walk is
// recursive and runs on one thread.
bool readLaterQuickInfo(platform::DirEntry& entry, int protocol, QByteArray& info)
{
    thread_local std::unique_ptr<char[]> head(new char[LaterQuickReadBytes]);
    const qsizetype got = platform::readFileHead(entry, head.get(), LaterQuickReadBytes);
    if (got < 0)
        return false;
    info = LaterQuickInfo(QByteArrayView(head.get(), got), protocol);
    return true;
}

} // namespace

bool QuickReadDemoFile(platform::DirEntry& entry, int protocol, QuickInfo& quick)
{
    if (protocol) {
        // A later format: its game state, at most LaterQuickReadBytes.
        if (!readLaterQuickInfo(entry, protocol, quick.later))
            return false;
        quick.info = QByteArrayView(quick.later);
        return true;
    }
    // The quick read, kept in bytes: the server information and one backslash.
    char head[QuickReadBytes];
    const qsizetype got = platform::readFileHead(entry, head, QuickReadBytes);
    if (got < 0)
        return false;
    const QByteArrayView found = FindQuickInfo(QByteArrayView(head, got));
    qsizetype infoSize = 0;
    if (!found.isNull()) {
        std::memcpy(quick.dm3, found.data(), static_cast<std::size_t>(found.size()));
        quick.dm3[found.size()] = '\\';
        infoSize = found.size() + 1;
    }
    quick.info = QByteArrayView(quick.dm3, infoSize);
    return true;
}

namespace {

// The walk below one directory; visited holds the canonical paths already walked, so a
// link back up the tree cannot make the walk endless.
std::int64_t scanDirectory(const QString& dir, Catalogue& list, QSet<QString>& visited, KnownRows* known)
{
    const QString canonical = platform::canonicalPath(dir);
    if (canonical.isEmpty() || visited.contains(canonical))
        return 0;
    visited.insert(canonical);
    std::int64_t sum = 0;
    if (known)
        known->enterDirectory(dir);
    // Size and date come from the opened demo itself, not from a second look-up by name.
    const bool listed = platform::listDirectory(dir, [&](const platform::DirEntry& listed) {
        if (known && known->stopped())
            return;
        if (listed.isDirectory) {
            if (listed.name == QLatin1String(game::PlayLinkFolder))
                return; // play links made for the game, not demos of their own
            sum += scanDirectory(dir + QLatin1Char('/') + listed.name, list, visited, known);
            return;
        }
        const int protocol = demoformat::ProtocolOfName(listed.name);
        if (!protocol && !IsDemoFileName(listed.name))
            return;
        if (known) {
            KnownRows::Row row;
            switch (known->diskRow(listed, dir, row)) {
            case KnownRows::Answer::Known:
                sum += DemoRowSeconds(row.entry.Caption, row.size);
                if (row.key)
                    list.append(std::move(row.entry), std::move(*row.key));
                else
                    list.append(std::move(row.entry));
                return;
            case KnownRows::Answer::Later:
                return;
            case KnownRows::Answer::Read:
                break;
            }
        }
        platform::DirEntry entry = listed;
        QuickInfo quick;
        if (!QuickReadDemoFile(entry, protocol, quick))
            return; // gone since the listing
        const QByteArrayView info = quick.info;
        DemoEntry row = MakeDemoRow(DemoFileCaption(entry.name), dir, entry.size, entry.lastWrite, info, IconDiskDemo);
        sum += DemoRowSeconds(entry.name, entry.size);
        if (known)
            known->diskRowRead(entry, dir, info, row);
        list.append(std::move(row));
    });
    if (known)
        known->leaveDirectory(dir, listed);
    return sum;
}

} // namespace

namespace {

void walkBytes(const QByteArray& dir, DemoTreeVisitor& visitor, QSet<QByteArray>& visited)
{
    const QByteArray canonical = platform::canonicalPathBytes(dir);
    if (canonical.isEmpty() || visited.contains(canonical))
        return;
    visited.insert(canonical);
    visitor.enterDirectory(dir);
    const std::string_view playLinks(game::PlayLinkFolder);
    const bool listed = platform::listDirectoryBytes(dir, [&](const platform::RawDirEntry& entry) {
        if (visitor.stopped())
            return;
        if (!entry.isDirectory) {
            visitor.file(entry);
            return;
        }
        if (std::string_view(entry.name, std::size_t(entry.length)) == playLinks)
            return; // play links made for the game, not demos of their own
        QByteArray sub;
        sub.reserve(dir.size() + entry.length + 1);
        sub.append(dir).append('/').append(entry.name, entry.length);
        walkBytes(sub, visitor, visited);
    });
    visitor.leaveDirectory(dir, listed);
}

} // namespace

void WalkDemoTree(const QByteArray& dir, DemoTreeVisitor& visitor)
{
    QSet<QByteArray> visited;
    walkBytes(dir, visitor, visited);
}

std::int64_t ScanDemoDirectory(const QString& dir, Catalogue& list, KnownRows* known)
{
    QSet<QString> visited;
    return scanDirectory(dir, list, visited, known);
}

DemoEntry DiskDemoRow(const QString& fileName, const QString& dir, std::int64_t size, std::int64_t lastWrite,
                      QByteArrayView info)
{
    return MakeDemoRow(DemoFileCaption(fileName), dir, size, platform::dosListingTime(lastWrite), info, IconDiskDemo);
}

DemoEntry PakDemoRow(const QString& pakPath, const KnownRows::PakMember& member)
{
    return MakeDemoRow(PakDemoCaption(member.name), pakPath, member.size, DosStampToDateTime(member.dosTime),
                       QByteArrayView(member.info), IconPakDemo);
}

bool BuildCatalogue(Catalogue& list, const QString& demosDir, const QString& baseDir)
{
    return BuildCatalogue(list, demosDir, QStringList{baseDir});
}

bool BuildCatalogue(Catalogue& list, const QString& demosDir, const QStringList& pakDirs)
{
    return BuildCatalogue(list, demosDir, pakDirs, nullptr);
}

bool BuildCatalogue(Catalogue& list, const QString& demosDir, const QStringList& pakDirs, KnownRows* known)
{
    thread_local bool building = false; // per thread: one build may run on a worker
    if (building)
        return false;
    building = true;
    BusyGuard busy;
    list.beginBuild();
    std::int64_t total = known && known->walksDemosOnItsOwn(demosDir) ? 0 : ScanDemoDirectory(demosDir, list, known);
    for (const QString& pakDir : pakDirs)
        if (!known || !known->stopped())
            AddPakDemos(list, pakDir, total, known);
    if (known)
        list.endBuild([known](const DemoEntry& row) { return known->previousPlace(row); });
    else
        list.endBuild();
    list.CatalogueLength = SecondsToTime(static_cast<std::uint32_t>(total));
    building = false;
    return true;
}

bool BuildCatalogue(const QString& demosDir, const QString& baseDir)
{
    return BuildCatalogue(AllDemosList, demosDir, baseDir);
}

bool BuildCatalogue(const QString& demosDir, const QStringList& pakDirs)
{
    return BuildCatalogue(AllDemosList, demosDir, pakDirs);
}

namespace {

// Whether a name's character stands in its key as an escape: '/' (the escape's own mark),
// '\\' (the key's separator), a control character (a line break would split the node file
// line), and an undecodable byte of a name that is not UTF-8 (platform/NativeNames.h).
bool escapedInKey(char16_t c, char16_t previous)
{
    return c < 0x20 || c == u'/' || c == u'\\' || platform::isEscapedByte(c, previous);
}

} // namespace

QString KeyName(const QString& name)
{
    char16_t previous = 0;
    qsizetype first = -1;
    for (qsizetype i = 0; i < name.size() && first < 0; ++i) {
        const char16_t c = name.at(i).unicode();
        if (escapedInKey(c, previous))
            first = i;
        previous = c;
    }
    if (first < 0)
        return name; // every name that can exist on Windows
    QString key = name.left(first);
    previous = first > 0 ? name.at(first - 1).unicode() : 0;
    for (qsizetype i = first; i < name.size(); ++i) {
        const char16_t c = name.at(i).unicode();
        if (escapedInKey(c, previous)) {
            const unsigned value = c >= 0xDC00 ? c - 0xDC00u : c;
            key += QLatin1Char('/');
            key += QLatin1Char("0123456789ABCDEF"[value >> 4]);
            key += QLatin1Char("0123456789ABCDEF"[value & 15]);
            previous = 0;
        } else {
            key += QChar(c);
            previous = c;
        }
    }
    return key;
}

QString DemoKey(const QString& location, const QString& caption, const QString& demosDir)
{
    if (IsPakFileName(location)) {
        // The pak's name follows the last '/' (a '\\' there is part of a Linux name).
        qsizetype slash = location.lastIndexOf(QLatin1Char('/'));
        if (slash < 0)
            slash = location.lastIndexOf(QLatin1Char('\\'));
        return KeyName(location.mid(slash + 1)) + QLatin1Char('_') + KeyName(caption);
    }
    if (location == demosDir)
        return KeyName(caption);
    QString sub = location;
    const QString front = demosDir + QLatin1Char('/');
    if (sub.startsWith(front))
        sub = sub.mid(front.size());
    // Each directory's name on its own: a '\\' inside a name is not a separator.
    QString key;
    for (const QString& part : sub.split(QLatin1Char('/')))
        key += KeyName(part) + QLatin1Char('\\');
    return key + KeyName(caption);
}

QString KeyOfRow(const DemoEntry& row, const QString& demosDir)
{
    return DemoKey(row.column(ColLocation), row.Caption, demosDir);
}
