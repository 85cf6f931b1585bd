#include "index/FullReads.h"

#include "catalogue/DemoFormats.h"
#include "catalogue/PakDemos.h"
#include "pak/ZipRead.h"
#include "platform/NativeNames.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <memory>
#include <vector>

namespace demoindex {

namespace {

// The files on disk are read and decoded on reader threads (one per core, two at most)
// while the calling thread keeps what each read found: reading and keeping overlap, so
// keeping is never what the reads wait for. Reader k of n takes the disk demos k, k + n,
// k + 2n... of the list; the results are taken from the readers in turn, so they come in
// the order of the list, a few ahead at most. A reader only reads files and decodes bytes
// (no Qt events, no database).
class DiskReader {
public:
    using Result = DiskRead;

    explicit DiskReader(const std::vector<PendingRead>& pending)
    {
        for (const PendingRead& r : pending)
            if (r.pakId == 0)
                m_disk.push_back(&r);
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        const std::size_t count = std::min<std::size_t>({2, cores, std::max<std::size_t>(1, m_disk.size())});
        m_readers.reserve(count);
        for (std::size_t k = 0; k < count; ++k)
            m_readers.push_back(std::make_unique<Reader>());
        for (std::size_t k = 0; k < count; ++k)
            m_readers[k]->thread =
                std::jthread([this, k, count](std::stop_token stop) { run(*m_readers[k], k, count, stop); });
    }
    ~DiskReader()
    {
        for (auto& r : m_readers) {
            {
                // Under the lock: the reader sees the request before it waits, or is woken.
                std::lock_guard lock(r->mutex);
                r->thread.request_stop();
            }
            r->wake.notify_all();
        }
        m_readers.clear(); // joined here, while the list they read is alive
    }

    // The next result, in the order of the disk demos of the list.
    Result next()
    {
        Reader& r = *m_readers[m_next++ % m_readers.size()];
        std::unique_lock lock(r.mutex);
        r.wake.wait(lock, [&] { return !r.results.empty(); });
        Result result = std::move(r.results.front());
        r.results.pop_front();
        r.wake.notify_all();
        return result;
    }

private:
    // Results each reader keeps ready: enough to go on reading while the calling thread puts
    // a batch of chat lines into the search tables (CollectionIndex::ChatBatchDemos, a few
    // tenths of a second); a result holds what a read found, not the file's bytes.
    static constexpr std::size_t Ahead = 256;

    struct Reader {
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<Result> results;
        std::jthread thread;
    };

    void run(Reader& reader, std::size_t first, std::size_t step, std::stop_token stop)
    {
        for (std::size_t i = first; i < m_disk.size(); i += step) {
            const PendingRead& r = *m_disk[i];
            Result result;
            result.ok = ReadDiskDemo(platform::decodeName(r.path), result.content, result.stamp);
            std::unique_lock lock(reader.mutex);
            reader.wake.wait(lock, [&] { return reader.results.size() < Ahead || stop.stop_requested(); });
            if (stop.stop_requested())
                return;
            reader.results.push_back(std::move(result));
            reader.wake.notify_all();
        }
    }

