#pragma once
#include "catalogue/DemoEntry.h"
#include "catalogue/WordOrder.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

// The catalogue: every demo row in ascending caption order by the locale's word order
// (catalogue/WordOrder.h); rows with equal captions keep the order in which they were
// added. Built by appending rows and sorting once (beginBuild / append / endBuild);
// between builds rows are removed or given a new caption, which moves them by binary
// search. Rows are read by index. Order and prefix search take a caption as it is shown
// (platform::displayName: the bytes of a name that is not UTF-8 as characters).
class Catalogue {
public:
    // Total estimated length of all rows as hh:mm:ss: set by each build, lowered by the
    // removal of a row (DeleteCatalogueRow).
    QString CatalogueLength;

    int size() const { return static_cast<int>(m_rows.size()); }
    bool isEmpty() const { return m_rows.empty(); }
    const DemoEntry& at(int index) const { return m_rows[static_cast<std::size_t>(index)]->entry; }
    const DemoEntry& operator[](int index) const { return at(index); }

    // Removes every row (CatalogueLength stays as it is).
    void clear();

    // A build: clear, append rows in any order, then endBuild sorts them once.
    void beginBuild();
    void append(DemoEntry entry);
    // The same with the caption's key (keyOf) made before, e.g. kept with the row.
    void append(DemoEntry entry, WordOrder::SortKey key);
    void endBuild();
    // The same where a row's place in a catalogue built before is known (placeOf gives it, or
    // NoPlace): rows that come again are put in their known order, which is checked against
    // their keys (ties by the order of appending), and only the other rows are sorted and
    // merged in, so a build of unchanged rows sorts nothing. The result is endBuild()'s.
    static constexpr std::uint32_t NoPlace = 0xFFFFFFFF;
    void endBuild(const std::function<std::uint32_t(const DemoEntry&)>& placeOf);
    // The same where the rows were appended in catalogue order (with append(entry): the rows
    // of a catalogue built before, in its order, some left out): nothing is sorted and no
    // key is made until an insertion or a rename looks for a place.
    void endBuildInOrder();

    // The key by which a caption stands in the catalogue.
    static WordOrder::SortKey keyOf(const QString& caption);

    // Adds one row at its place; returns its index.
    int insert(DemoEntry entry);

    // Removes the row at index (CatalogueLength is the caller's to keep in step).
    void removeAt(int index);

    // Gives the row at index a new caption; the row moves to its place by the new caption.
    // Returns its new index.
    int rename(int index, const QString& caption);

    // The exact playing times the collection index found, by index id: the rows of those
    // demos take theirs (DurationMs) in place.
    void setDurations(const QHash<std::int64_t, std::int64_t>& durationMsById);

    // The first row whose caption and Location both equal these exactly, or -1.
    int indexOf(const QString& caption, const QString& location) const;

    // The first row, in catalogue order, whose caption begins with prefix (letter case
    // ignored); an empty prefix gives the first row; -1 when none.
    int findPrefix(const QString& prefix) const;

    // The row's node-file key (KeyOfRow, catalogue/CatalogueBuilder.h) case-folded, made at
    // the first call and kept with the row, so showing a virtual folder of a large
    // catalogue makes no key again.
    const QString& foldedKeyOf(int index, const QString& demosDir) const;

    // The rows, in catalogue order, whose folded node-file key is one of foldedKeys (a
    // virtual folder's rows). Only a row whose location's part of the key begins one of
    // foldedKeys makes its whole key (then kept), so a folder of a few demos is found in a
    // large catalogue without a key made for every row.
    std::vector<int> rowsWithFoldedKeys(const QSet<QString>& foldedKeys, const QString& demosDir) const;

private:
    struct Row {
        mutable WordOrder::SortKey key; // keyOf(entry.Caption) once keyed
        DemoEntry entry;
        mutable QString foldedKey = {}; // foldedKeyOf, for m_keysDir
        mutable bool keyed = true;
    };
    // The row's key, made at the first use when the build left it out.
    static const WordOrder::SortKey& keyOfRow(const Row& row);
    std::size_t upperBound(const WordOrder::SortKey& key) const;
    // Forgets the kept node-file keys when they were made for another demos folder.
    void keysFor(const QString& demosDir) const;
    // A location's part of a folded node-file key (its folder or pak, empty for the demos
    // folder itself), kept per location.
    const QString& foldedFrontOf(const QString& location) const;

    // Each row on its own: a sort, an insertion or a removal moves pointers, not rows.
    std::vector<std::unique_ptr<Row>> m_rows;
    // The rows of the build before, freed on a thread of their own while the next build runs
    // (a large catalogue takes a good part of a build from the collection index to free).
    std::jthread m_release;
    bool m_building = false;
    // The demos folder the kept keys were made for, and each location's part of a key.
    mutable QString m_keysDir;
    mutable QHash<QString, QString> m_keyFronts;
};

// The program's catalogue, alive for the whole run.
extern Catalogue AllDemosList;
