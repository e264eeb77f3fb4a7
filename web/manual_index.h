// The index of the manual tree: every page file of every man directory
// along the manual path, with its name, its section and the description
// of its NAME line. The front reads it instead of listing directories on
// every request; it is built from the tree, kept in the cache directory as
// one file, and built anew when a directory of the tree has changed.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cache_dir.h"
#include "settings.h"

namespace darvaze {

// Bounds of an index: the pages and the bytes of its file.
constexpr std::size_t max_index_entries = 1000000;
constexpr std::size_t max_index_bytes = 256u * 1024 * 1024;

struct index_entry {
    std::string_view name;         // "ls", as the file is named
    std::string_view section;      // the file's section ("1", "3x", "1ssl")
    std::string_view dir_section;  // the section of its directory (man3 -> "3")
    std::string_view file;         // its path under the root: "man1/ls.1.gz"
    std::string_view description;  // the NAME line's text behind the dash
    std::uint32_t root = 0;        // which directory of the manual path
    std::int64_t mtime = 0;        // the file's modification time (ns)
    std::uint64_t size = 0;        // and size, to tell it unchanged
};

// A directory whose modification time tells whether the index is current.
struct watched_directory {
    std::string_view path;
    std::int64_t mtime = 0;  // -1: it did not exist
};

class manual_index {
public:
    // Reads an index from its bytes (a mapped file or a built one); null
    // when the bytes are not a well-formed index. Every offset and length
    // in them is checked here, so that a damaged file cannot lead a read
    // astray.
    static std::shared_ptr<const manual_index> from_bytes(std::string_view bytes, std::string &problem,
                                                          mapped_file mapping = {}, std::string owned = {});

    const std::vector<std::string_view> &roots() const { return roots_; }
    const std::vector<watched_directory> &watched() const { return watched_; }
    // Sorted by name without regard to case, then by name, root and section.
    const std::vector<index_entry> &entries() const { return entries_; }
    std::string_view bytes() const { return bytes_; }

    // Whether the index was built for this manual path and no watched
    // directory has changed since.
    bool current_for(const std::vector<std::string> &manpath) const;

    // The full path of an entry's file.
    std::string path_of(const index_entry &e) const { return std::string(roots_[e.root]) + "/" + std::string(e.file); }

private:
    mapped_file mapping_;
    std::string owned_;
    std::string_view bytes_;
    std::vector<std::string_view> roots_;
    std::vector<watched_directory> watched_;
    std::vector<index_entry> entries_;
};

// Builds the index of `manpath` from the tree. Descriptions of files whose
// time and size are unchanged since `previous` are taken from it; the
// others are read on `threads` threads. Empty with `problem` set when the
// tree is beyond the bounds.
std::string build_index_bytes(const std::vector<std::string> &manpath, const manual_index *previous,
                              unsigned threads, std::string &problem);

// The index for the settings: the one in the cache directory when it is
// current, else one built now (under a lock, so that requests that come
// together build it once) and stored there; while another request is
// building it, the older one. Null, with `problem`, when none can be had
// by `deadline`.
std::shared_ptr<const manual_index> open_index(const settings &s, std::chrono::steady_clock::time_point deadline,
                                               std::string &problem);

// The name of a page file without its compression extension and its
// section, and that section: "ls.1.gz" -> "ls", "1". False when the file
// name has no section.
bool split_page_file(std::string_view file, std::string &name, std::string &section);

}  // namespace darvaze
