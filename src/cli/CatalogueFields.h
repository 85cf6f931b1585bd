#pragma once
#include "catalogue/DemoEntry.h"

#include <QString>
#include <QStringList>
#include <QTextStream>

#include <cstdint>

// The catalogue's fields as reelcaster-cli prints them, shared by the commands that list
// catalogue rows (catalogue, search, duplicates).
namespace cli {

// The names of the catalogue's fields, in column order: the caption, the seventeen texts,
// the icon index, the key and the exact playing time.
QStringList catalogueFieldNames();

// A row's fields in that order; durationMs -1 when the playing time is not known.
QStringList catalogueFields(const DemoEntry& row, const QString& demosDir, std::int64_t durationMs);

// One JSON object of named fields; "Icon" a number, "Duration" a number or null, the others
// strings; extra holds more members as written (", \"Name\": value" each).
void writeJsonRow(QTextStream& out, const QStringList& names, const QStringList& fields, const QString& extra = {});

} // namespace cli
