/*
 * Turns inotify events for a set of folders into at most one changed signal per wake-up. watchOnly
 * brings the kernel's watches in line with the wanted list and records each in two maps,
 * descriptor to folder and back. readEvents runs when the event loop finds the descriptor
 * readable, looks up the folder of each event and asks the filter whether it matters. The two maps
 * have to change together: an event whose descriptor is not in m_folderOf is dropped.
 */
#include "platform/FolderWatcher.h"

#include <QFile>
#include <QSet>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace platform {

namespace {
// IN_ONLYDIR is no event but a condition: adding a watch on something other than a directory
// fails, and watchOnly leaves it out.
constexpr std::uint32_t WatchedEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE
    | IN_MODIFY | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
} // namespace

FolderWatcher::FolderWatcher(QObject* parent) : QObject(parent)
{
    // Non-blocking, because readEvents reads until a read fails; a blocking descriptor would hang
    // the event loop there.
    m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0)
        return;
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &FolderWatcher::readEvents);
}

FolderWatcher::~FolderWatcher()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void FolderWatcher::watchOnly(const QStringList& folders)
{
    if (m_fd < 0)
        return;
    const QSet<QString> wanted(folders.cbegin(), folders.cend());
    for (auto it = m_watchOf.begin(); it != m_watchOf.end();) {
        if (wanted.contains(it.key())) {
            ++it;
            continue;
        }
        ::inotify_rm_watch(m_fd, it.value());
        // Events of this watch still queued, and the IN_IGNORED its removal causes, now find no
        // folder in readEvents and are skipped.
        m_folderOf.remove(it.value());
        it = m_watchOf.erase(it);
    }
    for (const QString& folder : folders) {
        if (m_watchOf.contains(folder))
            continue;
        const int wd = ::inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), WatchedEvents);
        if (wd < 0)
            continue;
        // Two paths of one folder (a link) share the watch: the later path names it.
        if (const auto old = m_folderOf.constFind(wd); old != m_folderOf.cend())
            m_watchOf.remove(*old);
        m_folderOf.insert(wd, folder);
        m_watchOf.insert(folder, wd);
    }
}

QStringList FolderWatcher::watched() const
{
    QStringList out = m_watchOf.keys();
    out.sort();
    return out;
}

void FolderWatcher::readEvents()
{
    alignas(inotify_event) char buffer[64 * 1024];
    bool matters = false;
    for (;;) {
        const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
        if (got <= 0)
            break; // EAGAIN: everything read
        for (ssize_t at = 0; at < got;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
            // Stepped on before any check, so that each continue below goes to the next event. len
            // counts the name with its padding, 0 when there is none.
            at += ssize_t(sizeof(inotify_event) + e->len);
            if (e->mask & IN_Q_OVERFLOW) {
                matters = true; // events were lost: anything may have changed
                continue;
            }
            const auto folder = m_folderOf.constFind(e->wd);
            if (folder == m_folderOf.cend())
                continue;
            if (e->mask & IN_IGNORED) { // the folder went: its watch is gone
                m_watchOf.remove(*folder);
                m_folderOf.erase(folder);
                matters = true;
                continue;
            }
            if (e->mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
                matters = true;
                continue;
            }
            const QByteArray name = e->len ? QByteArray(e->name) : QByteArray();
            if (!m_filter || m_filter(*folder, name, (e->mask & IN_ISDIR) != 0))
                matters = true;
        }
    }
    // Emitted after the loop, so a slot that calls watchOnly cannot change the maps under an
    // iterator in use.
    if (matters)
        emit changed();
}

} // namespace platform
