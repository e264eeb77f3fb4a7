// The static site's files, written only inside the site's directory and
// never through a link planted there: its directories are made and opened
// one by one without following a link (a link or anything else in a
// directory's place is an error), and each file is written anew beside
// its place and renamed into it, so that whatever stood there (a link, a
// hard link to a file elsewhere) is replaced, never written through.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "tree_file.h"

namespace darvaze {

// An open directory of the site, and its path for messages.
struct site_directory {
    open_file fd;
    std::string path;
};

// The site's directory, made (with its parents) when missing. Its own
// path is the caller's to choose; only what lies inside it is guarded.
std::optional<site_directory> open_site(const std::string &path, std::string &problem);

// The directory `name` (one component) inside `dir`, made when missing;
// nothing when something else stands there, a link included.
std::optional<site_directory> open_site_directory(const site_directory &dir, const std::string &name,
                                                  std::string &problem);

// Writes the file `name` (one component) of `dir` with `data`.
bool write_site_file(const site_directory &dir, const std::string &name, std::string_view data,
                     std::string &problem);

}  // namespace darvaze
