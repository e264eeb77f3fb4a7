// Building the index of the manual and keeping it current. The builder
// lists the tree, keeps the rows of pages whose file and includes are
// unchanged, converts the new and changed pages (in worker processes, one
// per core) and writes the result into a new database beside the old
// one, which it then renames over it: a reader has the old file or the
// new one open, never a part. One builder at a time, by a lock file.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "settings.h"
#include "tree_file.h"

namespace darvaze {

// The files of the index in the cache directory, named after the manual
// path, so that fronts serving different trees may share the directory.
struct index_files {
    std::string database;  // "index-HASH.db"
    std::string lock;      // "index-HASH.lock"
};
index_files index_files_of(const std::vector<std::string> &manpath);

struct build_report {
    std::size_t pages = 0;      // pages in the index
    std::size_t converted = 0;  // of them: read and converted now
    std::size_t removed = 0;    // rows of pages that are gone or changed
    bool written = false;       // a new index was put in place
    std::string problem;        // why none could be, when it could not
};

// The lock on the index's builder, on the file `files.lock` of the cache
// directory (a regular file of the front's own, made when missing): taken
// at once or not at all, or waited for when `wait`. Not ok() when not had:
// `problem` says why, or is empty when another builder holds it.
open_file lock_index(const open_file &cache, const index_files &files, bool wait, std::string &problem);

// Brings the index of `s.manpath` in the cache directory up to date; the
// caller holds the lock. Nothing is written when nothing changed (the
// index file's time tells when it was last found current). False, with
// report.problem, when the new index could not be written; the old one
// stays then.
bool update_index(const settings &s, const open_file &cache, const std::string &cache_path, unsigned workers,
                  build_report &report);

}  // namespace darvaze
