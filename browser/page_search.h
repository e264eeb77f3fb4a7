// Which page files hold a word: the search of many pages' source text at
// once, for the search of all pages. Where the command interpreter allows
// (platform_search.h), pages are tested many to one grep run, in runs of
// consecutive files that share a decompressor and whose command fits a
// command buffer, so that a section of hundreds of pages costs a few runs
// rather than a run per page.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tovik {

// Calls found(file) for each of files whose text (decompressed when its
// name has a decompressor) holds word, taken as grep's pattern (in any case
// with ignore_case), in the order of files; each run's pages are reported before the next run starts. Under
// -d the commands are only shown and every page counts as holding the word.
// A page whose own command would not fit a command buffer is refused with a
// message and counts as not holding it.
void for_each_page_holding(const std::vector<std::string> &files, const std::string &word, bool ignore_case,
                           const std::function<void(const std::string &)> &found);

} // namespace tovik
