/*
 * Builds the verified catalogue on one worker thread and lists the folders to watch with it.
 * m_running admits a single run at a time, m_stop is polled by the build, and the result reaches
 * the callback in a shared Verified unless the run was stopped.
 */
#include "index/BackgroundVerify.h"

#include "game/GameInterface.h"
#include "platform/DirectoryListing.h"
#include "platform/NativeNames.h"

#include <QSet>

namespace demoindex {

namespace {
void collectFolders(const QString& dir, QStringList& out, QSet<QString>& visited)
{
    // Keyed by canonical path, a folder reached through two links is listed once and link cycles
    // end.
    const QString canonical = platform::canonicalPath(dir);
    if (canonical.isEmpty() || visited.contains(canonical))
        return;
    visited.insert(canonical);
    out << dir;
    QStringList below;
    platform::listDirectory(dir, [&](const platform::DirEntry& entry) {
        if (entry.isDirectory && entry.name != QLatin1String(game::PlayLinkFolder))
            below << dir + QLatin1Char('/') + entry.name;
    });
    // Descends only after the listing has ended, so listings never nest.
    for (const QString& sub : below)
        collectFolders(sub, out, visited);
}
} // namespace

QStringList BackgroundVerify::foldersBelow(const QString& demosDir)
{
    QStringList out;
    QSet<QString> visited;
    collectFolders(demosDir, out, visited);
    // With only /a present, /a/b/c is cut to /a/b, then /a, which is returned. A slash at index 0
    // ends the climb empty, so it never yields the root.
    if (out.isEmpty() && !demosDir.isEmpty()) {
        QString above = demosDir;
        while (!above.isEmpty() && !platform::isDirectory(above)) {
            const qsizetype slash = above.lastIndexOf(QLatin1Char('/'));
            above = slash > 0 ? above.left(slash) : QString();
        }
        if (!above.isEmpty())
            out << above;
    }
    return out;
}

bool BackgroundVerify::start(const QString& demosDir, const QStringList& pakDirs,
                             std::function<void(std::shared_ptr<Verified>)> done)
{
    if (m_running.exchange(true))
        return false;
    // The previous thread clears m_running before it calls done, so it may still be in there.
    if (m_worker.joinable())
        m_worker.join();
    m_stop.store(false);
    m_worker = std::jthread([this, demosDir, pakDirs, done = std::move(done)] {
        auto result = std::make_shared<Verified>();
        BuildIndexedCatalogue(result->catalogue, demosDir, pakDirs, m_index, Trust::Verify, &result->counts,
                              &result->failure, [this] { return m_stop.load(std::memory_order_relaxed); });
        if (result->counts.stopped) {
            m_running.store(false);
            return;
        }
        result->folders = foldersBelow(demosDir);
        m_running.store(false);
        done(std::move(result));
    });
    return true;
}

void BackgroundVerify::wait()
{
    if (m_worker.joinable())
        m_worker.join();
}

} // namespace demoindex
