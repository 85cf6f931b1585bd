#include "catalogue/CatalogueBuilder.h"

#include "app/BusyCount.h"
#include "catalogue/PakDemos.h"
#include "catalogue/Utils.h"
#include "platform/DirectoryListing.h"

#include <QFileInfo>
#include <QLocale>
#include <QSet>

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
    const auto value = [&info](const char16_t* keyWithBackslash) { return InfoValueOf(keyWithBackslash, info); };
    const auto limit = [&value](const char16_t* key) { return LimitText(value(key)); };
    DemoEntry e;
    e.Caption = caption;
    e.ImageIndex = icon;
    auto& c = e.Columns;
    c[ColMap] = QLocale::system().toLower(value(u"mapname\\"));
    c[ColLength] = SecondsToTime(static_cast<std::uint32_t>(EstimateSeconds(size)));
    c[ColLocation] = location;
    c[ColVersion] = value(u"version\\");
    c[ColGametype] = GameTypeText(value(u"g_gametype\\"));
    c[ColGamename] = value(u"gamename\\");
    c[ColHostname] = value(u"sv_hostname\\");
    c[ColRecorded] = recorded.isValid() ? FormatDemoDate(recorded) : QString();
    c[ColSize] = QString::number(size / 1024) + QStringLiteral(" KB");
    c[ColTimelimit] = limit(u"timelimit\\");
    c[ColFraglimit] = limit(u"fraglimit\\");
    c[ColCapturelimit] = limit(u"capturelimit\\");
    c[ColProtocol] = limit(u"protocol\\");
    c[ColMaxClients] = limit(u"sv_maxclients\\");
    c[ColMaxRate] = limit(u"sv_maxRate\\");
    c[ColMaxPing] = limit(u"sv_maxPing\\");
    c[ColMinPing] = limit(u"sv_minPing\\");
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
            const QString info = QuickInfoFromDemo(entry.size, path);
            list.append(MakeDemoRow(entry.name.chopped(DemoExtension.size()), dir, entry.size, entry.lastWrite,
                                    info, IconDiskDemo));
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
