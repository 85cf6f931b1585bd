#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>

// Cutting a clip out of a demo: a new demo of the same protocol that starts with the game
// state as of the clip's start (configuration strings with every change up to then applied,
// the baselines), a complete first snapshot, and the following snapshots as in the source
// (re-encoded where their delta base was cut away), with the server commands in range.
namespace highlights {

struct CutResult {
    QByteArray demo;
    QString error; // empty when ok
    bool rangeFault = false; // the error is the range's (no snapshot in it), not the demo's
    int snapshots = 0;
    int commands = 0; // server commands kept
    int damagedMessages = 0; // messages of the source that could not be decoded (left out)
    std::int32_t firstServerTime = 0, lastServerTime = 0;
};

// Cuts [fromMs, toMs] (game ms from the demo's first snapshot, as Event::gameMs) out of the
// demo `data` of `protocol` (the ".dm_N" number). Never throws; never reads outside data.
CutResult cutDemo(QByteArrayView data, int protocol, std::int64_t fromMs, std::int64_t toMs);

} // namespace highlights
