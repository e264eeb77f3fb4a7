// A thin hold on SQLite: a database connection and its prepared
// statements, closed when they go away. A failure is kept as the
// connection's first problem rather than thrown, so that a caller reads
// its results, and checks once at the end whether they are whole.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace darvaze {

class database {
public:
    database() = default;
    ~database();
    database(database &&other) noexcept;
    database &operator=(database &&other) noexcept;
    database(const database &) = delete;
    database &operator=(const database &) = delete;

    // A file that no one changes while it is open (a new one is renamed
    // over it instead): no locks, no journal. Not ok() when it cannot be
    // opened; a symbolic link is not followed.
    static database open_unchanging(const std::string &path, std::string &problem);
    // A file opened for writing, made when missing; a link is not followed.
    static database open_writable(const std::string &path, std::string &problem);
    // A database in memory, gone with the object.
    static database in_memory(std::string &problem);

    bool ok() const { return db_ != nullptr; }
    sqlite3 *handle() const { return db_; }

    // Runs statements without results; false (and the problem kept) on failure.
    bool exec(const char *sql) const;

    // The first failure seen on this connection, or empty.
    const std::string &problem() const { return problem_; }
    bool failed() const { return !problem_.empty(); }
    void note_failure(std::string_view what) const;

private:
    explicit database(sqlite3 *db) : db_(db) {}
    sqlite3 *db_ = nullptr;
    mutable std::string problem_;
};

class statement {
public:
    statement(const database &db, const char *sql);
    ~statement();
    statement(const statement &) = delete;
    statement &operator=(const statement &) = delete;

    bool ok() const { return stmt_ != nullptr; }
    // Parameters count from 1, as SQLite's do. The text is copied.
    statement &bind(int index, std::string_view text);
    statement &bind(int index, std::int64_t number);
    // The next row: true while there is one; a failure ends the rows and
    // is noted on the connection.
    bool step();
    // Ready to run again, with its parameters kept.
    void reset();
    // Columns count from 0. A text is valid until the next step.
    std::string_view text(int column) const;
    std::int64_t integer(int column) const;

private:
    const database &db_;
    sqlite3_stmt *stmt_ = nullptr;
};

}  // namespace darvaze
