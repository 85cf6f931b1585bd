#pragma once
#include "highlights/Events.h"
#include "index/EventTables.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <vector>

struct DemoEntry;

// The events of one demo as the window shows them: read from its file or pak member and
// decoded whole, or taken from what the collection index keeps.
namespace highlights {

// Where a demo's bytes are: a file on disk (member empty) or a member of a pak ('\'
// separated, as the pak names it).
struct DemoSource {
    QString path;
    QString member;
    bool isPakMember() const { return !member.isEmpty(); }
    // The demo's file name (a member's name after its last '\').
    QString fileName() const;
};

// The source of a catalogue row: its Location and file name, or its pak and "demos\" member.
DemoSource sourceOfRow(const DemoEntry& row);

// Reads the demo whole (a pak member within what its compressed size can give). False with
// error saying why when it cannot be read.
bool readDemoBytes(const DemoSource& source, QByteArray& bytes, QString& error);

struct DemoEvents {
    std::vector<Event> events;
    int errors = 0;             // messages that could not be decoded (their events are missing)
    std::int64_t lastMs = 0;    // the game time of the demo's last snapshot (0 when none)
    QString error;              // set when no event could be looked for (unreadable, unsupported)
};

// Decodes the demo's bytes (protocol: demoformat::ProtocolOfName of its name) and finds its
// events. Never throws.
DemoEvents eventsOfDemo(QByteArrayView bytes, int protocol);

// The events of a demo read from source and decoded whole.
DemoEvents loadEvents(const DemoSource& source);

// Between the events found and what the collection index keeps.
demoindex::StoredEvents toStored(const DemoEvents& events);
DemoEvents fromStored(const demoindex::StoredEvents& stored);

// Whether an event is a frag: an obituary whose attacker is a player other than its target.
bool isFrag(const Event& event);
// Whether an event is a frag made by the player of that plain name (colour codes left out,
// letter case ignored): an obituary whose attacker is another player than its target.
bool isFragBy(const Event& event, const QByteArray& plainName);

} // namespace highlights
