// Reading the text of a page file of the tree: plain files as they are,
// gzip files inflated in the front itself, other compressed files through
// their decompressor, which reads the file the front opened.
#pragma once

#include <cstddef>
#include <string>

#include "spawn.h"
#include "tree_file.h"

namespace darvaze {

// The most bytes of one page's text (after decompression) that are read.
constexpr std::size_t max_page_bytes = 32 * 1024 * 1024;

// How reading one file of the tree ended.
enum class read_result { ok, failed, timed_out };

// The whole text of the open file `file`, named `name` (its compression
// extension tells how to read it), at most `limit` bytes; a longer text
// fails. A decompressor still running at `deadline` is stopped.
read_result read_page_text(const std::string &name, const open_file &file, deadline_clock::time_point deadline,
                           std::string &text, std::size_t limit = max_page_bytes);

// The beginning of the text: at least `want` bytes of it when it has that
// many (more may come); never fails for a text that is too long. Used
// where only the head of a page matters (its NAME line).
read_result read_page_head(const std::string &name, const open_file &file, deadline_clock::time_point deadline,
                           std::string &text, std::size_t want);

}  // namespace darvaze
