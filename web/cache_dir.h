// The directory where the front keeps what it builds (the index of the
// manual, converted pages): opened without following a link, refused when
// someone else owns it or may write into it; files in it are written
// under a fresh exclusive name and put in place by a rename, so that a
// reader sees the old file or the new one, never a part.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "tree_file.h"

namespace darvaze {

// Opens the directory `path` (creating its last component, mode 0700,
// when it is missing). Not ok() when it cannot be had safely; `problem`
// tells why.
open_file open_cache_directory(const std::string &path, std::string &problem);

// Writes `data` as the file `name` of the directory: into a new file of
// an exclusive name first, renamed over `name` when it is complete.
bool replace_cache_file(const open_file &dir, const std::string &name, std::string_view data, std::string &problem);

}  // namespace darvaze
