#pragma once
#include "index/FullReads.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

// The full reads of the demos the index waits for (ReadPendingDemos' work), done while a
// window stays responsive: reader threads (lowered priority) read and decode the disk demos;
// the thread that owns the index keeps their results whenever it asks (keep), in pieces of
// bounded time, and reads the pak members itself (pak extraction pumps the program's
// messages), one pak per call once the disk demos are done. What was kept stays kept: a
// stop halfway loses nothing, and the next run reads only what is still waiting.
namespace demoindex {

class BackgroundReads {
public:
    // A demo whose full read was kept: its index id and exact playing time (-1: not known).
    struct Kept {
        std::int64_t id = 0;
        std::int64_t durationMs = -1;
    };

    // Takes the list of waiting demos from index (below demosDir and in the paks of pakDirs)
    // and starts `threads` readers (at least one) on its disk demos.
    BackgroundReads(CollectionIndex& index, const QString& demosDir, const QStringList& pakDirs, int threads);
    // Stops the readers (each ends after the file it reads) and joins them; results not
    // kept yet are dropped (finish keeps them).
    ~BackgroundReads();
    BackgroundReads(const BackgroundReads&) = delete;
    BackgroundReads& operator=(const BackgroundReads&) = delete;

    // Keeps what the readers found, for about budgetMs at most (at least one result); once
    // every disk demo is kept and the readers are done, reads and keeps the waiting members
    // of one pak; puts a batch of the kept chat lines into the search tables when one has
    // gathered, and once every read is kept, what still waits (a batch a call, also lines a
    // run stopped halfway left). Returns what it kept. May raise sqlite::Error (the index
    // failed).
    std::vector<Kept> keep(int budgetMs);
    // Stops the readers after the file each reads, keeps what they found and commits.
    std::vector<Kept> finish();

    // Demos waiting when the reads started, and how many of them are taken care of.
    std::int64_t total() const { return std::int64_t(m_pending.size()); }
    std::int64_t done() const { return m_done; }
    // Every read kept and every kept chat line searched, or stopped.
    bool finished() const { return (m_done >= total() && !m_chatWaiting) || m_stopped; }
    // Whether results of the readers wait to be kept.
    bool resultsWaiting();
    const FullReadCounts& counts() const { return m_counts; }

private:
    void run(std::stop_token stop);
    void stopReaders();
    std::vector<Kept> keepReady(int budgetMs);

    CollectionIndex& m_index;
    std::vector<PendingRead> m_pending;
    std::size_t m_diskCount = 0;   // the disk demos come first in m_pending
    std::size_t m_nextPak = 0;     // the next pak member to read on the owner's thread
    std::int64_t m_done = 0;
    bool m_stopped = false;
    bool m_chatWaiting = false; // chat lines may wait for the search tables
    FullReadCounts m_counts;

    // Shared with the readers.
    struct Result {
        std::size_t at = 0; // place in m_pending
        DiskRead read;
    };
    std::atomic<std::size_t> m_next{0}; // the next disk demo a reader takes
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Result> m_results;
    std::vector<std::jthread> m_readers; // last: started when the rest is ready
};

} // namespace demoindex
