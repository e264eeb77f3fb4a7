/*
 * Opens SQLite connections and runs prepared statements on them, keeping failures as text instead
 * of throwing. A failed open fills the caller's `problem` and returns a database without a handle;
 * later failures go to the connection's own problem_, where the first one stays. A statement holds
 * a reference to its database, which must therefore outlive it and stay in place. One that could
 * not be prepared ignores binds and yields no rows, so callers can check once at the end.
 */
#include "sqlite_db.h"

#include <sqlite3.h>

namespace darvaze {

namespace {

// A file name as the path of a file: URI, with the characters that a URI
// reads otherwise escaped.
std::string file_uri(const std::string &path)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out = "file:";
    for (char c : path) {
        auto u = static_cast<unsigned char>(c);
        // An unescaped '?' would end the path and begin the URI's parameters: "a?b" becomes
        // "a%3Fb", 0x3F giving hex[3] and hex[15].
        if (c == '%' || c == '?' || c == '#' || u < 0x20 || u >= 0x7f) {
            out += '%';
            out += hex[u >> 4];
            out += hex[u & 15];
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

database::~database()
{
    if (db_)
        sqlite3_close_v2(db_);
}

database::database(database &&other) noexcept : db_(other.db_), problem_(std::move(other.problem_))
{
    // Without this, both objects would close the same handle.
    other.db_ = nullptr;
}

database &database::operator=(database &&other) noexcept
{
    if (this != &other) {
        if (db_)
            sqlite3_close_v2(db_);
        db_ = other.db_;
        problem_ = std::move(other.problem_);
        other.db_ = nullptr;
    }
    return *this;
}

database database::open_unchanging(const std::string &path, std::string &problem)
{
    sqlite3 *db = nullptr;
    // Added after the escaping, so that this '?' does begin the parameters.
    std::string uri = file_uri(path) + "?immutable=1";
    int rc = sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOFOLLOW, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite can leave a handle even when opening fails: its message is read first, then it is
        // closed.
        problem = path + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        sqlite3_close_v2(db);
        return {};
    }
    database out(db);
    // A request is a process of its own that reads the file once: read
    // calls into a cache of a fair size cost it less than faulting in a
    // mapping page by page.
    out.exec("PRAGMA cache_size = -32768");
    return out;
}

database database::open_writable(const std::string &path, std::string &problem)
{
    sqlite3 *db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW,
                             nullptr);
    if (rc != SQLITE_OK) {
        problem = path + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        sqlite3_close_v2(db);
        return {};
    }
    return database(db);
}

database database::in_memory(std::string &problem)
{
    sqlite3 *db = nullptr;
    int rc = sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        problem = std::string("a database in memory: ") + sqlite3_errstr(rc);
        sqlite3_close_v2(db);
        return {};
    }
    return database(db);
}

void database::note_failure(std::string_view what) const
{
    // Later failures are often consequences of the first, so they do not replace it.
    if (problem_.empty())
        problem_ = std::string(what) + ": " + (db_ ? sqlite3_errmsg(db_) : "no database");
}

bool database::exec(const char *sql) const
{
    if (!db_) {
        note_failure("no database");
        return false;
    }
    char *message = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        if (problem_.empty())
            problem_ = message ? message : sqlite3_errmsg(db_);
        sqlite3_free(message);
        return false;
    }
    return true;
}

statement::statement(const database &db, const char *sql) : db_(db)
{
    if (!db.ok()) {
        db.note_failure("no database");
        return;
    }
    if (sqlite3_prepare_v2(db.handle(), sql, -1, &stmt_, nullptr) != SQLITE_OK) {
        db.note_failure(sql);
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
    }
}

statement::~statement() { sqlite3_finalize(stmt_); }

statement &statement::bind(int index, std::string_view text)
{
    // A view whose data() is null binds SQL NULL, not an empty text.
    if (stmt_ && sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8) !=
                     SQLITE_OK)
        db_.note_failure("a parameter");
    return *this;
}

statement &statement::bind(int index, std::int64_t number)
{
    if (stmt_ && sqlite3_bind_int64(stmt_, index, number) != SQLITE_OK)
        db_.note_failure("a parameter");
    return *this;
}

bool statement::step()
{
    if (!stmt_)
        return false;
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return true;
    // False means the end or a failure; the connection's failed() tells which.
    if (rc != SQLITE_DONE)
        db_.note_failure(sqlite3_sql(stmt_));
    return false;
}

void statement::reset()
{
    // The result is ignored: it repeats the last step's error, already noted there.
    if (stmt_)
        sqlite3_reset(stmt_);
}

std::string_view statement::text(int column) const
{
    if (!stmt_)
        return {};
    // The text is fetched first because that may convert the value, and the byte count must be the
    // converted text's. SQL NULL gives an empty view.
    const unsigned char *t = sqlite3_column_text(stmt_, column);
    int n = sqlite3_column_bytes(stmt_, column);
    return t ? std::string_view(reinterpret_cast<const char *>(t), static_cast<std::size_t>(n)) : std::string_view();
}

std::int64_t statement::integer(int column) const { return stmt_ ? sqlite3_column_int64(stmt_, column) : 0; }

}  // namespace darvaze
