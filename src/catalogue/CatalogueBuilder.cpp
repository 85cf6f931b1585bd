#include "catalogue/CatalogueBuilder.h"

#include "app/BusyCount.h"
#include "catalogue/PakDemos.h"
#include "catalogue/Utils.h"
#include "platform/DirectoryListing.h"

#include <QFileInfo>
#include <QLocale>
#include <QSet>

#include <cstring>
#include <string_view>

namespace {

const QString DemoExtension = QStringLiteral(".dm3");

bool isDemoFileName(const QString& name)
{
    return name.endsWith(DemoExtension, Qt::CaseSensitive);
}

} // namespace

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

DemoEntry MakeDemoRow(const QString& caption, const QString& location, std::int64_t size,
                      const QDateTime& recorded, QByteArrayView info, DemoIcon icon)
{
    // The lookups of GetInfoValue, as fast byte searches: a build makes thirteen per demo.
    const std::string_view text(info.data(), static_cast<std::size_t>(info.size()));
    const auto value = [&text](std::string_view keyWithBackslash) {
        const std::size_t at = text.find(keyWithBackslash);
        if (at == std::string_view::npos)
            return QStringLiteral("-1");
        const std::size_t start = at + keyWithBackslash.size();
        const std::size_t stop = text.find('\\', start);
        if (stop == std::string_view::npos)
            return QString();
        return QString::fromLatin1(text.data() + start, static_cast<qsizetype>(stop - start));
    };
    const auto limit = [&value](std::string_view key) { return LimitText(value(key)); };
    DemoEntry e;
    e.Caption = caption;
    e.ImageIndex = icon;
    auto& c = e.Columns;
    static const QLocale locale = QLocale::system();
    c[ColMap] = locale.toLower(value("mapname\\"));
    c[ColLength] = SecondsToTime(static_cast<std::uint32_t>(EstimateSeconds(size)));
    c[ColLocation] = location;
    c[ColVersion] = value("version\\");
    c[ColGametype] = GameTypeText(value("g_gametype\\"));
    c[ColGamename] = value("gamename\\");
    c[ColHostname] = value("sv_hostname\\");
    c[ColRecorded] = recorded.isValid() ? FormatDemoDate(recorded) : QString();
    c[ColSize] = QString::number(size / 1024) + QStringLiteral(" KB");
    c[ColTimelimit] = limit("timelimit\\");
    c[ColFraglimit] = limit("fraglimit\\");
    c[ColCapturelimit] = limit("capturelimit\\");
    c[ColProtocol] = limit("protocol\\");
    c[ColMaxClients] = limit("sv_maxclients\\");
    c[ColMaxRate] = limit("sv_maxRate\\");
    c[ColMaxPing] = limit("sv_maxPing\\");
    c[ColMinPing] = limit("sv_minPing\\");
    return e;
}

namespace {

// The walk below one directory; visited holds the canonical paths already walked, so a
// link back up the tree cannot make the walk endless.
std::int64_t scanDirectory(const QString& dir, Catalogue& list, QSet<QString>& visited)
{
    const QString canonical = QFileInfo(dir).canonicalFilePath();
    if (canonical.isEmpty() || visited.contains(canonical))
        return 0;
    visited.insert(canonical);
    std::int64_t sum = 0;
    platform::listDirectory(dir, isDemoFileName, [&](const platform::DirEntry& entry) {
        const QString path = dir + QLatin1Char('/') + entry.name;
        if (entry.isDirectory) {
            sum += scanDirectory(path, list, visited);
        } else if (isDemoFileName(entry.name)) {
            // The quick read, kept in bytes: the server information and one backslash.
            char head[QuickReadBytes];
            const QByteArrayView found = FindQuickInfo(QByteArrayView(head, ReadDemoHead(entry.size, path, head)));
            char info[QuickReadBytes + 1];
            qsizetype infoSize = 0;
            if (!found.isNull()) {
                std::memcpy(info, found.data(), static_cast<std::size_t>(found.size()));
                info[found.size()] = '\\';
                infoSize = found.size() + 1;
            }
            list.append(MakeDemoRow(entry.name.chopped(DemoExtension.size()), dir, entry.size, entry.lastWrite,
                                    QByteArrayView(info, infoSize), IconDiskDemo));
            sum += EstimateSeconds(entry.size);
        }
    });
    return sum;
}

} // namespace

std::int64_t ScanDemoDirectory(const QString& dir, Catalogue& list)
{
    QSet<QString> visited;
    return scanDirectory(dir, list, visited);
}

bool BuildCatalogue(Catalogue& list, const QString& demosDir, const QString& baseDir)
{
    static bool building = false;
    if (building)
        return false;
    building = true;
    BusyGuard busy;
    list.beginBuild();
    std::int64_t total = ScanDemoDirectory(demosDir, list);
    AddPakDemos(list, baseDir, total);
    list.endBuild();
    list.CatalogueLength = SecondsToTime(static_cast<std::uint32_t>(total));
    building = false;
    return true;
}

bool BuildCatalogue(const QString& demosDir, const QString& baseDir)
{
    return BuildCatalogue(AllDemosList, demosDir, baseDir);
}

QString DemoKey(const QString& location, const QString& caption, const QString& demosDir)
{
    if (location.endsWith(QLatin1String(".pk3"))) {
        const qsizetype slash = qMax(location.lastIndexOf(QLatin1Char('/')), location.lastIndexOf(QLatin1Char('\\')));
        return location.mid(slash + 1) + QLatin1Char('_') + caption;
    }
    if (location == demosDir)
        return caption;
    QString sub = location;
    const QString front = demosDir + QLatin1Char('/');
    if (sub.startsWith(front))
        sub = sub.mid(front.size());
    sub.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return sub + QLatin1Char('\\') + caption;
}

QString KeyOfRow(const DemoEntry& row, const QString& demosDir)
{
    return DemoKey(row.column(ColLocation), row.Caption, demosDir);
}
