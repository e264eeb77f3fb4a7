// The files of a manual tree: what a page file is named, how it is
// decompressed, whether a path lies in the manual path, and the
// environment of the programs the front runs.
#pragma once

#include <string>
#include <vector>

#include "settings.h"
#include "spawn.h"

namespace darvaze {

// The environment the converter runs in: a fixed PATH, the browser's
// configuration file, and the sanitizer and build-date variables passed
// on when the front has them.
std::vector<std::string> child_environment(const settings &s, const environment &env);

// Whether `path` is ROOT/manX/FILE for a ROOT of the manual path, with no
// "." or ".." components, naming a regular file; ROOT is stored in `root`.
bool inside_manual_path(const std::string &path, const std::vector<std::string> &manpath, std::string &root);

// The name of a page file without the compression extension and the
// section extension ("ls.1.gz" -> "ls"); empty when there is none.
std::string page_name_of_file(const std::string &file);

// The decompressor for a file name by its extension (its argument vector
// up to the file name), or empty for a file read as it is.
std::vector<std::string> decompressor_for(const std::string &file);

}  // namespace darvaze
