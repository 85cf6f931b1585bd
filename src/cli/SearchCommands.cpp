// reelcaster-cli search / duplicates: search inside the demos of the collection index, and
// the groups of demos with the same content. Both read the index only.
#include "cli/CatalogueFields.h"
#include "cli/CliCommand.h"
#include "cli/IndexOption.h"

#include "catalogue/CatalogueBuilder.h"
#include "catalogue/DemoColumns.h"
#include "folders/NodeUtil.h"
#include "game/AppPaths.h"
#include "platform/NativeNames.h"
#include "search/Search.h"

#include <QDateTime>
#include <QTimeZone>

#include <limits>

namespace {

// The collection index a search reads: --index FILE (which must exist: a search never makes
// one), else the program's own. Null after a message on stderr when there is none.
std::unique_ptr<demoindex::CollectionIndex> searchedIndex(const QHash<QString, QString>& options, cli::Exit& code)
{
    // An absent option and an empty value look the same here: both skip the file check and leave
    // the choice to indexOption.
    const QString named = options.value(QStringLiteral("index"));
    if (!named.isEmpty() && !platform::isRegularFile(named)) {
        code = cli::fail(cli::Exit::Unreadable, QStringLiteral("cannot read the collection index %1").arg(named));
        return nullptr;
    }
    QString message;
    std::unique_ptr<demoindex::CollectionIndex> index = cli::indexOption(options, false, message);
    // The message from indexOption is not shown in this case; the fixed text tells the user how to
    // get an index. When there is an index, a message is only a warning and the search goes on.
    if (!index) {
        code = cli::fail(cli::Exit::Unreadable,
                         QStringLiteral("the program has no collection index yet (reelcaster-cli index makes one; "
                                        "or name one with --index FILE)"));
        return nullptr;
    }
    if (!message.isEmpty())
        cli::warn(message);
    return index;
}

// The demos folder the keys are relative to: --demos DIR, else the folder that holds every
// demo folder the index keeps (the demos folder it was built from, unless all its demos lie
// in one folder below it).
QString keysRoot(const QHash<QString, QString>& options, demoindex::CollectionIndex& index)
{
    if (options.contains(QStringLiteral("demos")))
        return cli::directoryOption(options.value(QStringLiteral("demos")));
    // The smallest and largest folder are enough: in bytewise order, a prefix shared by these two
    // is shared by every folder between them. Demos inside paks are left out.
    sqlite::Statement s = index.database().prepare("SELECT min(dir), max(dir) FROM demos WHERE pak_id IS NULL");
    // An aggregate over no rows still returns one row, with NULL in it, so an index without loose
    // demos is recognised by isNull and gives an empty root.
    if (!s.step() || s.isNull(0))
        return QString();
    const QByteArray low = s.blob(0), high = s.blob(1);
    qsizetype common = 0;
    while (common < low.size() && common < high.size() && low[common] == high[common])
        ++common;
    // The shared prefix counts as a folder only when it ends at a name boundary. For /a/demos and
    // /a/demos/x it is /a/demos itself. For /a/demos and /a/demos2 the next byte is 2, not a
    // slash, so the code below has to go up to /a. As low sorts first, only low can be a prefix of
    // the other.
    if (common == low.size() && (common == high.size() || high[common] == '/'))
        return platform::decodeName(low);
    // Cuts back to the last slash inside the shared part: /d/x1 and /d/x2 share /d/x, whose last
    // slash is at 2, giving /d. For /a and /b the slash is at 0, and the lower limit of 1 keeps
    // the root folder / instead of an empty name.
    const qsizetype slash = low.lastIndexOf('/', common - 1);
    return platform::decodeName(low.left(std::max<qsizetype>(slash, 1)));
}

// A date of the command line: YYYY-MM-DD (the whole day) or YYYY-MM-DDTHH:MM[:SS], local
// time; seconds since the epoch, the day's first or last second.
bool dateOption(const QString& text, bool endOfDay, std::int64_t& seconds)
{
    const QDate day = QDate::fromString(text, Qt::ISODate);
    if (day.isValid()) {
        // The last second is found by going to the next day's start and one second back:
        // 2024-03-05 ends at 23:59:59. addDays steps the calendar and does not add 24 hours, which
        // matters on days when the clocks change.
        const QDateTime at = endOfDay ? day.startOfDay().addDays(1).addSecs(-1) : day.startOfDay();
        seconds = at.toSecsSinceEpoch();
        return true;
    }
    const QDateTime at = QDateTime::fromString(text, Qt::ISODate);
    if (!at.isValid())
        return false;
    seconds = at.toSecsSinceEpoch();
    return true;
}

// A length of the command line: seconds, M:SS or H:MM:SS; milliseconds.
bool lengthOption(const QString& text, std::int64_t& ms)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() > 3)
        return false;
    // Each further part multiplies what came before by 60: 1:02:03 goes 1, 62, 3723 and gives
    // 3723000 ms. Parts are not held below 60, so 1:90 is 150 seconds.
    std::int64_t seconds = 0;
    for (const QString& part : parts) {
        bool ok = false;
        const int value = part.toInt(&ok);
        // An empty part, as in "1:", fails the conversion. The limit of nine characters a part
        // keeps the 64-bit sum and its product with 1000 far from overflow. ms is written only on
        // success.
        if (!ok || value < 0 || part.size() > 9)
            return false;
        seconds = seconds * 60 + value;
    }
    ms = seconds * 1000;
    return true;
}

