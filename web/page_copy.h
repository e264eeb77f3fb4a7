// The converter reads a page as a file, from the root of its manual tree
// (so that ".so man3/other.3" resolves there). A page is therefore copied,
// decompressed when its name says so, into a fresh tree of the same
// layout, together with the files it includes by relative ".so" lines;
// the converter then reads nothing of the served tree itself.
#pragma once

#include <string>

#include "spawn.h"

namespace darvaze {

// Limits of one copy: the files included in all, and the depth of
// includes inside includes.
constexpr int max_included_files = 64;
constexpr int max_include_depth = 8;

// A fresh directory under `parent` (named darvaze.XXXXXX), removed with
// everything in it when the object goes away. While it lives, its process
// holds a lock on it, which ends with the process however it ends.
class scratch_tree {
public:
    explicit scratch_tree(const std::string &parent);
    ~scratch_tree();
    scratch_tree(const scratch_tree &) = delete;
    scratch_tree &operator=(const scratch_tree &) = delete;
    bool ok() const { return !path_.empty(); }
    const std::string &path() const { return path_; }

private:
    std::string path_;
    int lock_ = -1;
};

// Removes the scratch trees under `parent` that their processes left
// behind when they were killed: those of this user whose lock no process
// holds, made at least `min_age_seconds` ago (a tree being made is not
// locked yet). Returns how many were removed.
int remove_stale_scratch_trees(const std::string &parent, int min_age_seconds = 60);

// What became of a copy: the copy's path, or why there is none.
struct page_copy {
    enum { copied, unreadable, timed_out } state = unreadable;
    std::string path;     // the copy, TREE/manX/NAME
    std::string problem;  // when not copied: what went wrong (for the server's log)
    std::string notes;    // includes that were not copied and why, one a line
};

// Copies ROOT/manX/FILE (`page`, inside `root`) to TREE/manX/NAME, NAME
// being FILE without a compression extension, and each file named by a
// relative ".so" line of it (or of what it includes) from ROOT to the
// same place under TREE. Every file read must be a regular file whose
// real path lies inside ROOT itself (tree_file.h, tree_boundary), the page
// inside the directory above ROOT (include_boundary, where the index
// takes pages from); others are not read at all. The page itself must be had;
// include names that are not plain relative paths, or that no acceptable
// file answers, are left for the converter to report. The decompressors
// run must end before `deadline`, or the copy ends as timed_out.
page_copy copy_page(const std::string &page, const std::string &root, const std::string &tree,
                    deadline_clock::time_point deadline = deadline_clock::time_point::max());

// The file a ".so" line names, when the line is one and the name is a
// plain relative path (components of letters, digits and . _ - + : @,
// none of them "." or ".."); else empty.
std::string included_name(const std::string &line);

}  // namespace darvaze
