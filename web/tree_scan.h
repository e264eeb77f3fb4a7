// Listing a manual tree: the page files of every section directory of
// every directory of the manual path, in English (ROOT/manS) and in each
// language (ROOT/LANG/manS). Section directories, language directories
// and pages that lead out of their tree (a link to /etc, a page linked to
// a file elsewhere) are left out, and so are files that are no regular
// files.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace darvaze {

struct page_file {
    std::uint32_t root = 0;   // which directory of the manual path
    std::string language;     // "en", or the language directory's
    std::string dir_section;  // the section of its directory (man3 -> "3")
    std::string name;         // "ls", as the file is named
    std::string section;      // the file's section ("1", "3x", "1ssl")
    std::string file;         // its path under the root: "man1/ls.1.gz", "de/man1/ls.1.gz"
    std::int64_t mtime = 0;   // modification time (ns) and size, when asked for
    std::int64_t size = 0;    // (of the file a link leads to)
    bool link = false;        // a symbolic link to another file of the tree
};

// A directory whose modification time tells whether its listing changed:
// a root, a language directory, a section directory.
struct watched_directory {
    std::string path;
    std::int64_t mtime = -1;
};

struct tree_listing {
    std::vector<page_file> pages;  // one per root, language, section directory, name and section
    std::vector<watched_directory> directories;
};

// Lists the manual path. Only pages whose name `wanted` accepts are kept,
// when it is given; `with_times` takes each page's time and size (one
// more system call per page, which a lookup by name does without).
tree_listing list_tree(const std::vector<std::string> &manpath,
                       const std::function<bool(std::string_view name)> &wanted = {}, bool with_times = true);

// The modification time (ns) of a path, or -1 when it cannot be had.
std::int64_t modification_time(const std::string &path);

// The name of a page file without its compression extension and its
// section, and that section: "ls.1.gz" -> "ls", "1". False when the file
// name has no section.
bool split_page_file(std::string_view file, std::string &name, std::string &section);

}  // namespace darvaze
