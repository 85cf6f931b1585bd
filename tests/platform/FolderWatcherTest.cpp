// The folder watcher sees every kind of change of an entry of a watched folder, writes into
// a file included (QFileSystemWatcher's directory watches do not), gives the filter the
// entry's folder, name and kind, and forgets a folder that was deleted.
#include "platform/FolderWatcher.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <sys/stat.h>

namespace {

// One call of the filter, recorded with the arguments it was given.
struct Seen {
    QString folder;
    QByteArray name;
    bool isFolder = false;
};

// Pumps until done holds (a generous limit; nothing timed is asserted).
bool pumpUntil(const std::function<bool()>& done)
{
    const QDeadlineTimer limit(20000);
    while (!done() && !limit.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Asked once more after the limit, so a condition that became true in the last round still
    // counts.
    return done();
}

// A failed ASSERT leaves only this helper, not the calling test. The file is closed on return, so
// the bytes are written by the time the caller starts to pump.
void writeFile(const QString& path, const QByteArray& bytes, QIODevice::OpenMode mode = QIODevice::WriteOnly)
{
    QFile f(path);
    ASSERT_TRUE(f.open(mode));
    f.write(bytes);
}

} // namespace

TEST(FolderWatcher, SeesEveryChangeOfAnEntryAndDropsADeletedFolder)
{
    // Events are delivered only with an application object, which is made here if the test's main
    // has none. It is declared first so that it outlives the watcher. Its arguments are static
    // because QCoreApplication keeps referring to them.
    std::unique_ptr<QCoreApplication> app;
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "test_platform";
        static char* argv[] = {name, nullptr};
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    QTemporaryDir tmp;
    const QString dir = tmp.path() + "/watched";
    const QString sub = dir + "/below";
    ASSERT_TRUE(QDir().mkpath(sub));
    // Both files are made before the watch starts, so making them is not reported.
    writeFile(dir + "/kept.dm3", "old");
    writeFile(tmp.path() + "/outside.dm3", "moved in");

    platform::FolderWatcher watcher;
    ASSERT_TRUE(watcher.isActive());
    std::vector<Seen> seen;
    int changed = 0;
    // Records each call before judging it, so the test can tell an entry that was seen and turned
    // down from one that was missed.
    watcher.setFilter([&](const QString& folder, const QByteArray& name, bool isFolder) {
        seen.push_back({folder, name, isFolder});
        return name.endsWith(".dm3") || isFolder;
    });
    QObject::connect(&watcher, &platform::FolderWatcher::changed, [&] { ++changed; });
    watcher.watchOnly({dir, sub, tmp.path() + "/missing"});
    EXPECT_EQ(watcher.watched(), (QStringList{dir, sub})) << "a folder that is not there is left out";

    // The order matters: "deleted" removes the file that "made" created, and "moved in" fills the
    // subfolder that is removed at the end.
    const struct {
        const char* what;
        std::function<void()> act;
        QString folder;
        QByteArray name;
        bool isFolder;
        bool matters;
    } cases[] = {
        {"made", [&] { writeFile(dir + "/new.dm3", "x"); }, dir, "new.dm3", false, true},
        {"written into", [&] { writeFile(dir + "/kept.dm3", "more", QIODevice::Append); }, dir, "kept.dm3", false, true},
        {"attributes", [&] { ::chmod(QFile::encodeName(dir + "/kept.dm3").constData(), 0600); }, dir, "kept.dm3", false, true},
        {"moved in", [&] { QFile::rename(tmp.path() + "/outside.dm3", sub + "/inside.dm3"); }, sub, "inside.dm3", false, true},
        {"deleted", [&] { QFile::remove(dir + "/new.dm3"); }, dir, "new.dm3", false, true},
        {"a folder made", [&] { QDir().mkdir(dir + "/later"); }, dir, "later", true, true},
        {"not a demo", [&] { writeFile(dir + "/notes.txt", "x"); }, dir, "notes.txt", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        seen.clear();
        changed = 0;
        c.act();
        // One act can cause several reports, so this waits for the expected one among them and
        // ignores the rest.
        ASSERT_TRUE(pumpUntil([&] {
            for (const Seen& s : seen)
                if (s.folder == c.folder && s.name == c.name && s.isFolder == c.isFolder)
                    return true;
            return false;
        }));
        // Gives a change signal that follows the filter call another chance to arrive. For
        // notes.txt the count must still be 0.
        QCoreApplication::processEvents();
        EXPECT_EQ(changed > 0, c.matters);
    }

    // A watched folder deleted: it is no longer watched, and that is a change.
    changed = 0;
    ASSERT_TRUE(QDir(sub).removeRecursively());
    // The watcher drops the folder by itself once the deletion has been processed; watchOnly is
    // not called again.
    ASSERT_TRUE(pumpUntil([&] { return !watcher.watched().contains(sub); }));
    EXPECT_GT(changed, 0);
    EXPECT_EQ(watcher.watched(), QStringList{dir});
}
