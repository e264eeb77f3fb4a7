// The index of the manual as a request sees it: the index file of the
// cache directory opened read-only, each answer looking up only what it
// needs; or, while there is none yet (or none can be kept), a listing of
// the tree made for the request, with names and sections but without
// descriptions and text. A request never builds the index: it starts the
// builder in a process of its own when the index is missing or out of
// date, and goes on with what it has.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "index_store.h"
#include "settings.h"
#include "tree_file.h"

namespace darvaze {

// How long an index found current is trusted before the builder checks
// every file again (for pages edited in place, which change no
// directory's time).
constexpr int recheck_seconds = 120;

struct manual_index {
    database db;
    std::vector<std::string> roots;  // the manual path it lists
    bool complete = false;           // descriptions and full text are in it (not a listing)
    bool stale = false;              // the tree has changed since it was built

    // The full path of an entry's file.
    std::string path_of(const index_entry &e) const { return roots[e.root] + "/" + e.file; }
};

// Opens the index for a request. When there is no index file for this
// manual path, the result is a listing of the tree (only of the pages
// whose name `wanted` accepts, when given). Null, with `problem`, only
// when not even a listing can be had; `notes` gathers lines for the
// server's log (a cache directory refused, a builder that failed).
std::optional<manual_index> open_index(const settings &s, const std::function<bool(std::string_view)> &wanted,
                                       std::string &problem, std::vector<std::string> &notes);

// A listing of the tree as an index in memory: the pages `wanted`
// accepts (all when not given), with their descriptions when `describe`
// (read on `threads` threads).
std::optional<manual_index> listing_index(const std::vector<std::string> &manpath,
                                          const std::function<bool(std::string_view)> &wanted, bool describe,
                                          unsigned threads, std::string &problem);

// Starts the builder in a process of its own, detached from the request
// (its own session, standard streams on /dev/null), unless one is running
// or the last one began less than a few seconds ago or failed less than
// a few minutes ago, or the deployment leaves building to
// "darvaze --update-index" (DARVAZE_INDEX_BUILDER=off). True when one was
// started.
bool start_index_update(const settings &s, std::string &problem);

// The command "darvaze --update-index": brings the index of the
// deployment that `env` describes up to date in this process, after the
// builder that runs, if any, has ended. Prints what it did; returns the
// exit status (0: the index is current).
int update_index_now(const environment &env);

// Whether the file of `e` is no longer what the index read (edited in
// place, or gone).
bool changed_since_indexed(const manual_index &index, const index_entry &e);

}  // namespace darvaze
