#include "demo/Demo.h"
#include "support/Fixtures.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(Probe, Fixtures)
{
    const char* names[] = {"udt_dm_68_cpma_core_gameplay_dev.dm_68", "udt_dm_68_cpma_player_name_with_colon_space.dm_68",
                           "udt_dm_68_osp_chat.dm_68", "udt_dm_68_osp_gameplay_types.dm_68", "udt_dm_68_team_chat.dm_68"};
    for (const char* n : names) {
        const QByteArray d = readAll(testsupport::fixtureFolder("demos") + QLatin1String(n));
        const demo::Demo dm = demo::decode(d, 68);
        std::printf("%s: msgs %lld snaps %zu ents %zu pool %zu cmds %zu cs %zu errors %zu end %d\n", n,
                    (long long)dm.messages, dm.snapshots.size(), dm.entityRefs.size(), dm.entityPool.size(),
                    dm.commands.size(), dm.configStringChanges.size(), dm.errors.size(), int(dm.end));
        for (std::size_t i = 0; i < dm.errors.size() && i < 5; ++i)
            std::printf("  %lld %s\n", (long long)dm.errors[i].offset, qPrintable(dm.errors[i].text));
    }
    for (const char* n : {"/tmp/h5scratch/demos/demo088-test1.dm_71", "/tmp/h5scratch/demos/stress_sago.dm_70", "/tmp/h5scratch/demos/flyby_compromise.dm_70"}) {
        const QByteArray d = readAll(QLatin1String(n));
        const demo::Demo dm = demo::decode(d, QByteArray(n).endsWith("71") ? 71 : 70);
        std::printf("%s: msgs %lld snaps %zu ents %zu pool %zu cmds %zu cs %zu errors %zu end %d\n", n,
                    (long long)dm.messages, dm.snapshots.size(), dm.entityRefs.size(), dm.entityPool.size(),
                    dm.commands.size(), dm.configStringChanges.size(), dm.errors.size(), int(dm.end));
        for (std::size_t i = 0; i < dm.errors.size() && i < 5; ++i)
            std::printf("  %lld %s\n", (long long)dm.errors[i].offset, qPrintable(dm.errors[i].text));
    }
}

} // namespace
namespace {
TEST(Probe, Times)
{
    const QByteArray d = readAll(QStringLiteral("/tmp/h5scratch/demos/demo088-test1.dm_71"));
    const demo::Demo dm = demo::decode(d, 71);
    std::printf("first %d last %d span %d\n", dm.snapshots.front().serverTime, dm.snapshots.back().serverTime,
                dm.snapshots.back().serverTime - dm.snapshots.front().serverTime);
    int gaps = 0, deltas = 0;
    for (std::size_t i = 1; i < dm.snapshots.size(); ++i) {
        const int dt = dm.snapshots[i].serverTime - dm.snapshots[i - 1].serverTime;
        if (dt != 50) { ++gaps; if (gaps < 10) std::printf("gap at %zu: %d\n", i, dt); }
        if (dm.snapshots[i].deltaSequence >= 0) ++deltas;
    }
    std::printf("gaps %d deltas %d\n", gaps, deltas);
    for (std::size_t i = 0; i < dm.commands.size() && i < 100; ++i)
        std::printf("cmd %d t=%d %s\n", dm.commands[i].sequence, dm.commands[i].serverTime, dm.commands[i].text.left(100).constData());
}
}
#include "highlights/Events.h"
namespace {
TEST(Probe, Events)
{
    for (const char* n : {"udt_dm_68_osp_chat.dm_68", "udt_dm_68_team_chat.dm_68", "udt_dm_68_osp_gameplay_types.dm_68"}) {
        const QByteArray d = readAll(testsupport::fixtureFolder("demos") + QLatin1String(n));
        const demo::Demo dm = demo::decode(d, 68);
        std::printf("== %s\n", n);
        for (const auto& e : highlights::findEvents(dm))
            std::printf("%lld %s | %s | %s\n", (long long)e.gameMs, highlights::kindName(e.kind), e.who.constData(), e.what.constData());
        for (const auto& c : dm.commands)
            if (c.text.startsWith("scores") || c.text.startsWith("print")) std::printf("CMD %s\n", c.text.left(300).constData());
    }
}
}
namespace {
TEST(Probe, Oa)
{
    const QByteArray d = readAll(QStringLiteral("/tmp/h5scratch/demos/demo088-test1.dm_71"));
    const demo::Demo dm = demo::decode(d, 71);
    for (const auto& e : highlights::findEvents(dm))
        std::printf("%lld %s | %s | %s\n", (long long)e.gameMs, highlights::kindName(e.kind), e.who.constData(), e.what.constData());
    std::printf("ps score first %d last %d client %d\n", dm.snapshots.front().player.persistant[0], dm.snapshots.back().player.persistant[0], dm.snapshots.back().player[demo::PsClientNum]);
}
}
