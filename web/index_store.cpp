/*
 * Writes and reads the rows of the manual's index through SQLite statements. create_index_tables
 * must run first, on an empty database; index_writer then adds a row to pages, whose new id ties
 * the rows in texts and includes to it. store_counts belongs after the pages are in, since it
 * derives initials from pages and sections from initials. The writers don't look at the result of
 * a single step but ask failed() of the database after a group of them. On the reading side
 * index_roots checks the version before it trusts the tables' layout, and entry_of_row depends on
 * the column order of page_columns.
 */
#include "index_store.h"

#include <sqlite3.h>

namespace darvaze {

namespace {

// name_key keeps the lowered name beside the real one, so that a lookup without regard to case can
// use an index. The last INSERT is FTS5's way of setting the default rank: a match in the name
// weighs 10, in the description 4, in the headings 2 and in the body 1, while tags weigh 0, so
// that the words a search filters by don't shift the order.
const char schema[] = R"(
CREATE TABLE roots(rank INTEGER PRIMARY KEY, path TEXT NOT NULL);
CREATE TABLE directories(path TEXT PRIMARY KEY, mtime INTEGER NOT NULL) WITHOUT ROWID;
CREATE TABLE pages(
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  name_key TEXT NOT NULL,
  section TEXT NOT NULL,
  dir_section TEXT NOT NULL,
  language TEXT NOT NULL,
  root INTEGER NOT NULL,
  file TEXT NOT NULL,
  description TEXT NOT NULL,
  mtime INTEGER NOT NULL,
  size INTEGER NOT NULL);
CREATE INDEX pages_by_name ON pages(name_key, language);
CREATE INDEX pages_by_section ON pages(language, dir_section, name_key, name, section);
CREATE TABLE sections(language TEXT NOT NULL, section TEXT NOT NULL, pages INTEGER NOT NULL);
CREATE TABLE initials(language TEXT NOT NULL, section TEXT NOT NULL, prefix TEXT NOT NULL, pages INTEGER NOT NULL);
CREATE INDEX initials_of_section ON initials(language, section);
CREATE TABLE includes(page INTEGER NOT NULL, path TEXT NOT NULL, mtime INTEGER NOT NULL, size INTEGER NOT NULL);
CREATE INDEX includes_by_page ON includes(page);
CREATE VIRTUAL TABLE texts USING fts5(name, description, headings, body, tags,
  tokenize = 'unicode61 remove_diacritics 2');
INSERT INTO texts(texts, rank) VALUES('rank', 'bm25(10.0, 4.0, 2.0, 1.0, 0.0)');
)";

}  // namespace

