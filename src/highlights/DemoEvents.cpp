/*
 * Turns the place a demo lives into its list of events. A catalogue row becomes a DemoSource,
 * readDemoBytes fetches the bytes from disk or out of a pak, and eventsOfDemo decodes and searches
 * them; loadEvents chains the last two. A failure travels as text in the error field. toStored and
 * fromStored convert finished results to and from the form kept by the index.
 */
#include "highlights/DemoEvents.h"

#include "catalogue/DemoEntry.h"
#include "catalogue/DemoFormats.h"
#include "catalogue/PakDemos.h"
#include "demo/Demo.h"
#include "index/DemoContent.h"
#include "pak/ZipRead.h"
#include "platform/NativeNames.h"

#include <exception>

namespace highlights {

QString DemoSource::fileName() const
{
    if (!isPakMember()) {
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        // Without a slash lastIndexOf gives -1, so mid(0) returns the whole path; the member
        // branch relies on the same.
        return path.mid(slash + 1);
    }
    const qsizetype cut = member.lastIndexOf(QLatin1Char('\\'));
    return member.mid(cut + 1);
}

DemoSource sourceOfRow(const DemoEntry& row)
{
    const QString fileName = demoformat::DemoFileName(row.Caption);
    if (row.isPakDemo())
        return {row.column(ColLocation), QStringLiteral("demos\\") + fileName};
    return {row.column(ColLocation) + QLatin1Char('/') + fileName, {}};
}

bool readDemoBytes(const DemoSource& source, QByteArray& bytes, QString& error)
{
    bytes.clear();
    if (!source.isPakMember())
        return platform::readRegularFile(source.path, bytes, error);
    PakCursor cursor;
    const int found = FindInPak(source.path, source.member, cursor);
    // Runs on both outcomes. The cursor's fields are still read after this call, so closing must
    // leave them intact.
    ClosePakCursor(cursor);
    if (found != 0) {
        error = QStringLiteral("%1 is not in %2").arg(source.member, platform::displayName(source.path));
        return false;
    }
    const PakMemberSource member{cursor.HeaderOffset, cursor.Size, cursor.CompressedSize, cursor.Method};
    if (!ExtractPakMember(source.path, member, bytes)) {
        error = QStringLiteral("%1 cannot be extracted from %2").arg(source.member, platform::displayName(source.path));
        return false;
    }
    return true;
}

DemoEvents eventsOfDemo(QByteArrayView bytes, int protocol)
{
    DemoEvents out;
    try {
        const demo::Demo decoded = demo::decode(bytes, protocol);
        if (!decoded.tables) {
            out.error = decoded.errors.empty() ? QStringLiteral("this demo format cannot be decoded")
                                               : decoded.errors.front().text;
            return out;
        }
        if (!decoded.gameState) {
            out.error = QStringLiteral("no game state could be decoded");
            return out;
        }
        // Damaged messages are only counted: events from the rest of the demo are still returned,
        // with error left empty.
        out.errors = int(decoded.errors.size());
        if (!decoded.snapshots.empty())
            out.lastMs = std::int64_t(decoded.snapshots.back().serverTime) - decoded.snapshots.front().serverTime;
        out.events = findEvents(decoded);
    } catch (const std::exception& e) { // memory that cannot be had
        // Drops whatever was filled in before the exception, so an error never comes with half a
        // result.
        out = {};
        out.error = QString::fromLocal8Bit(e.what());
    }
    return out;
}

DemoEvents loadEvents(const DemoSource& source)
{
    QByteArray bytes;
    QString error;
    if (!readDemoBytes(source, bytes, error)) {
        DemoEvents out;
        out.error = error;
        return out;
    }
    // The protocol comes from the file name, not from the bytes.
    return eventsOfDemo(bytes, demoformat::ProtocolOfName(source.fileName()));
}

demoindex::StoredEvents toStored(const DemoEvents& events)
{
    demoindex::StoredEvents out;
    out.errors = events.errors;
    out.lastMs = events.lastMs;
    out.events.reserve(events.events.size());
    // The order here must match StoredEvent's fields. The kind is stored as its number, so
    // renumbering EventKind changes what stored events mean. The error text is not carried over.
    for (const Event& e : events.events)
        out.events.push_back({e.gameMs, e.serverTime, int(e.kind), e.who, e.what, e.attacker, e.target, e.meansOfDeath});
    return out;
}

DemoEvents fromStored(const demoindex::StoredEvents& stored)
{
    DemoEvents out;
    out.errors = stored.errors;
    out.lastMs = stored.lastMs;
    out.events.reserve(stored.events.size());
    for (const demoindex::StoredEvent& s : stored.events) {
        // Relies on Obituary being the lowest kind and Score the highest; a kind added outside
        // that span would be dropped here.
        if (s.kind < int(EventKind::Obituary) || s.kind > int(EventKind::Score))
            continue; // a kind this program does not know
        Event e;
        e.gameMs = s.gameMs;
        e.serverTime = s.serverTime;
        e.kind = EventKind(s.kind);
        e.who = s.who;
        e.what = s.what;
        e.attacker = s.attacker;
        e.target = s.target;
        e.meansOfDeath = s.meansOfDeath;
        out.events.push_back(std::move(e));
    }
    return out;
}

bool isFrag(const Event& event)
{
    // Attacker 3 with target 3 is a suicide, and an attacker at or above MaxClients is no player;
    // neither counts.
    return event.kind == EventKind::Obituary && event.attacker != event.target && event.attacker >= 0
        && event.attacker < demo::MaxClients;
}

bool isFragBy(const Event& event, const QByteArray& plainName)
{
    // Only the event's name is stripped here, so plainName must come without colour codes. Players
    // sharing a name are not told apart.
    return isFrag(event) && demoindex::PlainText(event.who).compare(plainName, Qt::CaseInsensitive) == 0;
}

} // namespace highlights
