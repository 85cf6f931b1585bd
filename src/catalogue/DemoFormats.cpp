/*
 * Translates between demo file names and row captions, and answers the questions that depend on a
 * demo's format: its estimated length, its protocol and which engine plays it. The naming and
 * per-row functions rest on ProtocolOfName: where it gives 0 they take the .dm3 way and work with
 * the fixed extension or the Protocol column. IsDemoName has to accept a name before CaptionOfName
 * cuts it; DemoFileName turns the caption back into the name.
 */
#include "catalogue/DemoFormats.h"

#include "catalogue/CatalogueBuilder.h"
#include "game/GameInterface.h"

#include <cstring>

namespace demoformat {

int ProtocolOfName(QStringView fileName)
{
    const QLatin1StringView prefix(game::LaterDemoExtension);
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || !fileName.mid(dot).startsWith(prefix, Qt::CaseInsensitive))
        return 0;
    const QStringView digits = fileName.mid(dot + prefix.size());
    // Three digits at most keep number far from overflow; "x.dm_" and "x.dm_0068" both end here
    // with 0.
    if (digits.isEmpty() || digits.size() > 3)
        return 0;
    int number = 0;
    for (QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
        number = number * 10 + (c.unicode() - '0');
    }
    for (int known : game::LaterDemoProtocols)
        if (known == number)
            return number;
    return 0;
}

QString DemoFileName(const QString& caption)
{
    return ProtocolOfName(caption) ? caption : caption + QLatin1String(game::DemoExtension);
}

bool IsDemoName(QStringView fileName)
{
    if (ProtocolOfName(fileName))
        return true;
    const QLatin1StringView dm3(game::DemoExtension);
    return fileName.endsWith(dm3, Qt::CaseSensitive) && !ProtocolOfName(fileName.chopped(dm3.size()));
}

QString CaptionOfName(const QString& fileName)
{
    if (ProtocolOfName(fileName))
        return fileName;
    // Cuts by length without looking at the ending, so a name that IsDemoName refuses would lose
    // characters that are no extension.
    return fileName.chopped(qsizetype(std::strlen(game::DemoExtension)));
}

QString RenamedCaption(const QString& caption, const QString& typed)
{
    if (typed.isEmpty())
        return QString();
    const int protocol = ProtocolOfName(caption);
    if (!protocol)
        return ProtocolOfName(typed) ? QString() : typed;
    if (ProtocolOfName(typed) == protocol)
        return typed;
    // The extension is copied from the caption, so its letter case survives: "a.DM_68" renamed to
    // "best" gives "best.DM_68".
    return typed + caption.mid(caption.lastIndexOf(QLatin1Char('.')));
}

std::int64_t LaterDemoBytesPerSecond(int protocol)
{
    // Total bytes over total exact playing time of real recordings (DESIGN.md, Demo
    // catalogue): one 1.27 duel for 48; five recordings for 68 (66 and 67 are the same
    // engine's earlier numbers); OpenArena's ten pak demos for 70 and 71.
    switch (protocol) {
    case 48:
        return 1456;
    case 66:
    case 67:
    case 68:
        return 2100;
    case 70:
    case 71:
        return 5300;
    default:
        return 0;
    }
}

std::int64_t EstimateSecondsOf(std::int64_t size, int protocol)
{
    if (!protocol)
        return EstimateSeconds(size);
    const std::int64_t rate = LaterDemoBytesPerSecond(protocol);
    if (rate <= 0 || size <= 0)
        return 0;
    std::int64_t q = size / rate;
    // Twice the remainder is compared with the rate, which avoids fractions. At 2100 bytes per
    // second, 5250 bytes are exactly 2.5 and stay at the even 2, while 7350 bytes are 3.5 and go
    // up to 4.
    const std::int64_t r2 = 2 * (size % rate);
    if (r2 > rate || (r2 == rate && (q & 1)))
        ++q;
    return q;
}

game::protocols::Plays PlayableBy(game::protocols::Engine engine, const DemoEntry& row)
{
    if (const int later = ProtocolOfName(row.Caption))
        return game::protocols::plays(engine, later, false);
    return game::protocols::plays(engine, row.column(ColProtocol).toInt(), true);
}

QString ProtocolText(const DemoEntry& row)
{
    if (const int later = ProtocolOfName(row.Caption))
        return QString::number(later);
    const int dm3 = row.column(ColProtocol).toInt();
    return dm3 > 0 ? QStringLiteral(".dm3, protocol %1").arg(dm3) : QStringLiteral(".dm3");
}

} // namespace demoformat
