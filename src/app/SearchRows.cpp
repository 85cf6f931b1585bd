/*
 * Builds display rows by joining index results to the catalogue through IndexId. Both builders
 * copy the matching DemoEntry and fill Match and MatchTip on the copy, so the catalogue itself is
 * left unchanged. Search results follow the catalogue's order, while duplicates follow their
 * groups. Lookups go through hashes, so the catalogue is walked once per call however many ids are
 * asked for.
 */
#include "app/SearchRows.h"

#include "catalogue/DemoFormats.h"
#include "platform/NativeNames.h"

#include <QDir>
#include <QHash>
#include <QSet>

#include <algorithm>

namespace searchrows {

namespace {
// The catalogue's row of each index id among wanted (one pass over the catalogue).
template <typename Wanted>
QHash<std::int64_t, int> rowsOfIds(const Catalogue& catalogue, const Wanted& wanted)
{
    // Id 0 is passed over as no id. When two rows share an id the first one wins, so an id stands
    // for one row.
    QHash<std::int64_t, int> out;
    out.reserve(wanted.size());
    for (int i = 0; i < catalogue.size(); ++i) {
        const std::int64_t id = catalogue.at(i).IndexId;
        if (id != 0 && wanted.contains(id) && !out.contains(id))
            out.insert(id, i);
    }
    return out;
}
} // namespace

QString rowPlace(const DemoEntry& row)
{
    // A demo inside a pak reads "location : name", which sets the pak apart from a plain folder
    // path.
    const QString location = QDir::toNativeSeparators(platform::displayName(row.column(ColLocation)));
    const QString name = platform::displayName(demoformat::DemoFileName(row.Caption));
    return row.isPakDemo() ? location + QStringLiteral(" : ") + name : location + QLatin1Char('/') + name;
}

std::vector<DemoEntry> resultRows(const Catalogue& catalogue, const std::vector<search::Match>& matches)
{
    // Each demo's matching lines, in the order the search gave them.
    QHash<std::int64_t, std::vector<const search::Match*>> linesOf;
    // The number of matches is an upper bound for the number of demos, so the hash need not grow
    // while it fills. Its vectors hold pointers into matches, which stay valid because matches is
    // not changed here.
    linesOf.reserve(qsizetype(matches.size()));
    for (const search::Match& m : matches)
        linesOf[m.demoId].push_back(&m);
    std::vector<DemoEntry> rows;
    rows.reserve(std::size_t(linesOf.size()));
    for (int i = 0; i < catalogue.size(); ++i) {
        const DemoEntry& row = catalogue.at(i);
        if (row.IndexId == 0)
            continue;
        const auto found = linesOf.constFind(row.IndexId);
        if (found == linesOf.cend() || found->empty())
            continue;
        DemoEntry shown = row;
        const std::vector<const search::Match*>& lines = *found;
        shown.Match = lines.front()->line;
        // With three matching lines the cell shows the first one and "(+2 more)".
        if (lines.size() > 1)
            shown.Match += QStringLiteral(" (+%1 more)").arg(lines.size() - 1);
        QStringList tip;
        // The tip repeats the first line too. 15 lines give 12 and "... and 3 more"; exactly 12
        // give no closing line.
        for (std::size_t l = 0; l < lines.size() && l < std::size_t(TipLines); ++l)
            tip << lines[l]->line;
        if (lines.size() > std::size_t(TipLines))
            tip << QStringLiteral("... and %1 more").arg(lines.size() - std::size_t(TipLines));
        shown.MatchTip = tip.join(QLatin1Char('\n'));
        rows.push_back(std::move(shown));
        // Must stay the last step, since lines refers into the entry erased here.
        linesOf.erase(found); // a demo shows once, also when the catalogue lists it twice
    }
    return rows;
}

std::vector<DemoEntry> duplicateRows(const Catalogue& catalogue, const std::vector<search::DuplicateGroup>& groups)
{
    QSet<std::int64_t> wanted;
    for (const search::DuplicateGroup& g : groups)
        for (std::int64_t id : g.demoIds)
            wanted.insert(id);
    // Row numbers hold only as long as the catalogue does not change, which is the case within
    // this call.
    const QHash<std::int64_t, int> rowOf = rowsOfIds(catalogue, wanted);
    // The groups as they stand in the catalogue, largest first (a stable sort keeps the
    // search's order between groups of one size).
    std::vector<std::vector<int>> present;
    for (const search::DuplicateGroup& g : groups) {
        std::vector<int> members;
        for (std::int64_t id : g.demoIds)
            if (const auto r = rowOf.constFind(id); r != rowOf.cend())
                members.push_back(*r);
        // Ids without a row were dropped above, so a group of three with one demo gone is shown
        // and numbered as two copies, and a group with one left disappears.
        if (members.size() >= 2)
            present.push_back(std::move(members));
    }
    std::stable_sort(present.begin(), present.end(),
                     [](const std::vector<int>& a, const std::vector<int>& b) { return a.size() > b.size(); });
    std::vector<DemoEntry> rows;
    for (const std::vector<int>& members : present) {
        for (std::size_t m = 0; m < members.size(); ++m) {
            DemoEntry shown = catalogue.at(members[m]);
            shown.Match = QStringLiteral("copy %1 of %2").arg(m + 1).arg(members.size());
            QStringList tip{QStringLiteral("Copy %1 of %2; the same content as:").arg(m + 1).arg(members.size())};
            // The heading is already in tip, so the limit lets 12 other copies follow it. In a
            // group of 14, each row names 12 of its 13 fellows.
            for (std::size_t o = 0; o < members.size() && tip.size() <= TipLines; ++o)
                if (o != m)
                    tip << rowPlace(catalogue.at(members[o]));
            shown.MatchTip = tip.join(QLatin1Char('\n'));
            rows.push_back(std::move(shown));
        }
    }
    return rows;
}

} // namespace searchrows
