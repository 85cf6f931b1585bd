#include "index/BackgroundReads.h"

#include "platform/NativeNames.h"
#include "platform/ThreadPriority.h"

#include <algorithm>
#include <chrono>

namespace demoindex {

namespace {
// Results waiting to be kept at most: the readers wait beyond it (a busy owner thread never
// makes them fill memory).
constexpr std::size_t MaxWaiting = 64;

// Kept demos whose chat lines are put into the search tables in one call (a call of about
// 100 chat-heavy demos takes a few tens of milliseconds).
constexpr int ChatBatchDemos = 100;

std::vector<QByteArray> encodedFolders(const QStringList& dirs)
{
    std::vector<QByteArray> out;
    for (const QString& dir : dirs)
        if (!dir.isEmpty())
            out.push_back(platform::encodeName(dir));
    return out;
}
} // namespace

BackgroundReads::BackgroundReads(CollectionIndex& index, const QString& demosDir, const QStringList& pakDirs,
                                 int threads)
    : m_index(index),
      m_pending(index.pendingReads(demosDir.isEmpty() ? QByteArray() : platform::encodeName(demosDir),
                                   encodedFolders(pakDirs)))
{
    while (m_diskCount < m_pending.size() && m_pending[m_diskCount].pakId == 0)
        ++m_diskCount;
    m_nextPak = m_diskCount;
    m_chatWaiting = !m_pending.empty() || m_index.chatWaiting();
    const int readers = m_diskCount == 0 ? 0 : std::clamp(threads, 1, int(std::min<std::size_t>(m_diskCount, 64)));
    for (int i = 0; i < readers; ++i)
        m_readers.emplace_back([this](std::stop_token stop) { run(stop); });
}

BackgroundReads::~BackgroundReads() { stopReaders(); }

void BackgroundReads::stopReaders()
{
    {
        // Under the lock: a reader sees the request before it waits, or is woken.
        std::lock_guard lock(m_mutex);
        for (std::jthread& t : m_readers)
            t.request_stop();
    }
    m_wake.notify_all();
    m_readers.clear(); // joins
}

void BackgroundReads::run(std::stop_token stop)
{
    platform::lowerThisThreadPriority();
    while (!stop.stop_requested()) {
        const std::size_t at = m_next.fetch_add(1);
        if (at >= m_diskCount)
            return;
        Result result;
        result.at = at;
        result.read.ok = ReadDiskDemo(platform::decodeName(m_pending[at].path), result.read.content, result.read.stamp);
        std::unique_lock lock(m_mutex);
        m_wake.wait(lock, [&] { return m_results.size() < MaxWaiting || stop.stop_requested(); });
        if (stop.stop_requested())
            return;
        m_results.push_back(std::move(result));
    }
}

std::vector<BackgroundReads::Kept> BackgroundReads::keepReady(int budgetMs)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(budgetMs);
    std::vector<Kept> kept;
    for (;;) {
        Result result;
        {
            std::lock_guard lock(m_mutex);
            if (m_results.empty())
                break;
            result = std::move(m_results.front());
            m_results.pop_front();
        }
        m_wake.notify_all();
        const PendingRead& r = m_pending[result.at];
        const std::int64_t changedBefore = m_counts.changed;
        KeepDiskRead(m_index, r, result.read, m_counts);
        ++m_done;
        kept.push_back({r.id, m_counts.changed == changedBefore ? result.read.content.durationMs : -1});
        if (Clock::now() >= until)
            break;
    }
    return kept;
}

std::vector<BackgroundReads::Kept> BackgroundReads::keep(int budgetMs)
{
    std::vector<Kept> kept = keepReady(budgetMs);
    if (!m_stopped && m_done >= std::int64_t(m_diskCount) && m_nextPak < m_pending.size()) {
        // Every disk demo is kept: the members of the next pak, here.
        const std::size_t begin = m_nextPak;
        const std::size_t end = PakGroupEnd(m_pending, begin);
        m_nextPak = end;
        ReadPakMembers(m_index, m_pending, begin, end, m_counts,
                       [&](const PendingRead& r, const DemoContent* content) {
                           ++m_done;
                           kept.push_back({r.id, content ? content->durationMs : -1});
                           return !m_stopped;
                       });
    }
    if (m_stopped)
        return kept;
    // The kept chat lines into the search tables: a batch once one has gathered, and once
    // every read is kept, what still waits, a batch a call.
    if (m_done >= total())
        m_chatWaiting = m_index.indexWaitingChat(ChatBatchDemos);
    else if (m_index.chatWaitingCount() >= ChatBatchDemos)
        m_index.indexWaitingChat(ChatBatchDemos);
    if (finished())
        m_index.flush();
    return kept;
}

bool BackgroundReads::resultsWaiting()
{
    std::lock_guard lock(m_mutex);
    return !m_results.empty();
}

std::vector<BackgroundReads::Kept> BackgroundReads::finish()
{
    stopReaders();
    std::vector<Kept> kept = keepReady(1 << 30);
    m_stopped = true;
    m_index.flush();
    return kept;
}

} // namespace demoindex
