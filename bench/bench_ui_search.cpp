// A keystroke in the window's search bar: the search (search::Searcher over the collection
// index) and the Demo List refilled with its rows in "Search results", painted, as the
// window runs it once the bar's quiet time has passed (TForm1::runSearch). The collection:
// REELCASTER_BENCH_DEMOS demos (default 100,000) with 10 players and 30 chat lines each,
// generated into an index directly (made once, kept in the temporary folder), and a
// catalogue of the same demos. Each case is a text as it stands after a keystroke: the first
// letter of a name (most demos match: the search's limit of rows), a whole name, a chat word,
// a chat phrase, "Any". The reference in the same run is copying the catalogue's rows into a
// std::vector, as the other window benchmarks do; ratio = ours / copy. query_ms is the same
// search run alone just before (what of ours_ms the query takes; the rest is the refill).
#include "BenchSupport.h"
#include "app/SearchBar.h"
#include "app/TForm1.h"
#include "catalogue/Catalogue.h"
#include "catalogue/DemoListModel.h"
#include "catalogue/DemoListView.h"
#include "index/CollectionIndex.h"
#include "index/Sqlite.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

int demoCount()
{
    const QByteArray wanted = qgetenv("REELCASTER_BENCH_DEMOS");
    const int n = wanted.isEmpty() ? 100000 : wanted.toInt();
    return n > 0 ? n : 100000;
}

constexpr int PlayersPerDemo = 10;
constexpr int ChatPerDemo = 30;
constexpr int NamePool = 3000;

// Deterministic numbers for the generated collection.
struct Numbers {
    std::uint32_t seed = 20261218;
    std::uint32_t next(std::uint32_t below)
    {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % below;
    }
};

QByteArray playerName(std::uint32_t n)
{
    static const char* const stems[] = {"Visor", "Sarge", "Doom", "Anarki", "Klesk", "Hunter", "Razor", "Xaero"};
    QByteArray name = QByteArray(stems[n % 8]) + QByteArray::number(n);
    return n % 3 == 0 ? "^" + QByteArray::number(n % 8) + name : name; // a third colour-coded
}

QByteArray chatText(Numbers& r)
{
    static const char* const said[] = {"gg",      "wp",    "gl hf",     "nice shot", "rematch?", "lag",
                                       "ty",      "lol",   "where r u", "rail",      "camping",  "brb",
                                       "go mid",  "quad!", "ez",        "one more",  "np",       "sorry"};
    QByteArray text = said[r.next(18)];
    text += " w" + QByteArray::number(r.next(5000)); // a word of a wider vocabulary
    return text;
}

QString indexPath(int demos)
{
    return QDir::tempPath() + QStringLiteral("/reelcaster-bench-search-%1-v2.sqlite").arg(demos);
}

// The index (made once) and the catalogue over it.
std::unique_ptr<demoindex::CollectionIndex> openCollection(int demos)
{
    const QString path = indexPath(demos);
    QString message;
    const bool made = QFile::exists(path);
    std::unique_ptr<demoindex::CollectionIndex> index = demoindex::CollectionIndex::open(path, message);
    if (!made || index->demoCount() != demos) {
        Numbers r;
        for (int i = 0; i < demos; ++i) {
            demoindex::Stamp stamp;
            stamp.size = 20000 + i;
            stamp.modifiedNs = std::int64_t(1000000000 + i) * 1000000000;
            const QByteArray dir = "/games/q3/baseq3/demos/dir" + QByteArray::number(i % 500);
            const std::int64_t id = index->putDiskDemo(dir, "demo" + QByteArray::number(i) + ".dm3", stamp, true,
                                                       stamp.size, 1000000000 + i * 600, QByteArray(), false);
            demoindex::DemoContent c;
            c.state = demoindex::ReadState::Read;
            c.durationMs = 300000 + std::int64_t(r.next(900000));
            c.serverName = "Server " + QByteArray::number(i % 200);
            c.hash = std::uint64_t(i % 97 == 0 ? 1 : i + 2); // some duplicates
            for (int p = 0; p < PlayersPerDemo; ++p)
                c.players.push_back({p, playerName(r.next(NamePool)), p % 2 + 1, int(r.next(40))});
            for (int l = 0; l < ChatPerDemo; ++l) {
                const auto& speaker = c.players[std::size_t(r.next(PlayersPerDemo))];
                c.chat.push_back({std::int64_t(l) * 20000 + r.next(20000), r.next(4) == 0, speaker.name, chatText(r)});
            }
            index->putContent(id, c, true);
        }
        while (index->indexWaitingChat()) { // the lines searched, as a run of full reads leaves them
        }
        index->flush();
    }
    return index;
}