    std::vector<const PendingRead*> m_disk;
    std::vector<std::unique_ptr<Reader>> m_readers;
    std::size_t m_next = 0;
};

// The protocol a demo's file or member name names (0 for a .dm3).
int protocolOf(const QByteArray& name)
{
    const qsizetype slash = std::max(name.lastIndexOf('/'), name.lastIndexOf('\\'));
    return demoformat::ProtocolOfName(platform::decodeName(name.mid(slash + 1)));
}

void tally(FullReadCounts& counts, const DemoContent& content)
{
    switch (content.state) {
    case ReadState::Read: ++counts.read; break;
    case ReadState::Partial: ++counts.partial; break;
    default: ++counts.unreadable; break;
    }
}

} // namespace

bool ReadDiskDemo(const QString& path, DemoContent& content, Stamp& stamp)
{
    content = DemoContent();
    QByteArray bytes;
    QString error;
    if (!platform::readRegularFile(path, bytes, error, nullptr, &stamp)) {
        content.state = ReadState::Unreadable;
        return false;
    }
    content = ReadContent(bytes, protocolOf(platform::encodeName(path)));
    return true;
}

void KeepDiskRead(CollectionIndex& index, const PendingRead& r, const DiskRead& read, FullReadCounts& counts)
{
    Stamp stamp = read.stamp;
    if (read.ok) {
        counts.bytes += stamp.size;
        if (stamp == r.stamp) {
            index.putContent(r.id, read.content, platform::stampIsSettled(stamp, platform::systemClockNs()));
            tally(counts, read.content);
        } else {
            index.markUnsettled(r.id);
            ++counts.changed;
        }
    } else if (platform::stampOf(r.path, stamp) && stamp == r.stamp) {
        // The same file, and not one that can be read (a FIFO, no permission): marked
        // once, not tried again while it stays as it is.
        index.putContent(r.id, read.content, platform::stampIsSettled(stamp, platform::systemClockNs()));
        tally(counts, read.content);
    } else {
        index.markUnsettled(r.id);
        ++counts.changed;
    }
}

bool ReadPakMembers(CollectionIndex& index, const std::vector<PendingRead>& pending, std::size_t begin,
                    std::size_t end, FullReadCounts& counts, const KeptRead& kept)
{
    const PendingRead& r = pending[begin];
    const QString pakPath = platform::decodeName(r.path);
    Stamp stamp;
    std::vector<PakMemberSource> sources;
    const bool same = platform::stampOf(r.path, stamp) && stamp == r.stamp;
    if (same) {
        ForEachDemoMemberSource(pakPath, [&](const PakCursor&, const PakMemberSource& source) {
            sources.push_back(source);
        });
    }
    if (!same || sources.size() <= std::size_t(pending[end - 1].ordinal)) {
        index.markPakUnsettled(r.pakId);
        bool go = true;
        for (std::size_t i = begin; i < end; ++i) {
            ++counts.changed;
            go = (!kept || kept(pending[i], nullptr)) && go;
        }
        return go;
    }
    const bool settled = platform::stampIsSettled(stamp, platform::systemClockNs());
    for (std::size_t i = begin; i < end; ++i) {
        const PendingRead& m = pending[i];
        QByteArray bytes;
        DemoContent content;
        if (ExtractPakMember(pakPath, sources[std::size_t(m.ordinal)], bytes)) {
            counts.bytes += bytes.size();
            content = ReadContent(bytes, protocolOf(m.member));
        } else {
            content.state = ReadState::Unreadable;
        }
        index.putContent(m.id, content, settled);
        tally(counts, content);
        if (kept && !kept(m, &content))
            return false;
    }
    return true;
}

std::size_t PakGroupEnd(const std::vector<PendingRead>& pending, std::size_t begin)
{
    std::size_t end = begin;
    while (end < pending.size() && pending[end].pakId == pending[begin].pakId)
        ++end;
    return end;
}

FullReadCounts ReadPendingDemos(CollectionIndex& index, const QString& demosDir, const QStringList& pakDirs,
                                const FullReadProgress& progress)
{
    std::vector<QByteArray> folders;
    for (const QString& dir : pakDirs)
        if (!dir.isEmpty())
            folders.push_back(platform::encodeName(dir));
    const std::vector<PendingRead> pending =
        index.pendingReads(demosDir.isEmpty() ? QByteArray() : platform::encodeName(demosDir), folders);
    FullReadCounts counts;
    const std::int64_t total = std::int64_t(pending.size());
    std::int64_t done = 0;
    const auto step = [&](std::int64_t n) {
        done += n;
        return !progress || progress(done, total);
    };

    // The kept chat lines go into the search tables a batch at a time (CollectionIndex::
    // indexWaitingChat); a stop leaves the last ones waiting for the next run or search.
    const auto keepChat = [&] {
        if (index.chatWaitingCount() >= CollectionIndex::ChatBatchDemos)
            index.indexWaitingChat();
    };
    std::unique_ptr<DiskReader> reader;
    if (!pending.empty() && pending.front().pakId == 0)
        reader = std::make_unique<DiskReader>(pending);
    bool stopped = false;
    for (std::size_t i = 0; i < pending.size();) {
        const PendingRead& r = pending[i];
        if (r.pakId == 0) {
            ++i;
            KeepDiskRead(index, r, reader->next(), counts);
            keepChat();
            if (!step(1)) {
                stopped = true;
                break;
            }
            continue;
        }

        // Every pending member of one pak, in one walk of its directory, on this thread (pak
        // extraction pumps the program's messages).
        const std::size_t end = PakGroupEnd(pending, i);
        const bool go = ReadPakMembers(index, pending, i, end, counts, [&](const PendingRead&, const DemoContent*) {
            keepChat();
            return step(1);
        });
        i = end;
        if (!go) {
            stopped = true;
            break;
        }
    }
    if (!stopped) {
        // Also what an earlier run stopped halfway left waiting.
        while (index.indexWaitingChat()) {
        }
    }
    index.flush();
    return counts;
}

} // namespace demoindex
