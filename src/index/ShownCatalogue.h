#pragma once
#include "catalogue/Catalogue.h"
#include "platform/FileStamp.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// The whole catalogue as last verified, kept in the collection index in its order (one blob
// for the demos folder): per row its place (a folder of the demos tree or a pak, by path
// bytes), its file name (disk rows), index id, estimated seconds, exact time, icon, caption
// and column texts (references into the blob's table of shared texts), all varints. A listing from the index takes the
// rows whose files the folders still list (a pak's rows when the pak is listed), in this
// order: a part of a sorted catalogue is sorted, so nothing is sorted and no sort key is
// made. Each place also keeps its rows in the walk's order, so the walk finds each listed
// name in turn without a look-up, and beside them (skipped by a listing) the identity
// stamps its disk rows were verified with, so a verification that finds every file as it
// was takes the same rows.
namespace demoindex {

class ShownCatalogueWriter {
public:
    // A place of rows: a folder of the demos tree or a pak (its path's bytes).
    std::uint32_t place(const QByteArray& path, bool pak);
    // Where the row of index id comes from (name empty for a pak's member) and the size its
    // length estimate is of, in walk order; stamp: the settled identity its file was found
    // with (none for a pak's member or a stamp too young to trust).
    void row(std::int64_t id, std::uint32_t place, const QByteArray& name, std::int64_t size,
             const platform::FileStamp* stamp = nullptr);
    // The encoded catalogue, rows in list's order; empty when a row of list was not told
    // (it cannot be kept). pakDirs: the pak folders the catalogue was built with.
    QByteArray encode(const Catalogue& list, const QByteArray& pakDirs) const;

private:
    struct Origin {
        std::uint32_t place = 0;
        std::uint32_t walk = 0; // its place in the walk
        QByteArray name;
        std::int64_t size = 0;
        bool told = false;
        bool stamped = false;
        platform::FileStamp stamp;
    };
    struct Place {
        QByteArray path;
        bool pak = false;
    };
    std::vector<Place> m_places;
    std::vector<Origin> m_byId; // ids are the demos table's row ids: dense
    std::uint32_t m_walked = 0;
};

// A kept catalogue read back. All views point into the blob, which must outlive the reader.
class ShownCatalogueReader {
public:
    // False when the bytes are not a whole, well-formed kept catalogue for these pak folders.
    bool read(const QByteArray& blob, const QByteArray& pakDirs);

    struct Place {
        QByteArrayView path;
        bool pak = false;
        std::vector<std::uint32_t> rows; // in walk order
        QByteArrayView stamps;           // the rows' stamps (stampsOf)
    };
    const std::vector<Place>& places() const { return m_places; }
    std::size_t size() const { return m_rows.size(); }
    QByteArrayView name(std::uint32_t row) const { return m_rows[row].name; }
    std::int64_t id(std::uint32_t row) const { return m_rows[row].id; }
    // The row as shown (IndexId and DurationMs set) and its estimated seconds (the
    // catalogue's total adds them).
    DemoEntry entry(std::uint32_t row, std::int64_t& seconds) const;
    // The stamps of a place's rows in walk order (nullopt: none kept); false when they do
    // not decode.
    static bool stampsOf(const Place& place, std::vector<std::optional<platform::FileStamp>>& stamps);

    // A disk row read again by a verification (its file changed): same name, same index id,
    // so the same place in the order (the caption, made of the name, is unchanged).
    struct Patch {
        std::uint32_t row = 0;
        DemoEntry entry;        // the row as made now (IndexId, DurationMs set)
        std::int64_t size = 0;  // the size its length estimate is of
        std::optional<platform::FileStamp> stamp; // settled: kept; else none
    };
    // The kept catalogue with these rows replaced (rows in ascending order); the rest of
    // its bytes copied as they are.
    QByteArray patched(const std::vector<Patch>& patches) const;

private:
    struct Row {
        const char* begin = nullptr; // its encoded bytes (to the next row's)
        QByteArrayView name;
        std::int64_t id = 0;
        const char* rest = nullptr; // seconds, time, icon and texts
    };
    // Where the parts of the blob begin (patched copies the rest as it is).
    const char* m_start = nullptr;
    const char* m_textCount = nullptr;  // the count of shared texts
    const char* m_placeCount = nullptr; // the count of places
    const char* m_rowCount = nullptr;   // the count of rows
    std::vector<const char*> m_placeAt; // each place's bytes
    std::vector<const char*> m_stampsAt; // each place's stamps (their length before them)
    std::vector<QString> m_texts;
    std::vector<Place> m_places;
    std::vector<Row> m_rows;
    const char* m_end = nullptr;
};

} // namespace demoindex
