#pragma once
#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QStringList>

#include <functional>

class QSocketNotifier;

// Watches a set of folders (each on its own, not what lies below it) through inotify: a
// file or folder made, written and closed, written to, deleted, renamed in or out, or its
// attributes changed; the folder itself deleted or moved. One watch per folder gives the
// events of every entry in it, so thousands of changes cost no more watches. The entries
// that matter are chosen by a filter; `changed` is emitted once per batch of events read
// that held at least one of them (the owner coalesces batches into one refresh).
namespace platform {

class FolderWatcher : public QObject {
    Q_OBJECT
public:
    // Whether an event for entry `name` (its bytes) of watched folder `folder` matters;
    // isFolder says the entry is a folder. Without a filter every event matters.
    using Filter = std::function<bool(const QString& folder, const QByteArray& name, bool isFolder)>;

    explicit FolderWatcher(QObject* parent = nullptr);
    ~FolderWatcher() override;

    void setFilter(Filter filter) { m_filter = std::move(filter); }
    // Watches exactly these folders from now on (others stop being watched). Folders that
    // cannot be watched are left out (watched() tells which are).
    void watchOnly(const QStringList& folders);
    QStringList watched() const;
    // Whether inotify is there at all.
    bool isActive() const { return m_fd >= 0; }

signals:
    void changed();

private:
    void readEvents();

    int m_fd = -1;
    QSocketNotifier* m_notifier = nullptr;
    QHash<int, QString> m_folderOf; // watch descriptor -> folder
    QHash<QString, int> m_watchOf;
    Filter m_filter;
};

} // namespace platform
