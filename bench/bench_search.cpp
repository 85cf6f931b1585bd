// Search inside demos over a collection index of REELCASTER_BENCH_DEMOS demos (default
// 100,000), each with 10 players (from 20,000 names, colour codes included) and 30 chat lines
// (words of a vocabulary of 5,000; one line in 30 says "gg", 1 in 300 "gg wp"), generated into
// the index through its own writes (CollectionIndex::putDiskDemo and putContent).
//   Search/<query>: one run of the query (Searcher::run, limit 20,000 as the window asks)
//     against the reference of the same run: a plain look-up by id in demos of as many rows as
//     the query gave matches. Counters: ms (per query), matches, ratio = ours / reference.
//     The goal is ms <= 20 for player, chat_word and chat_phrase. cold_ms: the first run,
//     with the connection's page cache emptied before it (PRAGMA shrink_memory).
//   KeepContent: what the search tables cost the writes of a first indexing: keeping the rows
//     and full reads of 2,000 such demos (ours) against the same writes into an index whose
//     search tables are replaced by stand-ins that keep nothing (reference). Counters:
//     us_per_demo of both (wall and processor) and "extra" = ours / reference - 1.
//   Migration: opening an index of 10,000 such demos written by the version before the
//     search tables (the migration fills them from the kept rows).
// REELCASTER_BENCH_CACHE_KIB=N sets the connection's page cache to N KiB once the searcher
// is made (which raises it to 64 MiB): the searches with the index's own 16 MiB.
// REELCASTER_BENCH_INDEX=FILE keeps the Search cases' index in FILE for later runs (an index
// an earlier version made there is migrated when opened, and the time it took printed).
// Wall times swing with the machine's load; cpu_ms (the process's processor time) less so.
#include "BenchSupport.h"
#include "index/CollectionIndex.h"
#include "search/Search.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <memory>
#include <random>

#include <ctime>

