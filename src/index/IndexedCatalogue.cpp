#include "index/IndexedCatalogue.h"

#include "catalogue/CatalogueBuilder.h"
#include "platform/FileStamp.h"
#include "platform/NativeNames.h"

#include <QHash>
#include <QSet>

#include <vector>

namespace demoindex {

namespace {

// The last part of a path's bytes ("a/b/c.pk3" gives "c.pk3").
QByteArray lastName(const QByteArray& path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

class IndexedRows final : public KnownRows {
public:
    IndexedRows(CollectionIndex& index, const QString& demosDir, Trust trust)
        : m_index(index), m_root(platform::encodeName(demosDir)), m_trust(trust)
    {
    }

    BuildCounts counts;
    QString failure;

    // After the build: drops the folders below the demos folder the walk did not reach and
    // commits the last group of writes.
    void finish()
    {
        guarded([&] {
            if (m_trust == Trust::Verify && m_rootWalked) {
                for (const QByteArray& dir : m_index.directoriesBelow(m_root)) {
                    if (!m_walked.contains(dir)) {
                        m_index.removeDirectory(dir);
                        ++counts.removed;
                    }
                }
            }
            m_index.flush();
        });
    }

    void enterDirectory(const QString& dir) override
    {
        Directory d;
        d.bytes = platform::encodeName(dir);
        if (d.bytes == m_root)
            m_rootWalked = true;
        m_walked.insert(d.bytes);
        d.nowNs = platform::systemClockNs();
        guarded([&] {
            d.stored = m_index.demosIn(d.bytes);
            d.byName.reserve(qsizetype(d.stored.size()));
            for (std::size_t i = 0; i < d.stored.size(); ++i)
                d.byName.insert(d.stored[i].name, int(i));
            d.seen.assign(d.stored.size(), false);
        });
        m_dirs.push_back(std::move(d));
    }

    void leaveDirectory(const QString&, bool listed) override
    {
        Directory& d = m_dirs.back();
        // A directory that could not be listed (unreadable for now) keeps what it had.
        if (m_trust == Trust::Verify && listed) {
            guarded([&] {
                for (std::size_t i = 0; i < d.stored.size(); ++i) {
                    if (!d.seen[i]) {
                        m_index.removeDemo(d.stored[i].id);
                        ++counts.removed;
                    }
                }
            });
        }
        m_dirs.pop_back();
    }

    Answer diskRow(const platform::DirEntry& entry, const QString& dir, Row& row) override
    {
        if (m_failed)
            return m_trust == Trust::Verify ? Answer::Read : Answer::Later;
        Directory& d = m_dirs.back();
        const QByteArray name(entry.systemName);
        const auto found = d.byName.constFind(name);
        const StoredDemo* stored = found == d.byName.cend() ? nullptr : &d.stored[std::size_t(*found)];
        if (stored)
            d.seen[std::size_t(*found)] = true;
        if (m_trust == Trust::Listing) {
            if (!stored)
                return Answer::Later;
            row = knownRow(entry.name, dir, *stored);
            return Answer::Known;
        }
        m_pending = Pending();
        if (!platform::stampAt(entry.directoryHandle, entry.systemName, m_pending.stamp))
            return Answer::Read; // gone since the listing: the read finds out
        if (stored && stored->stamp == m_pending.stamp && stored->settled) {
            row = knownRow(entry.name, dir, *stored);
            return Answer::Known;
        }
        m_pending.valid = true;
        m_pending.settled = platform::stampIsSettled(m_pending.stamp, d.nowNs);
        if (!m_pending.settled)
            ++counts.unsettled;
        // The same version read again (its stamp had not settled): a full read that found it
        // settled still holds.
        m_pending.keepContent = stored && stored->stamp == m_pending.stamp && stored->contentSettled;
        if (m_pending.keepContent) {
            m_pending.state = stored->state;
            m_pending.durationMs = stored->durationMs;
        }
        return Answer::Read;
    }

    void diskRowRead(const platform::DirEntry& entry, const QString&, QByteArrayView info, DemoEntry& row) override
    {
        ++counts.read;
        if (m_failed || !m_pending.valid)
            return;
        m_pending.valid = false;
        const Directory& d = m_dirs.back();
        guarded([&] {
            row.IndexId = m_index.putDiskDemo(d.bytes, QByteArray(entry.systemName), m_pending.stamp,
                                              m_pending.settled, entry.size, entry.lastWrite.toSecsSinceEpoch(),
                                              info, m_pending.keepContent);
            row.DurationMs = durationOf(m_pending.state, m_pending.durationMs);
        });
    }

    void enterPakFolder(const QString& folder) override
    {
        m_folder = platform::encodeName(folder);
        m_listedPaks.clear();
        m_nowNs = platform::systemClockNs();
    }

    void leavePakFolder(const QString&, bool listed) override
    {
        if (m_trust != Trust::Verify || !listed)
            return;
        guarded([&] {
            for (const QByteArray& name : m_index.paksIn(m_folder)) {
                if (!m_listedPaks.contains(name)) {
                    m_index.removePak(m_folder, name);
                    ++counts.removed;
                }
            }
        });
    }

    Answer pakRows(const QString& pakPath, std::vector<Row>& rows) override
    {
        if (m_failed)
            return m_trust == Trust::Verify ? Answer::Read : Answer::Later;
        const QByteArray pathBytes = platform::encodeName(pakPath);
        const QByteArray name = lastName(pathBytes);
        m_listedPaks.insert(name);
        m_pak = PendingPak();
        Answer answer = Answer::Read;
        guarded([&] {
            const std::optional<StoredPak> stored = m_index.pak(m_folder, name);
            if (m_trust == Trust::Listing) {
                answer = Answer::Later;
                if (stored) {
                    knownPakRows(pakPath, stored->id, rows);
                    answer = Answer::Known;
                }
                return;
            }
            if (!platform::stampOf(pathBytes, m_pak.stamp))
                return; // gone: the walk finds nothing
            if (stored && stored->stamp == m_pak.stamp && stored->settled) {
                knownPakRows(pakPath, stored->id, rows);
                answer = Answer::Known;
                return;
            }
            m_pak.valid = true;
            m_pak.name = name;
            m_pak.settled = platform::stampIsSettled(m_pak.stamp, m_nowNs);
            if (!m_pak.settled)
                ++counts.unsettled;
        });
        return answer;
    }

    void pakRead(const QString&, const std::vector<PakMember>& members, std::vector<DemoEntry>& rows) override
    {
        counts.read += std::int64_t(members.size());
        if (m_failed || !m_pak.valid)
            return;
        m_pak.valid = false;
        guarded([&] {
            std::vector<CollectionIndex::Member> kept;
            kept.reserve(members.size());
            for (const PakMember& m : members)
                kept.push_back({platform::encodeName(m.name), m.size, m.dosTime, m.info});
            std::vector<std::int64_t> ids;
            m_index.putPak(m_folder, m_pak.name, m_pak.stamp, m_pak.settled, kept, &ids);
            for (std::size_t i = 0; i < rows.size() && i < ids.size(); ++i)
                rows[i].IndexId = ids[i];
        });
    }

private:
    struct Directory {
        QByteArray bytes;
        std::vector<StoredDemo> stored;
        QHash<QByteArray, int> byName;
        std::vector<bool> seen;
        std::int64_t nowNs = 0;
    };
    // What diskRow learnt of a file that is read now, for diskRowRead.
    struct Pending {
        bool valid = false;
        Stamp stamp;
        bool settled = false;
        bool keepContent = false;
        ReadState state = ReadState::NotRead;
        std::int64_t durationMs = -1;
    };
    struct PendingPak {
        bool valid = false;
        QByteArray name;
        Stamp stamp;
        bool settled = false;
    };

    static std::int64_t durationOf(ReadState state, std::int64_t durationMs)
    {
        return state == ReadState::Read || state == ReadState::Partial ? durationMs : -1;
    }

    Row knownRow(const QString& fileName, const QString& dir, const StoredDemo& stored)
    {
        ++counts.known;
        Row row;
        row.entry = DiskDemoRow(fileName, dir, stored.rowSize, stored.rowTime, QByteArrayView(stored.info));
        row.entry.IndexId = stored.id;
        row.entry.DurationMs = durationOf(stored.state, stored.durationMs);
        row.size = stored.rowSize;
        return row;
    }

    void knownPakRows(const QString& pakPath, std::int64_t pakId, std::vector<Row>& rows)
    {
        for (const StoredDemo& m : m_index.members(pakId)) {
            ++counts.known;
            PakMember member;
            member.name = platform::decodeName(m.name);
            member.size = m.rowSize;
            member.dosTime = std::uint32_t(m.rowTime);
            member.info = m.info;
            Row row;
            row.entry = PakDemoRow(pakPath, member);
            row.entry.IndexId = m.id;
            row.entry.DurationMs = durationOf(m.state, m.durationMs);
            row.size = m.rowSize;
            rows.push_back(std::move(row));
        }
    }

    // Runs an index step; an index error ends the index's part in this build.
    template <typename Step>
    void guarded(Step step)
    {
        if (m_failed)
            return;
        try {
            step();
        } catch (const sqlite::Error& e) {
            m_failed = true;
            failure = QString::fromUtf8(e.what());
        }
    }

    CollectionIndex& m_index;
    const QByteArray m_root;
    const Trust m_trust;
    bool m_failed = false;
    bool m_rootWalked = false;
    std::vector<Directory> m_dirs;
    QSet<QByteArray> m_walked;
    Pending m_pending;
    QByteArray m_folder;
    QSet<QByteArray> m_listedPaks;
    std::int64_t m_nowNs = 0;
    PendingPak m_pak;
};

} // namespace

bool BuildIndexedCatalogue(Catalogue& list, const QString& demosDir, const QStringList& pakDirs,
                           CollectionIndex& index, Trust trust, BuildCounts* counts, QString* failure)
{
    IndexedRows rows(index, demosDir, trust);
    if (!BuildCatalogue(list, demosDir, pakDirs, &rows))
        return false;
    rows.finish();
    if (counts)
        *counts = rows.counts;
    if (failure)
        *failure = rows.failure;
    return true;
}

} // namespace demoindex