namespace {

// A word of letters and digits, lower case, behind a letter that says
// what it names.
std::string tag(char kind, std::string_view value)
{
    // Other bytes are dropped, not replaced, because the tokenizer would split the tag in two at a
    // dash or a dot: "git-add" becomes "ngitadd". Names that differ in such bytes alone share a
    // tag, so a tag narrows a search but doesn't identify a page.
    std::string out(1, kind);
    for (char c : value) {
        if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'))
            out += c;
        else if (c >= 'A' && c <= 'Z')
            out += static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

}  // namespace

std::string language_tag(std::string_view language) { return tag('l', language); }
std::string section_tag(std::string_view section) { return tag('s', section); }
std::string name_tag(std::string_view name) { return tag('n', name); }

std::string name_key(std::string_view name)
{
    // Bytes outside A to Z stay as they are and the length doesn't change, which has_name_key
    // relies on when it compares the sizes first.
    std::string out(name);
    for (char &c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// The key must be lowered already, since the name's side alone is lowered here: "LS" has the key
// "ls", but "ls" doesn't have the key "LS". The lowering must stay the same as in name_key.
bool has_name_key(std::string_view name, std::string_view key)
{
    if (name.size() != key.size())
        return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != key[i])
            return false;
    }
    return true;
}

bool create_index_tables(database &db, const std::vector<std::string> &manpath)
{
    // The tables are created without IF NOT EXISTS, so this fails on a database that has them
    // already.
    if (!db.exec(schema))
        return false;
    statement root(db, "INSERT INTO roots(rank, path) VALUES(?, ?)");
    for (std::size_t i = 0; i < manpath.size(); ++i) {
        // The rank is the position in manpath, the same number that pages.root holds; reordering
        // one without the other would send pages to the wrong directory.
        root.bind(1, static_cast<std::int64_t>(i)).bind(2, manpath[i]);
        root.step();
        root.reset();
    }
    std::string version = "PRAGMA user_version = " + std::to_string(index_format);
    return db.exec(version.c_str()) && !db.failed();
}

std::vector<std::string> index_roots(const database &db)
{
    std::vector<std::string> out;
    statement version(db, "PRAGMA user_version");
    // SQLite gives a new database the user_version 0, so one without these tables is turned away
    // here, before roots is queried.
    if (!version.step() || version.integer(0) != index_format)
        return out;
    statement roots(db, "SELECT path FROM roots ORDER BY rank");
    while (roots.step())
        out.emplace_back(roots.text(0));
    return out;
}

// The statements are prepared here, so the tables must exist by now, and the database must outlive
// the writer, which keeps a reference to it.
index_writer::index_writer(const database &db)
    : db_(db),
      page_(db, "INSERT INTO pages(name, name_key, section, dir_section, language, root, file, description, mtime, "
                "size) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
      text_(db, "INSERT INTO texts(rowid, name, description, headings, body, tags) VALUES(?, ?, ?, ?, ?, ?)"),
      include_(db, "INSERT INTO includes(page, path, mtime, size) VALUES(?, ?, ?, ?)"),
      remove_page_(db, "DELETE FROM pages WHERE id = ?"),
      remove_text_(db, "DELETE FROM texts WHERE rowid = ?"),
      remove_includes_(db, "DELETE FROM includes WHERE page = ?")
{
}

bool index_writer::add_page(index_entry &page)
{
    page_.bind(1, page.name)
        .bind(2, name_key(page.name))
        .bind(3, page.section)
        .bind(4, page.dir_section)
        .bind(5, page.language)
        .bind(6, static_cast<std::int64_t>(page.root))
        .bind(7, page.file)
        .bind(8, page.description)
        .bind(9, page.mtime)
        .bind(10, page.size);
    page_.step();
    page_.reset();
    if (db_.failed())
        return false;
    // pages.id is an INTEGER PRIMARY KEY and so is the row id of the INSERT above. It has to be
    // read before another insert on this connection replaces it.
    page.id = sqlite3_last_insert_rowid(db_.handle());
    return true;
}

bool index_writer::add_text(const index_entry &page, const page_words &words)
{
    // The page's id becomes the row id of its text, so add_page must have set it before. For ls in
    // man1 in English the tags are "len s1 nls".
    text_.bind(1, page.id)
        .bind(2, words.names)
        .bind(3, words.description)
        .bind(4, words.headings)
        .bind(5, words.body)
        .bind(6, language_tag(page.language) + " " + section_tag(page.dir_section) + " " + name_tag(page.name));
    text_.step();
    text_.reset();
    return !db_.failed();
}

bool index_writer::add_includes(std::int64_t page, const std::vector<included_file> &files)
{
    for (const included_file &f : files) {
        include_.bind(1, page).bind(2, f.path).bind(3, f.mtime).bind(4, f.size);
        include_.step();
        include_.reset();
    }
    return !db_.failed();
}

bool index_writer::remove(std::int64_t page)
{
    // The three statements take the page's id as their one parameter. A page without text or
    // includes is no failure, as a DELETE may match nothing.
    for (statement *s : {&remove_page_, &remove_text_, &remove_includes_}) {
        s->bind(1, page);
        s->step();
        s->reset();
    }
    return !db_.failed();
}

bool store_directories(const database &db, const std::vector<watched_directory> &directories)
{
    statement clear(db, "DELETE FROM directories");
    clear.step();
    // A path that is listed twice keeps its last time instead of failing on the primary key.
    statement insert(db, "INSERT OR REPLACE INTO directories(path, mtime) VALUES(?, ?)");
    for (const watched_directory &d : directories) {
        insert.bind(1, d.path).bind(2, d.mtime);
        insert.step();
        insert.reset();
    }
    return !db.failed();
}

bool store_counts(const database &db)
{
    // A page found under two roots counts once, since name and section are counted together and
    // distinct; ls(1) and ls(1x) count as two. sections is summed from initials and must therefore
    // come second.
    return db.exec("DELETE FROM initials; INSERT INTO initials(language, section, prefix, pages) "
                   "SELECT language, dir_section, substr(name_key, 1, 2), count(DISTINCT name || '/' || section) "
                   "FROM pages GROUP BY language, dir_section, substr(name_key, 1, 2); "
                   "DELETE FROM sections; INSERT INTO sections(language, section, pages) "
                   "SELECT language, section, sum(pages) FROM initials GROUP BY language, section");
}

std::vector<watched_directory> stored_directories(const database &db)
{
    std::vector<watched_directory> out;
    statement rows(db, "SELECT path, mtime FROM directories");
    while (rows.step())
        out.push_back({std::string(rows.text(0)), rows.integer(1)});
    return out;
}

index_entry entry_of_row(const statement &row, int first)
{
    // The offsets follow page_columns, which leaves out name_key; a column added there in the
    // middle shifts those after it here.
    index_entry e;
    e.id = row.integer(first);
    e.name = row.text(first + 1);
    e.section = row.text(first + 2);
    e.dir_section = row.text(first + 3);
    e.language = row.text(first + 4);
    e.root = static_cast<std::uint32_t>(row.integer(first + 5));
    e.file = row.text(first + 6);
    e.description = row.text(first + 7);
    e.mtime = row.integer(first + 8);
    e.size = row.integer(first + 9);
    return e;
}

}  // namespace darvaze
