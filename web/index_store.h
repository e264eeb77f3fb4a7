// The tables of the index of the manual, on SQLite:
//
//   roots(rank, path)                 the manual path, in order
//   directories(path, mtime)          the roots, language and section
//                                     directories, and their times when
//                                     the index was last brought up to date
//   pages(id, name, name_key, section, dir_section, language, root, file,
//         description, mtime, size)   one row per page
//   sections(language, section, pages) how many pages each section has
//   initials(language, section, prefix, pages)
//                                     and how many begin with each first
//                                     two letters of their name
//   includes(page, path, mtime, size) the files each page includes
//   texts(name, description, headings, body, tags)
//                                     the full text, FTS5, row id = page id;
//                                     tags holds the page's language,
//                                     section and name as words a search
//                                     filters and ranks by
//
// A request opens the file read-only and looks up what it needs; a new
// index is written into a file of its own and renamed over the old one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sqlite_db.h"
#include "tree_scan.h"

namespace darvaze {

// The version of the tables, kept as the database's user_version: an
// index of another version is built anew.
constexpr int index_format = 1;

struct index_entry {
    std::int64_t id = 0;
    std::string name;          // "ls", as the file is named
    std::string section;       // the file's section ("1", "3x", "1ssl")
    std::string dir_section;   // the section of its directory (man3 -> "3")
    std::string language;      // "en", "de", "pt_BR"
    std::uint32_t root = 0;    // which directory of the manual path
    std::string file;          // its path under the root: "man1/ls.1.gz", "de/man1/ls.1.gz"
    std::string description;   // the NAME line's text behind the dash
    std::int64_t mtime = 0;    // the file's time (ns) and size when indexed
    std::int64_t size = 0;
};

// Makes the tables in an empty database, for the manual path `manpath`.
bool create_index_tables(database &db, const std::vector<std::string> &manpath);

// The manual path an index was built for; empty when the database is no
// index of this version.
std::vector<std::string> index_roots(const database &db);

// The full text of a page: the words of its names, its description,
// headings and body.
struct page_words {
    std::string names, description, headings, body;
};

struct included_file {
    std::string path;
    std::int64_t mtime = -1;
    std::int64_t size = -1;
};

// Adds and removes pages, with statements prepared once.
class index_writer {
public:
    explicit index_writer(const database &db);
    // Adds a page without its full text; its id is set.
    bool add_page(index_entry &page);
    bool add_text(const index_entry &page, const page_words &words);
    bool add_includes(std::int64_t page, const std::vector<included_file> &files);
    // Removes a page with its text and includes.
    bool remove(std::int64_t page);

private:
    const database &db_;
    statement page_, text_, include_, remove_page_, remove_text_, remove_includes_;
};

// Counts the pages of each section of each language anew.
bool store_counts(const database &db);

// Replaces the watched directories.
bool store_directories(const database &db, const std::vector<watched_directory> &directories);
std::vector<watched_directory> stored_directories(const database &db);

// The columns of `pages` as index_entry reads them, for a SELECT:
// "SELECT " page_columns " FROM pages WHERE ...".
#define DARVAZE_PAGE_COLUMNS "id, name, section, dir_section, language, root, file, description, mtime, size"
inline constexpr const char *page_columns = DARVAZE_PAGE_COLUMNS;

// The entry in the current row of a statement that selected page_columns
// from column `first` on.
index_entry entry_of_row(const statement &row, int first = 0);

// The words of the tags column that stand for a language ("lptbr"), a
// section ("s3") and a page's name ("nzebraconf" for zebra.conf).
std::string language_tag(std::string_view language);
std::string section_tag(std::string_view section);
std::string name_tag(std::string_view name);

// A name as it is looked up without regard to case: ASCII letters lowered.
std::string name_key(std::string_view name);

// Whether `name_key(name)` is `key`, without making it.
bool has_name_key(std::string_view name, std::string_view key);

}  // namespace darvaze
