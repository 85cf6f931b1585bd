/*
 * Wraps a connection, its statements and its transactions so that destructors release SQLite's
 * handles and failures surface as Error. Database::open gives the connection, prepare makes a
 * Statement from it, and values then pass through bind, step and the column readers. A Statement
 * keeps the raw connection handle to read error details, while Transaction works through a
 * reference to the Database object. Those details live in the connection, so they are fetched
 * before a close or reset.
 */
#include "index/Sqlite.h"

#include "platform/NativeNames.h"

#include <sqlite3.h>

#include <string>
#include <utility>

namespace sqlite {

namespace {

QString messageOf(sqlite3* db, int rc)
{
    if (db)
        return QString::fromUtf8(sqlite3_errmsg(db));
    return QString::fromUtf8(sqlite3_errstr(rc));
}

[[noreturn]] void fail(sqlite3* db, int rc)
{
    // The connection's extended code is preferred for its detail; rc stands in when there is no
    // connection or it reports 0.
    const int code = db ? sqlite3_extended_errcode(db) : rc;
    throw Error(code ? code : rc, messageOf(db, rc));
}

} // namespace

Error::Error(int code, const QString& message)
    : std::runtime_error(message.toStdString()), m_code(code)
{
}

bool Error::damaged() const
{
    // Comparing the low byte catches the extended forms too: SQLITE_CORRUPT_INDEX is 779, and 779
    // & 0xFF is 11, SQLITE_CORRUPT.
    return primary() == SQLITE_CORRUPT || primary() == SQLITE_NOTADB;
}

bool Error::busy() const
{
    return primary() == SQLITE_BUSY || primary() == SQLITE_LOCKED;
}

// ---- Database ----------------------------------------------------------------------------

Database::~Database()
{
    close();
}

// The handle itself does not change, so statements prepared earlier stay usable after the move.
Database::Database(Database&& other) noexcept : m_db(std::exchange(other.m_db, nullptr)) {}

Database& Database::operator=(Database&& other) noexcept
{
    if (this != &other) {
        close();
        m_db = std::exchange(other.m_db, nullptr);
    }
    return *this;
}

Database Database::open(const QString& path)
{
    sqlite3* db = nullptr;
    // The path's exact bytes: SQLite hands them to open(2) unchanged.
    const QByteArray name = platform::encodeName(path);
    // SQLITE_OPEN_NOMUTEX leaves out the connection's own lock: two threads must not use it, or
    // its statements, at the same time.
    const int rc = sqlite3_open_v2(name.constData(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const int code = db ? sqlite3_extended_errcode(db) : rc;
        const QString message = messageOf(db, rc);
        sqlite3_close_v2(db);
        throw Error(code, message);
    }
    sqlite3_extended_result_codes(db, 1);
    return Database(db);
}

void Database::close()
{
    if (m_db) {
        // Statements still alive are finalised by their owners; close_v2 waits for them.
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

void Database::exec(const char* sql)
{
    char* error = nullptr;
    // Stops at the first failing statement; those before it keep their effect unless a transaction
    // encloses them.
    const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        const QString message = error ? QString::fromUtf8(error) : messageOf(m_db, rc);
        sqlite3_free(error);
        throw Error(sqlite3_extended_errcode(m_db), message);
    }
}

Statement Database::prepare(const char* sql)
{
    sqlite3_stmt* stmt = nullptr;
    // Compiles the first statement of sql and ignores text after it, unlike exec. The persistent
    // flag tells SQLite that the statement will be kept and reused.
    const int rc = sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    if (rc != SQLITE_OK)
        fail(m_db, rc);
    return Statement(m_db, stmt);
}

std::int64_t Database::queryInt(const char* sql)
{
    Statement s = prepare(sql);
    return s.step() ? s.int64(0) : 0;
}

QString Database::queryText(const char* sql)
{
    Statement s = prepare(sql);
    return s.step() ? s.text(0) : QString();
}

std::int64_t Database::lastInsertRowId() const
{
    return sqlite3_last_insert_rowid(m_db);
}

void Database::setBusyTimeout(int milliseconds)
{
    sqlite3_busy_timeout(m_db, milliseconds);
}

// ---- Statement ---------------------------------------------------------------------------

Statement::~Statement()
{
    sqlite3_finalize(m_stmt);
}

Statement::Statement(Statement&& other) noexcept
    : m_db(std::exchange(other.m_db, nullptr)), m_stmt(std::exchange(other.m_stmt, nullptr))
{
}

Statement& Statement::operator=(Statement&& other) noexcept
{
    if (this != &other) {
        sqlite3_finalize(m_stmt);
        m_db = std::exchange(other.m_db, nullptr);
        m_stmt = std::exchange(other.m_stmt, nullptr);
    }
    return *this;
}

void Statement::check(int rc) const
{
    if (rc != SQLITE_OK)
        fail(m_db, rc);
}

// SQLite refuses a bind between a step and the next reset, so a statement left by step() needs
// reset() first; run() has already reset it.
Statement& Statement::bind(int index, std::int64_t value)
{
    check(sqlite3_bind_int64(m_stmt, index, value));
    return *this;
}

Statement& Statement::bindBlob(int index, QByteArrayView bytes)
{
    // A zero-length blob, not NULL, for empty bytes.
    static const char empty = 0;
    check(sqlite3_bind_blob64(m_stmt, index, bytes.isEmpty() ? &empty : bytes.data(),
                              sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT));
    return *this;
}

Statement& Statement::bindText(int index, const QString& text)
{
    // A null QString becomes empty text, not NULL; bindNull stores NULL.
    const QByteArray utf8 = text.toUtf8();
    check(sqlite3_bind_text64(m_stmt, index, utf8.constData(), sqlite3_uint64(utf8.size()), SQLITE_TRANSIENT,
                              SQLITE_UTF8));
    return *this;
}

Statement& Statement::bindLatin1(int index, QByteArrayView latin1)
{
    // Each byte is its own character: ASCII stays, the rest takes two bytes of UTF-8.
    thread_local std::string utf8;
    utf8.clear();
    utf8.reserve(std::size_t(latin1.size()) * 2);
    for (const char c : latin1) {
        const unsigned char b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            utf8.push_back(char(b));
        } else {
            // The top two bits, then the low six: 0xE9 becomes 0xC3 0xA9.
            utf8.push_back(char(0xC0 | (b >> 6)));
            utf8.push_back(char(0x80 | (b & 0x3F)));
        }
    }
    // The copy that SQLITE_TRANSIENT asks for is needed, as the next call on this thread
    // overwrites the buffer.
    check(sqlite3_bind_text64(m_stmt, index, utf8.data(), sqlite3_uint64(utf8.size()), SQLITE_TRANSIENT, SQLITE_UTF8));
    return *this;
}

Statement& Statement::bindNull(int index)
{
    check(sqlite3_bind_null(m_stmt, index));
    return *this;
}

bool Statement::step()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    const int code = sqlite3_extended_errcode(m_db);
    const QString message = messageOf(m_db, rc);
    // Makes the statement ready for another try, once the code and message have been read.
    sqlite3_reset(m_stmt);
    throw Error(code ? code : rc, message);
}

void Statement::run()
{
    while (step()) {
    }
    sqlite3_reset(m_stmt);
}

void Statement::reset()
{
    sqlite3_reset(m_stmt);
    // sqlite3_reset keeps the bindings, hence this second call; a parameter not bound again then
    // reads as NULL.
    sqlite3_clear_bindings(m_stmt);
}

bool Statement::isNull(int column) const
{
    // Ask this before blob, text or int64 reads the column: a conversion there leaves the reported
    // type undefined.
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

std::int64_t Statement::int64(int column) const
{
    return sqlite3_column_int64(m_stmt, column);
}

QByteArray Statement::blob(int column) const
{
    // A zero-length blob gives a null pointer too, so it comes back the same as NULL. The bytes
    // are copied because the next step or reset ends the pointer's life.
    const void* data = sqlite3_column_blob(m_stmt, column);
    const int size = sqlite3_column_bytes(m_stmt, column);
    return data ? QByteArray(static_cast<const char*>(data), size) : QByteArray();
}

QString Statement::text(int column) const
{
    const unsigned char* data = sqlite3_column_text(m_stmt, column);
    const int size = sqlite3_column_bytes(m_stmt, column);
    return data ? QString::fromUtf8(reinterpret_cast<const char*>(data), size) : QString();
}

// ---- Transaction -------------------------------------------------------------------------

Transaction::Transaction(Database& db) : m_db(db)
{
    // If this throws, the object was never constructed, so its destructor does not run and no
    // rollback follows.
    m_db.exec("BEGIN IMMEDIATE");
}

Transaction::~Transaction()
{
    if (m_open) {
        try {
            m_db.exec("ROLLBACK");
        } catch (const Error&) {
            // The connection has already rolled back (a failed statement can end it).
        }
    }
}

void Transaction::commit()
{
    m_db.exec("COMMIT");
    // Cleared after COMMIT has succeeded: if that throws, as when busy, the destructor still rolls
    // back.
    m_open = false;
}

} // namespace sqlite