void fillCatalogue(demoindex::CollectionIndex& index, int demos)
{
    if (AllDemosList.size() == demos)
        return;
    // The catalogue's rows carry the index's ids: the demos were made in id order.
    AllDemosList.beginBuild();
    const std::int64_t firstId = index.database().queryInt("SELECT min(id) FROM demos");
    for (int i = 0; i < demos; ++i) {
        DemoEntry e;
        e.Caption = QStringLiteral("demo%1").arg(i);
        e.Columns[ColMap] = QStringLiteral("q3dm%1").arg(i % 19 + 1);
        e.Columns[ColLength] = QStringLiteral("00:%1:00").arg(i % 20 + 5, 2, 10, QLatin1Char('0'));
        e.Columns[ColLocation] = QStringLiteral("/games/q3/baseq3/demos/dir%1").arg(i % 500);
        e.Columns[ColSize] = QStringLiteral("%1 KB").arg(20 + i % 900);
        e.IndexId = firstId + i;
        AllDemosList.append(std::move(e));
    }
    AllDemosList.endBuild();
    AllDemosList.CatalogueLength = QStringLiteral("10000:00:00");
}

double copyMilliseconds() { return benchsupport::copyRowsMilliseconds(); }

struct Case {
    const char* text;
    search::Field field;
};
const Case Cases[] = {
    {"v", search::Field::Player},         // the first keystroke of a name: most demos
    {"visor1234", search::Field::Player}, // a whole name
    {"rematch", search::Field::Chat},     // a chat word
    {"\"nice shot\"", search::Field::Chat}, // a chat phrase
    {"w1234", search::Field::Chat},       // a rare word
    {"camping", search::Field::Any},      // any field
};

void BM_SearchKeystroke(benchmark::State& state)
{
    const int demos = demoCount();
    std::unique_ptr<demoindex::CollectionIndex> index = openCollection(demos);
    fillCatalogue(*index, demos);
    TForm1 form;
    form.useCollectionIndex(std::move(index));
    form.resize(1000, 700);
    form.show();
    QApplication::processEvents();
    form.Find1Click();
    const Case& c = Cases[state.range(0)];
    form.SearchBar1->FieldBox->setCurrentIndex(int(c.field));
    double ours = 0, plain = 0, query = 0;
    int rows = 0;
    search::Searcher alone(*form.collectionIndex()); // the query by itself, for the split
    for (auto _ : state) {
        // Another text first (not timed), so each timed keystroke fills the list anew.
        form.SearchBar1->Text->setText(QStringLiteral("zzzz-none"));
        form.SearchBar1->flush();
        QApplication::processEvents();
        form.SearchBar1->Text->setText(QString::fromLatin1(c.text));
        const auto q0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(alone.runDemos(form.SearchBar1->query(), TForm1::SearchDemoLimit).matches.size());
        query += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - q0).count();
        const auto t0 = std::chrono::steady_clock::now();
        form.SearchBar1->flush(); // the quiet time is over: query and refill
        QApplication::processEvents(); // laid out and painted
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(ms / 1000.0);
        ours += ms;
        plain += copyMilliseconds();
        rows = form.ListView1->rowCount();
    }
    const double n = double(state.iterations());
    state.counters["ours_ms"] = ours / n;
    state.counters["query_ms"] = query / n; // of ours_ms, the search alone (measured apart)
    state.counters["copy_ms"] = plain / n;
    state.counters["ratio"] = plain > 0 ? ours / plain : 0;
    state.counters["rows"] = rows;
    state.SetLabel(std::string(c.text) + " in " + form.SearchBar1->FieldBox->currentText().toStdString() + ": " +
                   form.SearchBar1->message().toStdString());
}
BENCHMARK(BM_SearchKeystroke)->DenseRange(0, int(std::size(Cases)) - 1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
