#pragma once
#include "catalogue/DemoEntry.h"
#include "catalogue/WordOrder.h"
#include "index/CollectionIndex.h"

#include <QByteArray>

#include <optional>
#include <vector>

// A folder's catalogue rows as they are shown, kept whole in the collection index (one
// blob per folder of the demos tree): for each demo its identity, its full read's state and
// time, the row's texts and its caption's sort key. Taking a folder's rows from it costs one
// read of the blob and no row made again (no server information parsed, no date formatted,
// no sort key computed). The blob is a copy of what the demos table holds for the folder:
// any change of a demo of the folder drops it (a trigger), and the next build makes it anew.
namespace demoindex {

struct ShownRow {
    StoredDemo stored;       // identity, state and time (info and rowTime are not kept)
    DemoEntry entry;         // the row as shown (IndexId and DurationMs set)
    WordOrder::SortKey key;  // the caption's place in the catalogue
};

// What the shown texts depend on besides the demo: the locale (lower case of maps, date and
// time formats), the time zone and the version of these rows' making. Rows kept under
// another presentation are made again.
QByteArray RowPresentation();

QByteArray EncodeShownRows(const std::vector<ShownRow>& rows);
// Nothing when the bytes are not a whole, well-formed blob of shown rows. namesInPlace: the
// rows' names point into bytes (no copy; each followed by a zero byte), which must then
// outlive them and stay unchanged.
std::optional<std::vector<ShownRow>> DecodeShownRows(QByteArrayView bytes, bool namesInPlace = false);

} // namespace demoindex
