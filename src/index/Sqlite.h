#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <stdexcept>

struct sqlite3;
struct sqlite3_stmt;

// A thin owner of SQLite's C API: a database connection, prepared statements with their
// bindings, columns and steps, and transactions. Every query is a statement prepared from
// constant text with its values bound as parameters; no value is ever pasted into SQL.
// Failures raise sqlite::Error with SQLite's result code and message.
namespace sqlite {

class Error : public std::runtime_error {
public:
    Error(int code, const QString& message);
    // SQLite's extended result code (SQLITE_CORRUPT, SQLITE_BUSY, SQLITE_IOERR_SHORT_READ...).
    int code() const { return m_code; }
    // The primary result code (the extended code's low byte).
    int primary() const { return m_code & 0xFF; }
    // The database file is not one, or is damaged (SQLITE_NOTADB, SQLITE_CORRUPT).
    bool damaged() const;
    // Another connection holds a lock that did not go within the busy timeout.
    bool busy() const;

private:
    int m_code;
};

class Statement;

class Database {
public:
    Database() = default;
    ~Database();
    Database(Database&& other) noexcept;
    Database& operator=(Database&& other) noexcept;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Opens (and creates when missing) the database at path, by the exact bytes of the
    // name (platform/NativeNames.h). An empty path opens a private temporary database that
    // is deleted when it is closed. Throws Error.
    static Database open(const QString& path);

    bool isOpen() const { return m_db != nullptr; }
    void close();

    // Runs statements of constant text that take no values (schema, pragmas).
    void exec(const char* sql);
    Statement prepare(const char* sql);
    // The single value of a constant query (a pragma, a count); 0 when it gives no row.
    std::int64_t queryInt(const char* sql);
    // The text of the first column of a constant query's first row.
    QString queryText(const char* sql);

    std::int64_t lastInsertRowId() const;
    // How long a statement waits for another connection's lock before it fails with busy.
    void setBusyTimeout(int milliseconds);

    sqlite3* handle() const { return m_db; }

private:
    explicit Database(sqlite3* db) : m_db(db) {}
    sqlite3* m_db = nullptr;
};

// A prepared statement. Parameters are numbered from 1, columns from 0, as in SQLite.
class Statement {
public:
    Statement() = default;
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int index, std::int64_t value);
    Statement& bind(int index, int value) { return bind(index, std::int64_t(value)); }
    Statement& bind(int index, bool value) { return bind(index, std::int64_t(value)); }
    // Bytes as a BLOB (names, paths: compared byte for byte).
    Statement& bindBlob(int index, QByteArrayView bytes);
    // Text, stored as UTF-8.
    Statement& bindText(int index, const QString& text);
    // Latin-1 bytes (text from a demo) as text, stored as UTF-8.
    Statement& bindLatin1(int index, QByteArrayView latin1);
    Statement& bindNull(int index);

    // One step: true when a row is ready, false when the statement is done. Throws Error.
    bool step();
    // Runs a statement that gives no rows and makes it ready again (bindings kept).
    void run();
    // Makes the statement ready to run again and clears its bindings.
    void reset();

    bool isNull(int column) const;
    std::int64_t int64(int column) const;
    int int32(int column) const { return static_cast<int>(int64(column)); }
    QByteArray blob(int column) const;
    QString text(int column) const;

private:
    friend class Database;
    Statement(sqlite3* db, sqlite3_stmt* stmt) : m_db(db), m_stmt(stmt) {}
    void check(int rc) const;
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
};

// A write transaction (BEGIN IMMEDIATE: the write lock is taken at once, so a second writer
// waits at the start instead of failing halfway). Rolled back when it ends without commit.
class Transaction {
public:
    explicit Transaction(Database& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

private:
    Database& m_db;
    bool m_open = true;
};

} // namespace sqlite