// The names are part of the JSON output, as the value of Kind. The switch has no default, so a
// compiler can point out a kind added without a name; the last return serves values outside the
// enumeration.
const char* kindName(search::Match::Kind kind)
{
    switch (kind) {
    case search::Match::Kind::Player: return "player";
    case search::Match::Kind::Chat: return "chat";
    case search::Match::Kind::Map: return "map";
    case search::Match::Kind::Server: return "server";
    case search::Match::Kind::Demo: return "demo";
    }
    return "demo";
}

// search [--index FILE] [--player P] [--chat TEXT] [--speaker S] [--map M] [--server S]
//        [--any TEXT] [--game-type T] [--protocol N] [--since DATE] [--until DATE]
//        [--min-length L] [--max-length L] [--demos DIR] [--format tsv|json]
cli::Exit runSearch(const QStringList& args)
{
    QHash<QString, QString> options;
    const QStringList known{QStringLiteral("index"), QStringLiteral("player"), QStringLiteral("chat"),
                            QStringLiteral("speaker"), QStringLiteral("map"), QStringLiteral("server"),
                            QStringLiteral("any"), QStringLiteral("game-type"), QStringLiteral("protocol"),
                            QStringLiteral("since"), QStringLiteral("until"), QStringLiteral("min-length"),
                            QStringLiteral("max-length"), QStringLiteral("demos"), QStringLiteral("format")};
    if (const cli::Exit code = cli::parseOptionsOnly(args, known, options); code != cli::Exit::Done)
        return code;
    cli::Format format;
    if (!cli::formatOption(options, format))
        return cli::Exit::Usage;

    search::Query q;
    q.player = options.value(QStringLiteral("player"));
    q.chat = options.value(QStringLiteral("chat"));
    q.speaker = options.value(QStringLiteral("speaker"));
    q.map = options.value(QStringLiteral("map"));
    q.server = options.value(QStringLiteral("server"));
    q.any = options.value(QStringLiteral("any"));
    q.gameType = options.value(QStringLiteral("game-type"));
    // The protocol is converted only when given, so that without the option the query's field
    // keeps its initial value. Zero and negative numbers are refused along with text that is no
    // number.
    if (options.contains(QStringLiteral("protocol"))) {
        bool ok = false;
        const int protocol = options.value(QStringLiteral("protocol")).toInt(&ok);
        if (!ok || protocol <= 0)
            return cli::fail(QStringLiteral("--protocol takes a protocol number (43, 45, 66, 67, 68...), not %1")
                                 .arg(options.value(QStringLiteral("protocol"))));
        q.protocol = protocol;
    }
    // Both date bounds go through one loop; the flag makes a plain --until day reach its last
    // second, so demos of that day are included. A bound that is not given leaves its field in the
    // query untouched.
    for (const auto& [name, endOfDay, target] :
         {std::tuple{"since", false, &q.since}, std::tuple{"until", true, &q.until}}) {
        const QString key = QLatin1String(name);
        if (!options.contains(key))
            continue;
        std::int64_t seconds = 0;
        if (!dateOption(options.value(key), endOfDay, seconds))
            return cli::fail(QStringLiteral("--%1 takes a date YYYY-MM-DD or YYYY-MM-DDTHH:MM:SS, not %2")
                                 .arg(key, options.value(key)));
        *target = seconds;
    }
    // The query holds lengths in milliseconds, while the command line gives seconds or clock
    // notation; lengthOption converts between them.
    for (const auto& [name, target] : {std::pair{"min-length", &q.minMs}, std::pair{"max-length", &q.maxMs}}) {
        const QString key = QLatin1String(name);
        if (!options.contains(key))
            continue;
        std::int64_t ms = 0;
        if (!lengthOption(options.value(key), ms))
            return cli::fail(QStringLiteral("--%1 takes a length in seconds, M:SS or H:MM:SS, not %2")
                                 .arg(key, options.value(key)));
        *target = ms;
    }
    // Asked before the index is opened. --index, --demos and --format put nothing into the query,
    // so they do not count as something to search for.
    if (q.isEmpty())
        return cli::fail(QStringLiteral("search needs something to search for (--player, --chat, --speaker, --map, "
                                        "--server, --any, --game-type, --protocol, --since, --until, --min-length, "
                                        "--max-length)"));

    cli::Exit code = cli::Exit::Done;
    const std::unique_ptr<demoindex::CollectionIndex> index = searchedIndex(options, code);
    if (!index)
        return code;
    // These are declared outside the try because the output below needs them. All reading of the
    // index happens inside it and nothing is printed until it is over, so a database error leaves
    // no half-written table on stdout.
    search::Result result;
    QString root;
    std::vector<std::pair<DemoEntry, search::Match>> rows;
    try {
        search::Searcher searcher(*index);
        // The largest possible limit, so the command line gets all matches and not a first
        // portion.
        result = searcher.run(q, std::numeric_limits<std::size_t>::max());
        if (!result.error.isEmpty())
            return cli::fail(result.error);
        root = keysRoot(options, *index);
        // Matches come by demo: each demo's row is read once, by one prepared statement.
        search::DemoRows demoRows(*index);
        std::int64_t rowOf = 0;
        std::optional<DemoEntry> row;
        for (search::Match& m : result.matches) {
            // rowOf means something only while row holds a value, hence the test of row first. For
            // matches of the demos 7, 7, 9 the rows of 7 and 9 are read once each.
            if (!row || rowOf != m.demoId) {
                row = demoRows.row(m.demoId);
                rowOf = m.demoId;
            }
            // The row is copied, since the next match may belong to the same demo, while the match
            // is moved out. A match whose demo has no row is dropped, which is why the output and
            // the exit code go by rows and not by result.matches.
            if (row)
                rows.emplace_back(*row, std::move(m));
        }
    } catch (const sqlite::Error& e) {
        return cli::fail(cli::Exit::Damaged,
                         QStringLiteral("the collection index %1 failed: %2").arg(index->path(), QString::fromUtf8(e.what())));
    }

    QStringList names = cli::catalogueFieldNames();
    QTextStream& out = cli::out();
    if (format == cli::Format::Tsv) {
        // The header and the rows are built separately: catalogueFields has to give its values in
        // the order of these names, with the match line last in both.
        out << names.join(QLatin1Char('\t')) << "\tMatch\n";
        for (const auto& [row, match] : rows) {
            out << cli::tsvRow(cli::catalogueFields(row, root, row.DurationMs) << match.line);
        }
    } else {
        // Each match as the catalogue's object with its Match, its kind and (a chat line)
        // its game time in milliseconds.
        out << "{\n  \"matches\": [";
        bool first = true;
        for (const auto& [row, match] : rows) {
            out << (first ? "\n    " : ",\n    ");
            first = false;
            // The text starts with a comma because it is added to the fields of an object already
            // begun. All three values go into one arg call: chained calls would also replace a %2
            // that happens to stand in a chat line. A negative game time means there is none and
            // becomes null.
            const QString extra = QStringLiteral(", \"Match\": %1, \"Kind\": \"%2\", \"GameMs\": %3")
                                      .arg(cli::jsonString(match.line), QLatin1String(kindName(match.kind)),
                                           match.gameMs < 0 ? QStringLiteral("null") : QString::number(match.gameMs));
            cli::writeJsonRow(out, names, cli::catalogueFields(row, root, row.DurationMs), extra);
        }
        // With no rows the bracket closes at once, as an empty array, so the output is valid JSON
        // either way.
        out << (rows.empty() ? "]\n}\n" : "\n  ]\n}\n");
    }
    // An empty result still prints its header or empty array; only the exit code tells a script
    // that nothing was found.
    return rows.empty() ? cli::Exit::NothingMatched : cli::Exit::Done;
}

