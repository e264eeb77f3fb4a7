// Finding pages: the browser's own lookup (tovik -W) along the configured
// manual path, and the sections and page names the contents pages show.
#pragma once

#include <string>
#include <vector>

#include "settings.h"
#include "spawn.h"

namespace darvaze {

struct found_page {
    enum { found, not_found, failed, timed_out } state = not_found;
    std::string path;   // the page file: ROOT/manSECTION/FILE
    std::string root;   // the manual-path directory that holds it
    std::string detail; // for failed: what went wrong (for the server's log)
};

// The environment the browser and the converter run in: a fixed PATH,
// the lookup's configuration file, and the sanitizer and build-date
// variables passed on when the front has them.
std::vector<std::string> child_environment(const settings &s, const environment &env);

// Runs tovik -W for the page. `section` may be empty (the configured
// section list is searched). The name and section must have been checked
// (query.h); the name is never one the browser would read as a section.
// A lookup still running at `deadline` is stopped: timed_out.
found_page find_page(const settings &s, const environment &env, const std::string &section,
                     const std::string &name,
                     deadline_clock::time_point deadline = deadline_clock::time_point::max());

// Whether `path` is ROOT/manX/FILE for a ROOT of the manual path, with no
// "." or ".." components, naming a regular file; ROOT is stored in `root`.
bool inside_manual_path(const std::string &path, const std::vector<std::string> &manpath, std::string &root);

// The sections whose man directories exist along the manual path, those
// of the section list first in its order, then the rest in sorted order.
std::vector<std::string> sections_present(const settings &s);

// The page names of one section along the manual path, sorted, without
// repeats: file names of manSECTION without their compression and section
// extensions; only names that a request may ask for.
std::vector<std::string> pages_of_section(const settings &s, const std::string &section);

// The name of a page file without the compression extension and the
// section extension ("ls.1.gz" -> "ls"); empty when there is none.
std::string page_name_of_file(const std::string &file);

// The decompressor for a file name by its extension (its argument vector
// up to the file name), or empty for a file read as it is.
std::vector<std::string> decompressor_for(const std::string &file);

}  // namespace darvaze
