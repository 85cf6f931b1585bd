#include "index/FullReads.h"

#include "catalogue/DemoFormats.h"
#include "catalogue/PakDemos.h"
#include "pak/ZipRead.h"
#include "platform/NativeNames.h"

#include <vector>

namespace demoindex {

namespace {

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

    for (std::size_t i = 0; i < pending.size();) {
        const PendingRead& r = pending[i];
        if (r.pakId == 0) {
            ++i;
            DemoContent content;
            Stamp stamp;
            if (ReadDiskDemo(platform::decodeName(r.path), content, stamp)) {
                counts.bytes += stamp.size;
                if (stamp == r.stamp) {
                    index.putContent(r.id, content, platform::stampIsSettled(stamp, platform::systemClockNs()));
                    tally(counts, content);
                } else {
                    index.markUnsettled(r.id);
                    ++counts.changed;
                }
            } else if (platform::stampOf(r.path, stamp) && stamp == r.stamp) {
                // The same file, and not one that can be read (a FIFO, no permission): marked
                // once, not tried again while it stays as it is.
                index.putContent(r.id, content, platform::stampIsSettled(stamp, platform::systemClockNs()));
                tally(counts, content);
            } else {
                index.markUnsettled(r.id);
                ++counts.changed;
            }
            if (!step(1))
                break;
            continue;
        }

        // Every pending member of one pak, in one walk of its directory.
        std::size_t end = i;
        while (end < pending.size() && pending[end].pakId == r.pakId)
            ++end;
        const QString pakPath = platform::decodeName(r.path);
        Stamp stamp;
        std::vector<PakMemberSource> sources;
        std::vector<QByteArray> names;
        const bool same = platform::stampOf(r.path, stamp) && stamp == r.stamp;
        if (same) {
            ForEachDemoMemberSource(pakPath, [&](const PakCursor& member, const PakMemberSource& source) {
                sources.push_back(source);
                names.push_back(QByteArray(member.Name));
            });
        }
        if (!same || sources.size() <= std::size_t(pending[end - 1].ordinal)) {
            index.markPakUnsettled(r.pakId);
            counts.changed += std::int64_t(end - i);
            const bool go = step(std::int64_t(end - i));
            i = end;
            if (!go)
                break;
            continue;
        }
        const bool settled = platform::stampIsSettled(stamp, platform::systemClockNs());
        bool go = true;
        for (; i < end && go; ++i) {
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
            go = step(1);
        }
        if (!go)
            break;
    }
    index.flush();
    return counts;
}

} // namespace demoindex
