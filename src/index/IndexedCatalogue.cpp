#include "index/IndexedCatalogue.h"

#include "index/ShownCatalogue.h"
#include "index/ShownRows.h"

#include "catalogue/CatalogueBuilder.h"
#include "catalogue/DemoFormats.h"
#include "catalogue/Utils.h"
#include "platform/FileStamp.h"
#include "platform/NativeNames.h"

#include <QHash>
#include <QSet>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace demoindex {

namespace {

// The exact time a row shows for a demo's full read.
std::int64_t durationOf(ReadState state, std::int64_t durationMs)
{
    return state == ReadState::Read || state == ReadState::Partial ? durationMs : -1;
}

// The row kept beside its folder's rows for a file read in this build.
ShownRow freshShownRow(const DemoEntry& row, const QByteArray& name, const Stamp& stamp, bool settled,
                       std::int64_t size, ReadState state, std::int64_t durationMs, bool contentSettled)
{
    ShownRow fresh;
    fresh.stored.id = row.IndexId;
    fresh.stored.name = name;
    fresh.stored.stamp = stamp;
    fresh.stored.settled = settled;
    fresh.stored.rowSize = size;
    fresh.stored.state = state;
    fresh.stored.durationMs = durationMs;
    fresh.stored.contentSettled = contentSettled;
    fresh.entry = row;
    fresh.key = Catalogue::keyOf(row.Caption);
    return fresh;
}

// The last part of a path's bytes ("a/b/c.pk3" gives "c.pk3").
QByteArray lastName(const QByteArray& path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

// The stamps of a folder's kept demos, one fstatat each relative to the open folder, taken
// by a second thread while the build lists and matches the folder: a stat costs microseconds
// here, and a verification of a large collection is mostly stats. The second thread takes
// the rows from the last one back, the build the rows it meets (kept in the walk's order)
// from the first one on, each row claimed by whoever comes first, so the build never waits
// for a stat it could take itself and both threads stay busy until they meet.
class ParallelStamps {
public:
    // One folder's stats (rows as kept; their names must outlive the job).
    class Job {
    public:
        // names: NUL-terminated, outliving the job.
        Job(int fd, std::vector<const char*> names)
            : m_fd(fd), m_names(std::move(names)), m_state(new std::atomic<std::uint8_t>[m_names.size()]),
              m_stamps(m_names.size()), m_found(m_names.size(), 0)
        {
            for (std::size_t i = 0; i < m_names.size(); ++i)
                m_state[i].store(Free, std::memory_order_relaxed);
        }
        ~Job() { ::close(m_fd); }

        // The stamp of row i (false: not found), taken here unless the other thread took it.
        bool take(std::size_t i, Stamp& stamp)
        {
            std::uint8_t state = Free;
            if (m_state[i].compare_exchange_strong(state, Taking, std::memory_order_acquire))
                statRow(i);
            else
                while (m_state[i].load(std::memory_order_acquire) != Done)
                    std::this_thread::yield(); // the other thread is in this very stat
            stamp = m_stamps[i];
            return m_found[i];
        }

    private:
        friend class ParallelStamps;
        enum : std::uint8_t { Free, Taking, Done };
        void statRow(std::size_t i)
        {
            m_found[i] = platform::stampAt(m_fd, m_names[i], m_stamps[i]);
            m_state[i].store(Done, std::memory_order_release);
        }
        // The second thread's part: from the last row back, until the rows are all claimed
        // or the build has left the folder.
        void fromTheBack()
        {
            for (std::size_t i = m_names.size(); i-- > 0 && !m_left.load(std::memory_order_relaxed);) {
                std::uint8_t state = Free;
                if (m_state[i].compare_exchange_strong(state, Taking, std::memory_order_acquire))
                    statRow(i);
                else
                    break; // the build has come this far: the rest are its
            }
        }

        const int m_fd;
        std::vector<const char*> m_names;
        std::unique_ptr<std::atomic<std::uint8_t>[]> m_state;
        std::vector<Stamp> m_stamps;
        std::vector<char> m_found;
        std::atomic<bool> m_left{false};
    };

    ParallelStamps()
        : m_thread([this](std::stop_token stop) { work(stop); })
    {
    }
    ~ParallelStamps()
    {
        m_thread.request_stop();
        m_wake.notify_all();
    }

    // Starts the stats of a folder's kept rows; nothing for a folder that cannot be opened
    // (its files are stat'ed when met).
    std::shared_ptr<Job> begin(const QByteArray& dir, const std::vector<ShownRow>& rows)
    {
        std::vector<const char*> names(rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i)
            names[i] = rows[i].stored.name.constData();
        return begin(dir, std::move(names));
    }
    // The same for files of these names (NUL-terminated, outliving the job).
    std::shared_ptr<Job> begin(const QByteArray& dir, std::vector<const char*> names)
    {
        const int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return nullptr;
        auto job = std::make_shared<Job>(fd, std::move(names));
        {
            std::lock_guard lock(m_mutex);
            m_jobs.push_back(job);
        }
        m_wake.notify_all();
        return job;
    }

    // The build leaves the folder: the second thread stops its stats there.
    void end(const std::shared_ptr<Job>& job)
    {
        if (!job)
            return;
        job->m_left.store(true, std::memory_order_relaxed);
        std::unique_lock lock(m_mutex);
        std::erase(m_jobs, job);
        m_done.wait(lock, [&] { return m_current != job.get(); });
    }

private:
    void work(std::stop_token stop)
    {
        std::unique_lock lock(m_mutex);
        while (true) {
            m_wake.wait(lock, stop, [&] { return !m_jobs.empty(); });
            if (stop.stop_requested())
                return;
            // The folder entered last is the one the build is in: its rows first.
            std::shared_ptr<Job> job = m_jobs.back();
            m_jobs.pop_back();
            m_current = job.get();
            lock.unlock();
            job->fromTheBack();
            lock.lock();
            m_current = nullptr;
            m_done.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable_any m_wake;
    std::condition_variable m_done;
    std::vector<std::shared_ptr<Job>> m_jobs; // folders entered and not yet taken
    const Job* m_current = nullptr;            // the job the second thread is in
    std::jthread m_thread; // last: started when the rest is ready
};

class IndexedRows final : public KnownRows {
public:
    IndexedRows(CollectionIndex& index, const QString& demosDir, const QByteArray& catalogueKey, Trust trust,
                std::function<bool()> stopRequested)
        : m_index(index), m_root(platform::encodeName(demosDir)), m_trust(trust),
          m_stopRequested(std::move(stopRequested)), m_catalogueKey(catalogueKey)
    {
    }

    BuildCounts counts;
    QString failure;

    // The index failed before the build: it goes on as a plain build.
    void fail(const QString& why)
    {
        m_failed = true;
        failure = why;
    }

    bool stopped() override
    {
        if (!counts.stopped && m_stopRequested && m_stopRequested())
            counts.stopped = true;
        return counts.stopped;
    }

    std::uint32_t previousPlace(const DemoEntry& row) override
    {
        if (row.IndexId <= 0)
            return Catalogue::NoPlace;
        const auto at = std::size_t(row.IndexId);
        if (at < m_places.size())
            return m_places[at];
        return Catalogue::NoPlace;
    }

    // After a verified build: the order of the catalogue, kept for the next build's sort (a
    // listing writes nothing here: its rows are a part of the verified ones, in their order).
    void keepOrder(const Catalogue& list)
    {
        if (m_trust != Trust::Verify || counts.stopped)
            return;
        guarded([&] {
            QByteArray ids;
            ids.reserve(list.size() * 3);
            std::int64_t last = 0;
            for (int i = 0; i < list.size(); ++i) {
                const std::int64_t id = list[i].IndexId;
                if (id <= 0)
                    return; // a row the index does not hold (the index failed): nothing kept
                putZigzag(ids, id - last);
                last = id;
            }
            if (ids != m_order)
                m_index.putShownOrder(m_root, ids);
            // The catalogue itself, for the next listing: when it is whole (every folder
            // and pak folder listed) and differs from the one kept.
            if (!m_partial && (ids != m_order || !m_index.shownCatalogueKept(m_root, m_catalogueKey))) {
                const QByteArray shown = m_shown.encode(list, m_catalogueKey);
                if (!shown.isEmpty())
                    m_index.putShownCatalogue(m_root, m_catalogueKey, shown);
            }
        });
    }

    // After the build: drops the folders below the demos folder the walk did not reach
    // (before the catalogue is kept: a drop marks the kept one changed).
    void dropUnreached()
    {
        guarded([&] {
            if (m_trust == Trust::Verify && m_rootWalked && !counts.stopped) {
                for (const QByteArray& dir : m_index.directoriesBelow(m_root)) {
                    if (!m_walked.contains(dir)) {
                        m_index.removeDirectory(dir);
                        ++counts.removed;
                    }
                }
            }
        });
    }
    // Commits the last group of writes.
    void finish()
    {
        guarded([&] { m_index.flush(); });
    }

    void enterDirectory(const QString& dir) override
    {
        if (!m_changesLoaded) {
            m_changesLoaded = true;
            guarded([&] {
                for (ShownChange& c : m_index.shownChangesBelow(m_root))
                    m_changes[c.dir].push_back(std::move(c));
                m_order = m_index.shownOrder(m_root);
                takePlaces();
            });
        }
        Directory d;
        d.bytes = platform::encodeName(dir);
        if (m_trust == Trust::Verify)
            d.place = m_shown.place(d.bytes, false);
        if (d.bytes == m_root)
            m_rootWalked = true;
        m_walked.insert(d.bytes);
        d.nowNs = platform::systemClockNs();
        guarded([&] {
            // The folder's rows as shown when kept whole (with the rows changed beside
            // them), else made from its demos.
            const std::vector<ShownChange> changes = m_changes.take(d.bytes);
            d.blob = m_index.shownRows(d.bytes, m_presentation);
            std::optional<std::vector<ShownRow>> kept;
            if (!d.blob.isEmpty())
                kept = DecodeShownRows(d.blob, true); // names in place: d.blob lives as long as the rows
            d.hadBlob = !d.blob.isEmpty();
            if (kept && takeChanges(d, std::move(*kept), changes)) {
                d.fromBlob = true;
            } else {
                Directory made;
                made.bytes = std::move(d.bytes);
                made.place = d.place;
                made.nowNs = d.nowNs;
                d = std::move(made);
                d.hadBlob = true; // whatever is kept for the folder is written again
                for (StoredDemo& stored : m_index.demosIn(d.bytes)) {
                    ShownRow row;
                    row.stored = std::move(stored);
                    d.rows.push_back(std::move(row));
                }
                d.origin.assign(d.rows.size(), Origin::Made);
                d.gone.assign(d.rows.size(), 0);
                d.made.assign(d.rows.size(), false);
            }
            d.seen.assign(d.rows.size(), false);
            d.replacedBy.assign(d.rows.size(), -1);
        });
        if (m_trust == Trust::Verify && d.fromBlob)
            m_keptBlobs.push_back(d.blob); // the kept catalogue's names point into it
        if (m_trust == Trust::Verify && !m_failed && d.rows.size() >= 16)
            d.stats = m_stats.begin(d.bytes, d.rows);
        m_dirs.push_back(std::move(d));
    }

    void leaveDirectory(const QString& dir, bool listed) override
    {
        Directory& d = m_dirs.back();
        m_stats.end(d.stats);
        d.stats.reset();
        // A directory that could not be listed (unreadable for now), or whose listing a stop
        // cut short, keeps what it had.
        const bool drop = m_trust == Trust::Verify && listed && !counts.stopped;
        if (!listed)
            m_partial = true;
        guarded([&] {
            std::vector<std::size_t> dropped;
            if (drop) {
                for (std::size_t i = 0; i < d.rows.size(); ++i) {
                    if (!d.seen[i] && !d.gone[i]) {
                        m_index.removeDemo(d.rows[i].stored.id);
                        ++counts.removed;
                        dropped.push_back(i);
                    }
                }
            }
            std::size_t made = 0;
            for (const Origin o : d.origin)
                made += o == Origin::Made;
            if (d.fromBlob && d.fresh.empty() && dropped.empty() && made == 0)
                return; // the kept rows and their changes hold
            if (d.fromBlob && d.changes + d.fresh.size() + dropped.size() + made <= changesKeptBeside(d.base)) {
                // A few rows changed: they are kept beside the folder's rows.
                for (const ShownRow& row : d.fresh)
                    m_index.putShownChange(d.bytes, row.stored.name, EncodeShownRows({row}));
                for (std::size_t i = 0; i < d.rows.size(); ++i)
                    if (d.origin[i] == Origin::Made && d.replacedBy[i] < 0 && !d.gone[i] &&
                        !(drop && !d.seen[i]))
                        m_index.putShownChange(d.bytes, d.rows[i].stored.name, madeRow(d, i, dir));
                for (const std::size_t i : dropped)
                    m_index.putShownChange(d.bytes, d.rows[i].stored.name, QByteArray());
                return;
            }
            // The rows kept anew: in the order of the walk, then those kept though not listed.
            std::optional<std::vector<ShownRow>> again;
            if (d.fromBlob)
                again = DecodeShownRows(d.blob); // the rows given to the catalogue were moved there
            const auto kept = [&](std::size_t i) -> ShownRow {
                if (d.replacedBy[i] >= 0)
                    return std::move(d.fresh[std::size_t(d.replacedBy[i])]);
                switch (d.origin[i]) {
                case Origin::Blob: return std::move((*again)[i]);
                case Origin::Change: return std::move(DecodeShownRows(d.changeRows[i])->front());
                case Origin::Made: break;
                }
                makeRow(d, i, platform::decodeName(d.rows[i].stored.name), dir);
                return std::move(d.rows[i]);
            };
            std::vector<ShownRow> rows;
            rows.reserve(d.rows.size() + d.fresh.size());
            for (const int at : d.order)
                rows.push_back(at >= 0 ? kept(std::size_t(at)) : std::move(d.fresh[std::size_t(-at - 1)]));
            if (!drop)
                for (std::size_t i = 0; i < d.rows.size(); ++i)
                    if (!d.seen[i] && !d.gone[i])
                        rows.push_back(kept(i));
            if (rows.empty()) {
                if (d.hadBlob)
                    m_index.removeDirectory(d.bytes); // no demo left: neither rows nor changes kept
                return;
            }
            m_index.putShownRows(d.bytes, m_presentation, EncodeShownRows(rows));
        });
        m_dirs.pop_back();
    }

    Answer diskRow(const platform::DirEntry& entry, const QString& dir, Row& row) override
    {
        if (m_failed)
            return m_trust == Trust::Verify ? Answer::Read : Answer::Later;
        Directory& d = m_dirs.back();
        const int i = d.find(QByteArrayView(entry.systemName));
        if (i >= 0) {
            d.seen[std::size_t(i)] = true;
            d.order.push_back(i);
        }
        if (m_trust == Trust::Listing) {
            if (i < 0)
                return Answer::Later;
            row = knownRow(d, std::size_t(i), entry.name, dir);
            return Answer::Known;
        }
        m_pending = Pending();
        m_pending.kept = i;
        const bool taken = i >= 0 && d.stats && d.stats->take(std::size_t(i), m_pending.stamp);
        if (!taken && !platform::stampAt(entry.directoryHandle, entry.systemName, m_pending.stamp))
            return Answer::Read; // gone since the listing: the read finds out
        const StoredDemo* stored = i >= 0 ? &d.rows[std::size_t(i)].stored : nullptr;
        if (stored && stored->stamp == m_pending.stamp && stored->settled) {
            row = knownRow(d, std::size_t(i), entry.name, dir);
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
        Directory& d = m_dirs.back();
        guarded([&] {
            row.IndexId = m_index.putDiskDemo(d.bytes, QByteArray(entry.systemName), m_pending.stamp,
                                              m_pending.settled, entry.size, entry.lastWrite.toSecsSinceEpoch(),
                                              info, m_pending.keepContent);
            row.DurationMs = durationOf(m_pending.state, m_pending.durationMs);
            ShownRow fresh = freshShownRow(row, QByteArray(entry.systemName), m_pending.stamp, m_pending.settled,
                                           entry.size, m_pending.state, m_pending.durationMs, m_pending.keepContent);
            m_shown.row(row.IndexId, d.place, fresh.stored.name, entry.size,
                        m_pending.settled ? &m_pending.stamp : nullptr);
            d.fresh.push_back(std::move(fresh));
            const int at = int(d.fresh.size()) - 1;
            if (m_pending.kept >= 0)
                d.replacedBy[std::size_t(m_pending.kept)] = at;
            else
                d.order.push_back(-at - 1);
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
        if (!listed)
            m_partial = true;
        if (m_trust != Trust::Verify || !listed || counts.stopped)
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
        if (m_trust == Trust::Verify)
            m_pakPlace = m_shown.place(pathBytes, true);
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
            for (std::size_t i = 0; i < rows.size() && i < ids.size(); ++i) {
                rows[i].IndexId = ids[i];
                m_shown.row(ids[i], m_pakPlace, QByteArray(), members[i].size);
            }
        });
    }

private:
    // Where a kept row of a folder came from: its kept rows, a row kept beside them, or
    // made in this build from what the index holds of the demo.
    enum class Origin : std::uint8_t { Blob, Change, Made };

    struct Directory {
        QByteArray bytes;
        std::uint32_t place = 0;    // its place in the kept catalogue
        std::int64_t nowNs = 0;
        QByteArray blob;            // the kept rows as read, when they were kept whole
        bool fromBlob = false;
        bool hadBlob = false;       // rows or changes are kept for the folder
        std::size_t base = 0;       // the number of rows kept whole
        std::size_t changes = 0;    // the rows kept beside them
        std::vector<ShownRow> rows; // the folder's kept demos
        std::vector<Origin> origin;
        std::vector<char> gone;     // kept whole, but its demo is gone since
        std::vector<QByteArray> changeRows; // for Origin::Change, the encoded row
        std::vector<bool> made;     // rows[i].entry and key made (Origin::Made: not yet)
        std::vector<bool> seen;     // listed in this walk
        std::vector<int> replacedBy; // the fresh row read in its place, or -1
        std::vector<ShownRow> fresh; // rows read in this walk
        std::vector<int> order;     // the walk: i for rows[i], -j - 1 for fresh[j]
        // Verify: the stamps of the kept demos, taken while the folder is listed (a few rows:
        // none, each file is stat'ed when met).
        std::shared_ptr<ParallelStamps::Job> stats;
        QHash<QByteArray, int> byName;
        std::size_t next = 0; // where the walk is expected in rows (kept in the walk's order)

        int find(QByteArrayView name)
        {
            if (next < rows.size() && !gone[next] && rows[next].stored.name == name)
                return int(next++);
            if (byName.isEmpty())
                for (std::size_t i = 0; i < rows.size(); ++i)
                    if (!gone[i])
                        byName.insert(rows[i].stored.name, int(i));
            const auto found = byName.constFind(name.toByteArray());
            if (found == byName.cend())
                return -1;
            next = std::size_t(*found) + 1;
            return *found;
        }
    };

    // How many changed rows a folder keeps beside its kept rows before they are kept whole
    // again: a few changes write a few rows, many rewrite the folder once.
    static std::size_t changesKeptBeside(std::size_t base) { return std::max<std::size_t>(16, base / 4); }
    // Changed rows looked up one by one; a folder with more is made again whole.
    static constexpr std::size_t LookupsAtMost = 32;

    // The rows of a folder kept whole with the changes kept beside them; false when they
    // cannot be taken (too many demos to look up, the index lost a changed demo's row).
    bool takeChanges(Directory& d, std::vector<ShownRow> kept, const std::vector<ShownChange>& changes)
    {
        d.base = kept.size();
        d.rows = std::move(kept);
        d.made.assign(d.rows.size(), true);
        d.origin.assign(d.rows.size(), Origin::Blob);
        d.gone.assign(d.rows.size(), 0);
        d.changeRows.resize(d.rows.size());
        d.changes = changes.size();
        if (changes.empty())
            return true;
        std::size_t stale = 0;
        for (const ShownChange& c : changes)
            stale += c.stale;
        if (stale > LookupsAtMost)
            return false;
        QHash<QByteArray, int> byName;
        for (std::size_t i = 0; i < d.rows.size(); ++i)
            byName.insert(d.rows[i].stored.name, int(i));
        for (const ShownChange& c : changes) {
            std::optional<ShownRow> row;
            Origin origin = Origin::Change;
            if (!c.stale && !c.row.isEmpty()) {
                std::optional<std::vector<ShownRow>> one = DecodeShownRows(c.row);
                if (!one || one->size() != 1 || one->front().stored.name != c.name)
                    return false;
                row = std::move(one->front());
            } else if (c.stale) {
                if (std::optional<StoredDemo> stored = m_index.diskDemo(d.bytes, c.name)) {
                    row.emplace();
                    row->stored = std::move(*stored);
                    origin = Origin::Made;
                }
            }
            const auto at = byName.constFind(c.name);
            if (!row) { // gone
                if (at != byName.cend())
                    d.gone[std::size_t(*at)] = 1;
                continue;
            }
            std::size_t i;
            if (at != byName.cend()) {
                i = std::size_t(*at);
                d.gone[i] = 0;
                d.rows[i] = std::move(*row);
            } else {
                i = d.rows.size();
                byName.insert(c.name, int(i));
                d.rows.push_back(std::move(*row));
                d.origin.push_back(origin);
                d.gone.push_back(0);
                d.changeRows.emplace_back();
            }
            d.origin[i] = origin;
            if (origin == Origin::Change)
                d.changeRows[i] = c.row;
        }
        d.made.resize(d.rows.size());
        for (std::size_t i = 0; i < d.rows.size(); ++i)
            d.made[i] = d.origin[i] != Origin::Made;
        return true;
    }

    // A row made in this build from what the index holds, encoded to be kept beside its
    // folder's rows.
    QByteArray madeRow(Directory& d, std::size_t i, const QString& dir)
    {
        makeRow(d, i, platform::decodeName(d.rows[i].stored.name), dir);
        return EncodeShownRows({d.rows[i]});
    }

    // What diskRow learnt of a file that is read now, for diskRowRead.
    struct Pending {
        bool valid = false;
        int kept = -1; // the kept row of the file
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


    // The row of a kept demo as it is shown, made from its server information unless it was
    // kept whole.
    void makeRow(Directory& d, std::size_t i, const QString& fileName, const QString& dir)
    {
        if (d.made[i])
            return;
        ShownRow& r = d.rows[i];
        r.entry = DiskDemoRow(fileName, dir, r.stored.rowSize, r.stored.rowTime, QByteArrayView(r.stored.info));
        r.entry.IndexId = r.stored.id;
        r.entry.DurationMs = durationOf(r.stored.state, r.stored.durationMs);
        r.key = Catalogue::keyOf(r.entry.Caption);
        r.stored.info = QByteArray(); // what the row was made of is not kept with it
        d.made[i] = true;
    }

    Row knownRow(Directory& d, std::size_t i, const QString& fileName, const QString& dir)
    {
        ++counts.known;
        Row row;
        ShownRow& r = d.rows[i];
        row.size = r.stored.rowSize;
        if (m_trust == Trust::Verify)
            m_shown.row(r.stored.id, d.place, r.stored.name, r.stored.rowSize,
                        r.stored.settled ? &r.stored.stamp : nullptr);
        if (d.origin[i] != Origin::Made) {
            // Kept whole: given to the catalogue (the folder's rows are decoded again should
            // they have to be kept anew).
            row.entry = std::move(r.entry);
            row.key = std::move(r.key);
        } else {
            makeRow(d, i, fileName, dir);
            row.entry = r.entry;
            row.key = r.key;
        }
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
            if (m_trust == Trust::Verify)
                m_shown.row(m.id, m_pakPlace, QByteArray(), m.rowSize);
            rows.push_back(std::move(row));
        }
    }

    // Index ids in the kept order: each the difference to the one before, zigzag varints.
    static void putZigzag(QByteArray& out, std::int64_t v)
    {
        auto u = (std::uint64_t(v) << 1) ^ std::uint64_t(v >> 63);
        while (u >= 0x80) {
            out.append(char(u | 0x80));
            u >>= 7;
        }
        out.append(char(u));
    }

    // The places of the kept order by index id (ids are the demos table's row ids: dense).
    void takePlaces()
    {
        std::vector<std::int64_t> ids;
        std::int64_t last = 0, most = 0;
        const char* p = m_order.constData();
        const char* const end = p + m_order.size();
        while (p < end) {
            std::uint64_t u = 0;
            int shift = 0;
            while (p < end && shift < 64) {
                const auto byte = static_cast<unsigned char>(*p++);
                u |= std::uint64_t(byte & 0x7F) << shift;
                shift += 7;
                if (!(byte & 0x80))
                    break;
            }
            last += std::int64_t(u >> 1) ^ -std::int64_t(u & 1);
            if (last <= 0)
                return; // not an order this program wrote: no places
            ids.push_back(last);
            most = std::max(most, last);
        }
        // A table as long as the largest id, unless the ids are far sparser than the rows.
        if (ids.empty() || most > std::int64_t(ids.size()) * 8 + 1000000)
            return;
        m_places.assign(std::size_t(most) + 1, Catalogue::NoPlace);
        for (std::size_t i = 0; i < ids.size(); ++i)
            m_places[std::size_t(ids[i])] = std::uint32_t(i);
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
    const std::function<bool()> m_stopRequested;
    const QByteArray m_catalogueKey; // the presentation and pak folders of the kept catalogue
    ShownCatalogueWriter m_shown;    // Verify: where each row comes from
    std::vector<QByteArray> m_keptBlobs;
    bool m_partial = false;          // a folder or pak folder could not be listed
    std::uint32_t m_pakPlace = 0;
    const QByteArray m_presentation = RowPresentation();
    ParallelStamps m_stats;
    bool m_failed = false;
    bool m_rootWalked = false;
    bool m_changesLoaded = false;
    QHash<QByteArray, std::vector<ShownChange>> m_changes; // by folder
    QByteArray m_order;                  // the kept order of the last catalogue
    std::vector<std::uint32_t> m_places; // by index id: its place in that order
    std::vector<Directory> m_dirs;
    QSet<QByteArray> m_walked;
    Pending m_pending;
    QByteArray m_folder;
    QSet<QByteArray> m_listedPaks;
    std::int64_t m_nowNs = 0;
    PendingPak m_pak;
};

} // namespace

namespace {

// What the kept catalogue depends on: its layout, the rows' presentation and the pak folders.
QByteArray catalogueKeyOf(const QStringList& pakDirs)
{
    QByteArray key = RowPresentation() + "|stamps|paks";
    for (const QString& dir : pakDirs)
        key += '|' + platform::encodeName(dir);
    return key;
}

// The walk over the kept catalogue: marks the kept rows whose files the folders list (a
// pak's rows when the pak is listed), the folders walked on the names' bytes (no name
// decoded, no row made). A verification (index given) also stats each listed file against
// its kept stamp and each pak against the index, and stops at the first that differs, a
// demo file or pak the catalogue does not hold, or a pak folder that is not as kept.
class KeptRows final : public KnownRows, private DemoTreeVisitor {
    struct Folder;

public:
    // patched: rows read again since the catalogue was written whole, by kept row (-1: none).
    KeptRows(const ShownCatalogueReader& kept, const std::vector<ShownRow>& patched, const std::vector<int>& patchOf,
             const QByteArray& root, CollectionIndex* verifyWith, std::function<bool()> stopRequested)
        : present(kept.size(), 0), m_kept(kept), m_patched(patched), m_patchOf(patchOf), m_root(root),
          m_index(verifyWith), m_stopRequested(std::move(stopRequested))
    {
        if (m_index)
            m_stats.emplace();
        m_placeOf.reserve(qsizetype(kept.places().size()));
        for (std::uint32_t p = 0; p < kept.places().size(); ++p)
            m_placeOf.insert(kept.places()[p].path, p);
    }
    std::vector<char> present;
    bool changed = false;     // a verification found what the kept catalogue does not hold
    bool stopAsked = false;   // stopRequested said so
    // A verification's files found changed (same name: same place in the order), read again
    // and kept as the folders' build keeps them; their rows patch the kept catalogue.
    std::vector<ShownCatalogueReader::Patch> patches;
    std::vector<std::pair<std::int64_t, QByteArray>> encodedPatches; // the same, as kept beside it
    std::int64_t read = 0, unsettled = 0;

    bool stopped() override { return changed || stopAsked; }
    bool walksDemosOnItsOwn(const QString&) override
    {
        WalkDemoTree(m_root, *this);
        return true;
    }

    // The demos folder is walked on its own (above): these are never called.
    void enterDirectory(const QString&) override {}
    void leaveDirectory(const QString&, bool) override {}
    Answer diskRow(const platform::DirEntry&, const QString&, Row&) override { return Answer::Later; }
    void diskRowRead(const platform::DirEntry&, const QString&, QByteArrayView, DemoEntry&) override {}

    void enterPakFolder(const QString& folder) override
    {
        askStop();
        m_pakFolder = platform::encodeName(folder);
        m_listedPaks.clear();
    }
    void leavePakFolder(const QString&, bool listed) override
    {
        if (!m_index || stopped())
            return;
        if (!listed) {
            changed = true; // a verification keeps what it had: the folders' build says so
            return;
        }
        for (const QByteArray& name : m_index->paksIn(m_pakFolder))
            if (!m_listedPaks.contains(name))
                changed = true; // a kept pak gone: dropped by the folders' build
    }
    Answer pakRows(const QString& pakPath, std::vector<Row>&) override
    {
        askStop();
        if (stopped())
            return Answer::Later;
        const QByteArray path = platform::encodeName(pakPath);
        const auto found = m_placeOf.constFind(QByteArrayView(path));
        const bool kept = found != m_placeOf.cend() && m_kept.places()[*found].pak;
        if (m_index) {
            const QByteArray name = path.mid(path.lastIndexOf('/') + 1);
            m_listedPaks.insert(name);
            Stamp now;
            const std::optional<StoredPak> stored = m_index->pak(m_pakFolder, name);
            if (!kept || !stored || !stored->settled || !platform::stampOf(path, now) || now != stored->stamp) {
                changed = true;
                return Answer::Later;
            }
        }
        if (kept)
            for (const std::uint32_t row : m_kept.places()[*found].rows)
                present[row] = 1;
        return Answer::Later;
    }
    void pakRead(const QString&, const std::vector<PakMember>&, std::vector<DemoEntry>&) override {}

private:
    void askStop()
    {
        if (!stopAsked && m_stopRequested && m_stopRequested())
            stopAsked = true;
    }

    // The walk of the demos folder (DemoTreeVisitor); a verification asks for a stop at each
    // folder and pak.
    void enterDirectory(const QByteArray& dir) override
    {
        askStop();
        Folder f;
        const auto found = m_placeOf.constFind(QByteArrayView(dir));
        f.place = found == m_placeOf.cend() || m_kept.places()[*found].pak ? -1 : int(*found);
        f.bytes = dir;
        f.nowNs = platform::systemClockNs();
        if (m_index && f.place >= 0) {
            const ShownCatalogueReader::Place& place = m_kept.places()[std::size_t(f.place)];
            if (!ShownCatalogueReader::stampsOf(place, f.stamps))
                changed = true;
            else if (!m_patchOf.empty())
                for (std::size_t k = 0; k < place.rows.size(); ++k)
                    if (const int p = m_patchOf[place.rows[k]]; p >= 0)
                        f.stamps[k] = m_patched[std::size_t(p)].stored.settled
                            ? std::optional(m_patched[std::size_t(p)].stored.stamp)
                            : std::nullopt;
            // The stats on two threads, as the folders' build takes them (ParallelStamps).
            if (!changed && place.rows.size() >= 16) {
                qsizetype bytes = 0;
                for (const std::uint32_t row : place.rows)
                    bytes += m_kept.name(row).size() + 1;
                f.names.reserve(bytes);
                for (const std::uint32_t row : place.rows)
                    f.names.append(m_kept.name(row)).append('\0');
                std::vector<const char*> names;
                names.reserve(place.rows.size());
                for (const char* p = f.names.constData(); p < f.names.constData() + f.names.size(); p += std::strlen(p) + 1)
                    names.push_back(p);
                if (names.size() == place.rows.size())
                    f.stats = m_stats->begin(dir, std::move(names));
            }
        }
        m_folders.push_back(std::move(f));
    }
    void leaveDirectory(const QByteArray&, bool) override
    {
        if (m_stats)
            m_stats->end(m_folders.back().stats);
        m_folders.pop_back();
    }
    void file(const platform::RawDirEntry& entry) override
    {
        Folder& f = m_folders.back();
        const QByteArrayView name(entry.name, entry.length);
        const int k = f.place < 0 ? -1 : f.find(m_kept, name);
        if (k < 0) {
            // Not kept: a demo file the catalogue does not hold is new to a verification.
            if (m_index && IsDemoFileName(platform::decodeName(name)))
                changed = true;
            return;
        }
        const std::uint32_t row = m_kept.places()[std::size_t(f.place)].rows[std::size_t(k)];
        if (m_index) {
            // A file whose stamp changed, or was too young to trust, is read again.
            const std::optional<Stamp>& kept = f.stamps[std::size_t(k)];
            Stamp now;
            const bool taken = f.stats && f.stats->take(std::size_t(k), now);
            if ((!taken && !platform::stampAt(entry.directoryHandle, entry.name, now)) ||
                ((!kept || now != *kept) && !readAgain(f, row, entry, now, kept.has_value()))) {
                changed = true;
                return;
            }
        }
        present[row] = 1;
    }

    // A kept file whose stamp changed, read again as the folders' build reads it (its row,
    // the demo kept anew, the row kept beside its folder's rows). False when it cannot be
    // patched in (gone, too many changed, another id): the folders' build takes over.
    bool readAgain(Folder& f, std::uint32_t row, const platform::RawDirEntry& raw, const Stamp& now,
                   bool keptSettled)
    {
        // Past as many as a folder keeps beside its rows, the folders' build writes the
        // folder whole; past a sixteenth of the rows it does better altogether.
        const std::size_t rows = m_kept.places()[std::size_t(f.place)].rows.size();
        if (f.patched >= std::max<std::size_t>(16, rows / 4) || patches.size() >= std::max<std::size_t>(64, m_kept.size() / 16))
            return false;
        ++f.patched;
        platform::DirEntry entry;
        entry.name = platform::decodeName(QByteArrayView(raw.name, raw.length));
        entry.isRegular = raw.isRegular;
        entry.directoryHandle = raw.directoryHandle;
        entry.systemName = raw.name;
        QuickInfo quick;
        if (!QuickReadDemoFile(entry, demoformat::ProtocolOfName(entry.name), quick))
            return false;
        if (f.dir.isNull())
            f.dir = platform::decodeName(f.bytes);
        DemoEntry e = MakeDemoRow(DemoFileCaption(entry.name), f.dir, entry.size, entry.lastWrite, quick.info, IconDiskDemo);
        const bool settled = platform::stampIsSettled(now, f.nowNs);
        const QByteArray name(raw.name, raw.length);
        // The same version read again (its stamp had not settled): a full read that found it
        // settled still holds. (A kept settled stamp is the index's: another one is another
        // version.)
        ReadState state = ReadState::NotRead;
        std::int64_t durationMs = -1;
        bool keepContent = false;
        if (!keptSettled) {
            const std::optional<StoredDemo> stored = m_index->diskDemo(f.bytes, name);
            if (!stored || stored->id != m_kept.id(row))
                return false;
            keepContent = stored->stamp == now && stored->contentSettled;
            if (keepContent) {
                state = stored->state;
                durationMs = stored->durationMs;
            }
        }
        e.IndexId = m_index->putDiskDemo(f.bytes, name, now, settled, entry.size, entry.lastWrite.toSecsSinceEpoch(),
                                         quick.info, keepContent);
        ++read;
        unsettled += !settled;
        if (e.IndexId != m_kept.id(row))
            return false;
        e.DurationMs = durationOf(state, durationMs);
        QByteArray encoded =
            EncodeShownRows({freshShownRow(e, name, now, settled, entry.size, state, durationMs, keepContent)});
        m_index->putShownChange(f.bytes, name, encoded);
        encodedPatches.emplace_back(e.IndexId, std::move(encoded));
        patches.push_back({row, std::move(e), entry.size, settled ? std::optional(now) : std::nullopt});
        return true;
    }

    struct Folder {
        int place = -1;
        QByteArray bytes;      // its path
        QString dir;           // the same as text, once needed
        std::int64_t nowNs = 0; // when it was entered (a stamp's settling is judged by it)
        std::size_t patched = 0; // its files read again
        QByteArray names;        // the rows' names, each followed by a zero byte (for stats)
        std::shared_ptr<ParallelStamps::Job> stats;
        std::size_t next = 0; // where the walk is expected in the place's rows
        QHash<QByteArrayView, std::uint32_t> byName;
        std::vector<std::optional<Stamp>> stamps; // a verification's: the rows' in walk order

        // The place's row (its walk position) of name, or -1.
        int find(const ShownCatalogueReader& kept, QByteArrayView name)
        {
            const std::vector<std::uint32_t>& rows = kept.places()[std::size_t(place)].rows;
            // The rows in the walk's order: the next one is usually this name.
            if (next < rows.size() && kept.name(rows[next]) == name)
                return int(next++);
            if (byName.isEmpty())
                for (std::size_t i = 0; i < rows.size(); ++i)
                    byName.insert(kept.name(rows[i]), std::uint32_t(i));
            const auto found = byName.constFind(name);
            if (found == byName.cend())
                return -1;
            next = *found + 1;
            return int(*found);
        }
    };
    const ShownCatalogueReader& m_kept;
    const std::vector<ShownRow>& m_patched;
    const std::vector<int>& m_patchOf;
    std::optional<ParallelStamps> m_stats; // a verification's second thread
    const QByteArray m_root;
    CollectionIndex* const m_index;
    const std::function<bool()> m_stopRequested;
    QHash<QByteArrayView, std::uint32_t> m_placeOf;
    std::vector<Folder> m_folders;
    QByteArray m_pakFolder;
    QSet<QByteArray> m_listedPaks;
};

// The catalogue kept by the last verification, taken as it is: for a listing, its rows whose
// files are listed; for a verification, its rows when every file and pak is found as it was
// kept (one stat each, as the folders' build takes them) and nothing was added or removed.
// In its order, with the exact times found since. Nothing when it cannot be taken (none
// kept, changed since, too many exact times to take in; for a verification, any change
// since, or a file found changed); false when a build runs. A verification stopped on the way gives the rows found
// so far (and changes nothing).
std::optional<bool> fromKeptCatalogue(Catalogue& list, const QString& demosDir, const QStringList& pakDirs,
                                      CollectionIndex& index, Trust trust, BuildCounts& counts,
                                      const std::function<bool()>& stopRequested)
{
    // More exact times than this found since: the folders' rows are quicker.
    constexpr int MostChanges = 4096;
    // Rows read again kept beside the catalogue at most (each costs a look-up in a listing;
    // fewer in a small catalogue, a sixteenth of it).
    constexpr std::size_t MostPatches = 4096;
    const QByteArray key = catalogueKeyOf(pakDirs);
    const QByteArray root = platform::encodeName(demosDir);
    const auto changes = index.shownCatalogueChanges(MostChanges);
    // A verification takes it only when nothing changed since: one that follows full reads
    // brings the folders' rows up to date and keeps their exact times in a new catalogue.
    if (!changes || (trust == Trust::Verify && !changes->empty()))
        return std::nullopt;
    const QByteArray blob = index.shownCatalogue(root, key);
    ShownCatalogueReader kept;
    if (blob.isEmpty() || !kept.read(blob, key))
        return std::nullopt;
    QHash<std::int64_t, std::int64_t> exact;
    for (const auto& [id, ms] : *changes)
        exact.insert(id, ms);
    // The rows read again since it was written whole, by kept row.
    std::vector<ShownRow> patched;
    std::vector<int> patchOf;
    if (const auto stored = index.shownCataloguePatches(); !stored.empty()) {
        QHash<std::int64_t, int> byId;
        for (const auto& [id, bytes] : stored) {
            std::optional<std::vector<ShownRow>> one = DecodeShownRows(bytes);
            if (!one || one->size() != 1 || one->front().stored.id != id)
                return std::nullopt;
            byId.insert(id, int(patched.size()));
            patched.push_back(std::move(one->front()));
        }
        patchOf.assign(kept.size(), -1);
        for (std::uint32_t row = 0; row < kept.size(); ++row)
            if (const auto found = byId.constFind(kept.id(row)); found != byId.cend())
                patchOf[row] = *found;
    }
    const bool verify = trust == Trust::Verify;
    KeptRows walk(kept, patched, patchOf, root, verify ? &index : nullptr,
                  verify ? stopRequested : std::function<bool()>());
    Catalogue walked;
    if (!BuildCatalogue(walked, demosDir, pakDirs, &walk))
        return false;
    counts.read = walk.read;
    counts.unsettled = walk.unsettled;
    if (verify && !walk.stopAsked) {
        bool whole = !walk.changed;
        for (std::size_t row = 0; row < walk.present.size() && whole; ++row)
            whole = walk.present[row]; // else a kept demo or pak is gone
        if (!whole) {
            index.flush(); // what was read is kept
            return std::nullopt;
        }
    }
    counts.stopped = walk.stopAsked;
    std::vector<ShownCatalogueReader::Patch>& patches = walk.patches;
    std::sort(patches.begin(), patches.end(), [](const auto& a, const auto& b) { return a.row < b.row; });
    if (verify) {
        // The rows read again kept beside the kept catalogue; past a few, it is written whole
        // with them. (A stopped verification keeps none: the next one finds what changed.)
        if (!patches.empty() && !walk.stopAsked) {
            std::size_t beside = patched.size();
            for (const auto& p : patches)
                beside += patchOf.empty() || patchOf[p.row] < 0;
            if (beside <= std::min(MostPatches, std::max<std::size_t>(16, kept.size() / 16))) {
                index.putShownCataloguePatches(walk.encodedPatches);
            } else {
                std::vector<ShownCatalogueReader::Patch> all = patches;
                for (std::uint32_t row = 0; row < patchOf.size(); ++row) {
                    if (patchOf[row] < 0)
                        continue;
                    const ShownRow& r = patched[std::size_t(patchOf[row])];
                    if (!std::any_of(patches.begin(), patches.end(), [&](const auto& p) { return p.row == row; }))
                        all.push_back({row, r.entry, r.stored.rowSize,
                                       r.stored.settled ? std::optional(r.stored.stamp) : std::nullopt});
                }
                std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.row < b.row; });
                index.putShownCatalogue(root, key, kept.patched(all));
            }
        }
        index.flush();
    }
    list.beginBuild();
    std::int64_t total = 0;
    std::size_t patch = 0;
    for (std::uint32_t row = 0; row < kept.size(); ++row) {
        if (!walk.present[row])
            continue;
        std::int64_t seconds = 0;
        DemoEntry entry;
        if (patch < patches.size() && patches[patch].row == row) {
            ShownCatalogueReader::Patch& p = patches[patch++];
            seconds = DemoRowSeconds(p.entry.Caption, p.size);
            entry = std::move(p.entry);
        } else if (!patchOf.empty() && patchOf[row] >= 0) {
            const ShownRow& r = patched[std::size_t(patchOf[row])];
            seconds = DemoRowSeconds(r.entry.Caption, r.stored.rowSize);
            entry = r.entry;
            ++counts.known;
        } else {
            entry = kept.entry(row, seconds);
            ++counts.known;
        }
        if (!exact.isEmpty()) {
            const auto found = exact.constFind(entry.IndexId);
            if (found != exact.cend())
                entry.DurationMs = *found;
        }
        total += seconds;
        list.append(std::move(entry));
    }
    list.endBuildInOrder();
    list.CatalogueLength = SecondsToTime(static_cast<std::uint32_t>(total));
    return true;
}

} // namespace

bool BuildIndexedCatalogue(Catalogue& list, const QString& demosDir, const QStringList& pakDirs,
                           CollectionIndex& index, Trust trust, BuildCounts* counts, QString* failure,
                           std::function<bool()> stopRequested)
{
    BuildCounts listed;
    QString indexFailure;
    {
        try {
            if (const std::optional<bool> built =
                    fromKeptCatalogue(list, demosDir, pakDirs, index, trust, listed, stopRequested)) {
                if (counts)
                    *counts = listed;
                if (failure)
                    failure->clear();
                return *built;
            }
        } catch (const sqlite::Error& e) {
            // The build goes on without the index (not asked again: a locked index would
            // make the build wait for its busy timeout once more).
            indexFailure = QString::fromUtf8(e.what());
        }
    }
    IndexedRows rows(index, demosDir, catalogueKeyOf(pakDirs), trust, std::move(stopRequested));
    if (!indexFailure.isEmpty())
        rows.fail(indexFailure);
    if (!BuildCatalogue(list, demosDir, pakDirs, &rows))
        return false;
    rows.dropUnreached();
    rows.keepOrder(list);
    rows.finish();
    // Files the kept catalogue's check read before it found a change count as read here.
    rows.counts.read += listed.read;
    rows.counts.unsettled += listed.unsettled;
    if (counts)
        *counts = rows.counts;
    if (failure)
        *failure = rows.failure;
    return true;
}

} // namespace demoindex
