#pragma once
#include <QByteArray>

#include <cstdint>
#include <vector>

// What the collection index keeps of a demo's events (the moments the complete decode finds:
// frags, chat, flags, power-ups, match start and end, scores), so the events of a demo are
// decoded once. Written on first demand (the properties dialog's Events tab) and dropped
// with the demo's rows, or when the demo's file changes. DESIGN.md ("Events in the window")
// gives the schema.
namespace demoindex {

// One event as kept; kind is highlights::EventKind's number (the layer above gives it its
// meaning).
struct StoredEvent {
    std::int64_t gameMs = 0;
    std::int32_t serverTime = 0;
    int kind = 0;
    QByteArray who;
    QByteArray what;
    int attacker = -1;
    int target = -1;
    int meansOfDeath = -1;
};

// The events of one demo, how many of its messages could not be decoded, and the game time
// of its last snapshot.
struct StoredEvents {
    std::vector<StoredEvent> events;
    int errors = 0;
    std::int64_t lastMs = 0;
};

// The schema step that adds the event tables to an index of the version before it.
extern const char* const EventSchemaStep;

} // namespace demoindex