// duplicates [--index FILE] [--demos DIR] [--nodes DIR] [--format tsv|json]
cli::Exit runDuplicates(const QStringList& args)
{
    QHash<QString, QString> options;
    const QStringList known{QStringLiteral("index"), QStringLiteral("demos"), QStringLiteral("nodes"),
                            QStringLiteral("format")};
    if (const cli::Exit code = cli::parseOptionsOnly(args, known, options); code != cli::Exit::Done)
        return code;
    cli::Format format;
    if (!cli::formatOption(options, format))
        return cli::Exit::Usage;
    // This value counts only when --nodes was given; otherwise it is replaced below.
    QString nodeDir = cli::directoryOption(options.value(QStringLiteral("nodes")));
    if (options.contains(QStringLiteral("nodes"))) {
        if (!platform::isDirectory(nodeDir) || !platform::isReadable(nodeDir))
            return cli::fail(cli::Exit::Unreadable, QStringLiteral("cannot read the node directory %1").arg(nodeDir));
    } else {
        // The default folder is not checked for being there, unlike one named by the user, whose
        // absence ends the command.
        nodeDir = AppPaths::descriptionDirOf(cli::programDir()) + QStringLiteral("/vdir");
    }
    cli::Exit code = cli::Exit::Done;
    const std::unique_ptr<demoindex::CollectionIndex> index = searchedIndex(options, code);
    if (!index)
        return code;

    struct Member {
        DemoEntry row;
        QString key;
        QStringList folders;
    };
    // Each group is a content hash with its demos, in the order findDuplicates returns them. As in
    // runSearch, everything is collected before the first line is printed.
    std::vector<std::pair<std::uint64_t, std::vector<Member>>> groups;
    try {
        // The keys are made relative to this root and then looked up among the keys of the node
        // files, so a root other than the one those files were written for finds no folders.
        const QString root = keysRoot(options, *index);
        const QHash<QString, QStringList> filings = FoldersByKey(nodeDir);
        search::DemoRows demoRows(*index);
        for (const search::DuplicateGroup& g : search::findDuplicates(*index)) {
            std::vector<Member> members;
            for (const std::int64_t id : g.demoIds) {
                std::optional<DemoEntry> row = demoRows.row(id);
                if (!row)
                    continue;
                Member m{std::move(*row), QString(), {}};
                // The key is made from m.row, because row has been moved from by now.
                m.key = KeyOfRow(m.row, root);
                // The lookup uses the case-folded key, while m.key keeps its own case for the
                // output. A demo that no node file holds gets an empty list.
                m.folders = filings.value(m.key.toCaseFolded());
                members.push_back(std::move(m));
            }
            groups.emplace_back(g.hash, std::move(members));
        }
    } catch (const sqlite::Error& e) {
        return cli::fail(cli::Exit::Damaged,
                         QStringLiteral("the collection index %1 failed: %2").arg(index->path(), QString::fromUtf8(e.what())));
    }

    // Always 16 hex digits, padded with zeros: 0x1f becomes 000000000000001f. In JSON it is a
    // string too, since many readers keep numbers as doubles, which cannot hold every 64-bit
    // value.
    const auto hashText = [](std::uint64_t hash) { return QStringLiteral("%1").arg(hash, 16, 16, QLatin1Char('0')); };
    QTextStream& out = cli::out();
    if (format == cli::Format::Tsv) {
        // One row per member; the folders that file it follow as one field each.
        out << "Group\tHash\tDemoname\tLocation\tDemoKey\tFolders\n";
        // The group number is the position in this output, counted from 1. It ties the rows of a
        // group together here and is no lasting identifier; the hash is the value to compare
        // between runs.
        for (std::size_t g = 0; g < groups.size(); ++g)
            for (const Member& m : groups[g].second) {
                // Rows differ in length: five fixed fields, then one for each folder. A demo filed
                // in two folders has seven fields under a header of six names, and one filed
                // nowhere has five.
                out << cli::tsvRow(QStringList{QString::number(g + 1), hashText(groups[g].first), m.row.Caption,
                                               m.row.column(ColLocation), m.key}
                                   << m.folders);
            }
    } else {
        out << "{\n  \"groups\": [";
        for (std::size_t g = 0; g < groups.size(); ++g) {
            out << (g ? ",\n    " : "\n    ") << "{\"Hash\": \"" << hashText(groups[g].first) << "\", \"Demos\": [";
            const auto& members = groups[g].second;
            for (std::size_t i = 0; i < members.size(); ++i) {
                const Member& m = members[i];
                QStringList folders;
                // Each folder name is quoted and escaped by itself before the join, so a comma
                // within a name stays inside its string.
                for (const QString& f : m.folders)
                    folders << cli::jsonString(f);
                out << (i ? ",\n      " : "\n      ") << "{\"Demoname\": " << cli::jsonString(m.row.Caption)
                    << ", \"Location\": " << cli::jsonString(m.row.column(ColLocation))
                    << ", \"DemoKey\": " << cli::jsonString(m.key) << ", \"Folders\": [" << folders.join(QStringLiteral(", "))
                    << "]}";
            }
            out << "\n    ]}";
        }
        out << (groups.empty() ? "]\n}\n" : "\n  ]\n}\n");
    }
    // As with search, finding no duplicates is not a failure but has its own exit code.
    return groups.empty() ? cli::Exit::NothingMatched : cli::Exit::Done;
}

} // namespace

// The usage text is written by hand: an option added to the known list of runSearch or
// runDuplicates has to be added here as well.
REELCASTER_CLI_COMMAND(search, "search",
                       "search [--index FILE] [--player P] [--chat TEXT] [--speaker S] [--map M] [--server S] "
                       "[--any TEXT] [--game-type T] [--protocol N] [--since DATE] [--until DATE] [--min-length L] "
                       "[--max-length L] [--demos DIR] [--format tsv|json]",
                       runSearch)
REELCASTER_CLI_COMMAND(duplicates, "duplicates",
                       "duplicates [--index FILE] [--demos DIR] [--nodes DIR] [--format tsv|json]", runDuplicates)