namespace {

int countFromEnvironment(const char* name, int fallback)
{
    const char* v = std::getenv(name);
    return v && std::atoi(v) > 0 ? std::atoi(v) : fallback;
}

// A word of the generated vocabulary: syllables of its number ("kaden", "rulomi").
QByteArray word(int n)
{
    static const char* const syllables[] = {"ka", "ru", "lo", "mi", "den", "tor", "vex", "sa", "qu", "zel",
                                            "po", "rin", "bar", "ne", "us", "gol"};
    QByteArray w;
    do {
        w += syllables[n % 16];
        n /= 16;
    } while (n > 0);
    return w;
}

// A player name of the generated pool: a colour code, a word and a number ("^3kaden_42").
QByteArray playerName(int n)
{
    return "^" + QByteArray::number(n % 8) + word(n % 2000 + 200) + "_" + QByteArray::number(n / 2000);
}

const QList<QByteArray>& maps()
{
    static const QList<QByteArray> list = {"q3dm1", "q3dm6", "q3dm7", "q3dm13", "q3dm17", "q3tourney2", "q3tourney4",
                                           "q3ctf1", "q3ctf4", "cpm3a", "pro-q3dm6", "ztn3tourney1"};
    return list;
}

demoindex::DemoContent generatedContent(std::mt19937& random)
{
    demoindex::DemoContent c;
    c.state = demoindex::ReadState::Read;
    c.durationMs = 60000 + std::int64_t(random() % 1200000);
    c.serverName = "Server " + QByteArray::number(random() % 500);
    for (int p = 0; p < 10; ++p)
        c.players.push_back({p, playerName(int(random() % 20000)), int(p % 2 + 1), int(random() % 40)});
    for (int l = 0; l < 30; ++l) {
        demoindex::ChatLine line;
        line.gameMs = l * 20000 + std::int64_t(random() % 20000);
        line.teamOnly = random() % 3 == 0;
        line.speaker = c.players[random() % 10].name;
        if (l == 29)
            line.text = random() % 10 == 0 ? "^2gg wp" : "gg";
        else
            for (int w = int(3 + random() % 6); w > 0; --w)
                line.text += word(int(random() % 5000)) + (w > 1 ? " " : "");
        c.chat.push_back(std::move(line));
    }
    return c;
}

QByteArray infoOf(std::mt19937& random)
{
    return "\\mapname\\" + maps()[int(random() % maps().size())] + "\\g_gametype\\" + QByteArray::number(random() % 5) +
           "\\protocol\\68\\sv_hostname\\^" + QByteArray::number(random() % 8) + "Server " +
           QByteArray::number(random() % 500) + "\\";
}

// Keeps count generated demos (rows and full reads) in index, in folders of 200.
void generate(demoindex::CollectionIndex& index, int count, std::uint32_t seed)
{
    std::mt19937 random(seed);
    demoindex::Stamp stamp;
    stamp.regular = true;
    for (int i = 0; i < count; ++i) {
        stamp.size = 50000 + i;
        stamp.inode = std::uint64_t(i + 1);
        const std::int64_t id = index.putDiskDemo("/bench/folder" + QByteArray::number(i / 200),
                                                  "demo" + QByteArray::number(i) + ".dm_68", stamp, true, stamp.size,
                                                  1500000000 + i * 600, infoOf(random), false);
        index.putContent(id, generatedContent(random), true);
        if (index.chatWaitingCount() >= demoindex::CollectionIndex::ChatBatchDemos)
            index.indexWaitingChat(); // as a run of full reads does
    }
    while (index.indexWaitingChat()) {
    }
    index.flush();
}

struct Collection {
    QTemporaryDir dir;
    std::unique_ptr<demoindex::CollectionIndex> index;
    double seconds = 0;
    int demos = 0;
};

Collection& collection()
{
    static std::unique_ptr<Collection> c;
    if (!c) {
        c = std::make_unique<Collection>();
        QString message;
        // REELCASTER_BENCH_INDEX names an index file kept between runs: made when missing,
        // else searched as it is (its demos generated by an earlier run).
        const char* kept = std::getenv("REELCASTER_BENCH_INDEX");
        const QString path = kept && *kept ? QString::fromLocal8Bit(kept) : c->dir.filePath(QStringLiteral("index.sqlite"));
        const bool made = kept && *kept && QFileInfo::exists(path);
        const double opened = benchsupport::secondsOf([&] { c->index = demoindex::CollectionIndex::open(path, message); });
        if (made)
            std::fprintf(stderr, "opened the kept index in %.1f s\n", opened);
        c->demos = countFromEnvironment("REELCASTER_BENCH_DEMOS", 100000);
        if (made)
            c->demos = int(c->index->demoCount());
        else
            c->seconds = benchsupport::secondsOf([&] { generate(*c->index, c->demos, 1); });
        if (std::getenv("REELCASTER_BENCH_MMAP"))
            c->index->database().exec("PRAGMA mmap_size = 1073741824");
    }
    return *c;
}

double cpuSeconds()
{
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The reference: a plain indexed look-up by id of as many demos rows as there were matches.
void lookUpById(demoindex::CollectionIndex& index, const std::vector<search::Match>& matches)
{
    sqlite::Statement s = index.database().prepare("SELECT id, name, row_size FROM demos WHERE id = ?1");
    index.database().exec("BEGIN"); // one read transaction, as a search takes
    std::int64_t sum = 0;
    for (const search::Match& m : matches) {
        s.reset();
        s.bind(1, m.demoId);
        if (s.step())
            sum += s.int64(2);
    }
    s.reset();
    index.database().exec("COMMIT");
    benchmark::DoNotOptimize(sum);
}

void BM_Search(benchmark::State& state, search::Query query)
{
    Collection& c = collection();
    search::Searcher searcher(*c.index);
    if (const int kib = countFromEnvironment("REELCASTER_BENCH_CACHE_KIB", 0); kib > 0)
        c.index->database().exec(("PRAGMA cache_size = -" + std::to_string(kib)).c_str());
    // A search after the connection's page cache is emptied (the file's pages still in the
    // system's cache): the first search of a session.
    c.index->database().exec("PRAGMA shrink_memory");
    search::Result result;
    const double cold = benchsupport::secondsOf([&] { result = searcher.run(query); });
    double ours = 0, reference = 0, cpu = 0;
    for (auto _ : state) {
        const double cpuBefore = cpuSeconds();
        ours += benchsupport::secondsOf([&] { result = searcher.run(query); });
        cpu += cpuSeconds() - cpuBefore;
        reference += benchsupport::secondsOf([&] { lookUpById(*c.index, result.matches); });
    }
    if (!result.error.isEmpty())
        state.SkipWithError(result.error.toStdString().c_str());
    const double n = double(state.iterations());
    state.counters["ms"] = ours / n * 1000;
    state.counters["cpu_ms"] = cpu / n * 1000;
    state.counters["cold_ms"] = cold * 1000;
    state.counters["reference_ms"] = reference / n * 1000;
    state.counters["ratio"] = ours / reference;
    state.counters["matches"] = double(result.matches.size());
    state.counters["truncated"] = result.truncated ? 1 : 0;
    state.counters["demos"] = c.demos;
    state.counters["generate_s"] = c.seconds;
}

search::Query make(void (*fill)(search::Query&))
{
    search::Query q;
    fill(q);
    return q;
}

// A player: part of one name of the pool (word 1234's syllables and the number 3).
BENCHMARK_CAPTURE(BM_Search, player, make([](search::Query& q) { q.player = QString::fromLatin1(word(1234) + "_3"); }))
    ->Unit(benchmark::kMillisecond);
// A player by two letters (the distinct names scanned, not the trigram index).
BENCHMARK_CAPTURE(BM_Search, player_short, make([](search::Query& q) { q.player = QStringLiteral("x_"); }))
    ->Unit(benchmark::kMillisecond);
// A chat word of the vocabulary (some 3,600 lines hold it).
BENCHMARK_CAPTURE(BM_Search, chat_word, make([](search::Query& q) { q.chat = QString::fromLatin1(word(4321)); }))
    ->Unit(benchmark::kMillisecond);
// A common chat phrase: "gg wp", one demo in ten.
BENCHMARK_CAPTURE(BM_Search, chat_phrase, make([](search::Query& q) { q.chat = QStringLiteral("\"gg wp\""); }))
    ->Unit(benchmark::kMillisecond);
// A rare chat phrase: two words of the vocabulary together.
BENCHMARK_CAPTURE(BM_Search, chat_phrase_rare, make([](search::Query& q) {
                      q.chat = QStringLiteral("\"%1 %2\"").arg(QString::fromLatin1(word(4321)), QString::fromLatin1(word(1234)));
                  }))
    ->Unit(benchmark::kMillisecond);
// A prefix of a word.
BENCHMARK_CAPTURE(BM_Search, chat_prefix, make([](search::Query& q) { q.chat = QString::fromLatin1(word(4321).left(5) + "*"); }))
    ->Unit(benchmark::kMillisecond);
// The most common word: every demo says "gg" (more matches than the limit).
BENCHMARK_CAPTURE(BM_Search, chat_common, make([](search::Query& q) { q.chat = QStringLiteral("gg"); }))
    ->Unit(benchmark::kMillisecond);
// The search bar's "Any" with a word of a player's name.
BENCHMARK_CAPTURE(BM_Search, any, make([](search::Query& q) { q.any = QString::fromLatin1(word(777) + "_1"); }))
    ->Unit(benchmark::kMillisecond);
// A player on a map in a date range.
BENCHMARK_CAPTURE(BM_Search, player_map_dates, make([](search::Query& q) {
                      q.player = QString::fromLatin1(word(1234));
                      q.map = QStringLiteral("dm17");
                      q.since = 1500000000;
                      q.until = 1500000000 + 50000 * 600;
                  }))
    ->Unit(benchmark::kMillisecond);

// ---- What the search tables cost the writes of a first indexing ---------------------------

// Replaces the search tables by stand-ins that keep nothing: the writes of the version
// before them (the searched columns of demos are still made).
void withoutSearchTables(demoindex::CollectionIndex& index)
{
    index.flush();
    index.database().exec(
        "DROP TRIGGER chat_text_removed; DROP TRIGGER search_term_added; DROP TABLE chat_text; "
        "DROP TABLE chat_said; DROP TABLE chat_texts; DROP TABLE search_terms_tri; DROP TABLE search_terms; "
        "CREATE VIEW chat_text(rowid, text) AS SELECT 0, ''; "
        "CREATE TRIGGER chat_text_kept INSTEAD OF INSERT ON chat_text BEGIN SELECT 1; END; "
        "CREATE VIEW chat_texts(id, hash, text, line_id, game_ms, team_only, speaker, more) AS "
        "SELECT 0, 0, '', 0, 0, 0, '', 0 WHERE 0; "
        "CREATE TRIGGER chat_texts_kept INSTEAD OF INSERT ON chat_texts BEGIN SELECT 1; END; "
        "CREATE TRIGGER chat_texts_changed INSTEAD OF UPDATE ON chat_texts BEGIN SELECT 1; END; "
        "CREATE VIEW chat_said(text_id, line_id, game_ms, team_only, speaker) AS SELECT 0, 0, 0, 0, '' WHERE 0; "
        "CREATE TRIGGER chat_said_kept INSTEAD OF INSERT ON chat_said BEGIN SELECT 1; END; "
        "CREATE VIEW search_terms(kind, text) AS SELECT 0, ''; "
        "CREATE TRIGGER search_term_kept INSTEAD OF INSERT ON search_terms BEGIN SELECT 1; END;");
}

void BM_KeepContent(benchmark::State& state)
{
    const int count = 2000;
    double ours = 0, reference = 0, oursCpu = 0, referenceCpu = 0;
    for (auto _ : state) {
        for (const bool search : {true, false}) {
            QTemporaryDir dir;
            QString message;
            auto index = demoindex::CollectionIndex::open(dir.filePath(QStringLiteral("index.sqlite")), message);
            if (!search)
                withoutSearchTables(*index);
            const double cpuBefore = cpuSeconds();
            (search ? ours : reference) += benchsupport::secondsOf([&] { generate(*index, count, 7); });
            (search ? oursCpu : referenceCpu) += cpuSeconds() - cpuBefore;
        }
    }
    const double n = double(state.iterations()) * count;
    state.counters["us_per_demo"] = ours / n * 1e6;
    state.counters["reference_us_per_demo"] = reference / n * 1e6;
    state.counters["extra"] = ours / reference - 1;
    state.counters["cpu_us_per_demo"] = oursCpu / n * 1e6;
    state.counters["reference_cpu_us_per_demo"] = referenceCpu / n * 1e6;
    state.counters["cpu_extra"] = oursCpu / referenceCpu - 1;
}
BENCHMARK(BM_KeepContent)->Unit(benchmark::kSecond)->Iterations(2);

// The migration of an index of the version before the search tables: 10,000 such demos.
// Counter: ms for the migration (the search tables and columns filled from the kept rows)
// and per demo.
void BM_Migration(benchmark::State& state)
{
    const int count = 10000;
    double seconds = 0;
    for (auto _ : state) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("index.sqlite"));
        {
            QString message;
            auto index = demoindex::CollectionIndex::open(path, message);
            generate(*index, count, 11);
        }
        {
            // The index as version 3 wrote it, before the search tables (as the migration test makes it).
            sqlite::Database db = sqlite::Database::open(path);
            db.exec("DROP TABLE shown_catalogue_patches; "
                    "DROP TRIGGER shown_catalogue_insert; DROP TRIGGER shown_catalogue_delete; "
                    "DROP TRIGGER shown_catalogue_row; DROP TRIGGER shown_catalogue_read; "
                    "DROP TABLE shown_catalogue; DROP TABLE shown_catalogue_changes; "
                    "DROP TRIGGER events_forget; DROP TABLE events; DROP TABLE event_reads; DROP TABLE chat_waiting; "
                    "DROP TRIGGER chat_text_removed; DROP TRIGGER search_term_added; DROP TABLE chat_text; "
                    "DROP TABLE chat_said; DROP TABLE chat_texts; DROP TABLE search_terms_tri; DROP TABLE search_terms; DROP INDEX demos_map; "
                    "DROP INDEX demos_server; ALTER TABLE demos DROP COLUMN map; ALTER TABLE demos DROP COLUMN game_type; "
                    "ALTER TABLE demos DROP COLUMN protocol; ALTER TABLE demos DROP COLUMN server; "
                    "ALTER TABLE demos DROP COLUMN est_ms; ALTER TABLE demos DROP COLUMN recorded; "
                    "PRAGMA user_version = 3");
        }
        seconds += benchsupport::secondsOf([&] {
            QString message;
            auto index = demoindex::CollectionIndex::open(path, message);
            benchmark::DoNotOptimize(index->demoCount());
        });
    }
    const double n = double(state.iterations());
    state.counters["ms"] = seconds / n * 1000;
    state.counters["us_per_demo"] = seconds / n / count * 1e6;
}
BENCHMARK(BM_Migration)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
