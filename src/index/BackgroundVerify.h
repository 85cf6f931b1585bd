#pragma once
#include "catalogue/Catalogue.h"
#include "index/CollectionIndex.h"
#include "index/IndexedCatalogue.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

// The catalogue verified over the collection index on a worker thread (one stat per file and
// per pak, changed files read again, the index brought up to date), so a window stays alive
// while it runs. The worker owns the index for the run: nothing else may use it until done
// has been called. done runs on the worker thread; a window hands the result to its own
// thread (the verification itself touches no Qt object of anyone's). A run can be stopped
// (stop, and the destructor: a window closing during a verification of a large collection
// does not wait for its end); a stopped run leaves the index consistent and never calls done.
namespace demoindex {

struct Verified {
    Catalogue catalogue; // the rows, order and totals a full build gives
    BuildCounts counts;
    QString failure;     // why the index's part ended early (the rows are still right)
    QStringList folders; // the demos folder and every folder below it (for watching)
};

class BackgroundVerify {
public:
    explicit BackgroundVerify(CollectionIndex& index) : m_index(index) {}
    // Stops a run in progress and waits for it to end.
    ~BackgroundVerify()
    {
        stop();
        wait();
    }
    BackgroundVerify(const BackgroundVerify&) = delete;
    BackgroundVerify& operator=(const BackgroundVerify&) = delete;

    // Starts a verification of the demos below demosDir and in the paks of pakDirs; the
    // previous run must be over (done called). Returns false when one is still running.
    bool start(const QString& demosDir, const QStringList& pakDirs,
               std::function<void(std::shared_ptr<Verified>)> done);
    bool running() const { return m_running.load(); }
    void wait();
    // Asks a run in progress to end early: it ends after the file it reads (checked before
    // every entry of the walk), keeps what it found and never calls done. wait() then returns
    // at once. A run not yet past this point when start is called again is not affected.
    void stop() { m_stop.store(true); }

    // The demos folder and every folder below it that the catalogue walk visits (links
    // followed once, the play links' folder left out), in walk order. A demos folder that
    // does not exist (yet: the game makes it at its first recording) gives the nearest
    // folder above it that does, where it will appear.
    static QStringList foldersBelow(const QString& demosDir);

private:
    CollectionIndex& m_index;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_stop{false};
    std::jthread m_worker;
};

} // namespace demoindex
