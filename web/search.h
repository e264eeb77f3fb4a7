// Finding pages in the index: by name and section as links and the search
// box give them, by prefix, by keyword over the NAME lines, and the names
// close to one that is not there.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "manual_index.h"

namespace darvaze {

// The pages of `name` in `section` (empty: any section), the best first:
// a file of exactly that section before one of its directory, then the
// sections in the configured order (the others after them), then the
// manual path's order. Names compare exactly; when nothing compares
// exactly, without regard to case.
std::vector<const index_entry *> find_pages(const manual_index &index, std::string_view name,
                                            std::string_view section, const std::vector<std::string> &sections);

// What the search box was given, read as a page: "printf", "printf(3)",
// "printf.3", "3 printf" or "printf 3". A name and section that find
// pages win over the plain reading ("ssh_config.5" names ssh_config in
// section 5 when the name with the dot has no page).
struct name_search {
    std::string name, section;
    std::vector<const index_entry *> pages;   // the pages found (best first)
    std::vector<const index_entry *> prefix;  // when none: pages whose name begins so
};
name_search search_name(const manual_index &index, std::string_view text, const std::vector<std::string> &sections);

// The pages whose name or description holds every word (without regard
// to case); names that hold a word first. At most `limit`.
std::vector<const index_entry *> search_keywords(const manual_index &index, const std::vector<std::string> &words,
                                                 std::size_t limit, bool &more);

// Up to `limit` names of the index close to `name`: the same without
// regard to case, beginning with it, or one or two edits away.
std::vector<std::string> close_names(const manual_index &index, std::string_view name, std::size_t limit);

// The sections of the man directories in the index, in the usual order:
// 1 to 9 (with their subsections), then the rest sorted.
std::vector<std::string> index_sections(const manual_index &index);

// The pages of one directory section, one per name and section (the first
// along the manual path), sorted by name without regard to case.
std::vector<const index_entry *> section_pages(const manual_index &index, std::string_view section);

// Whether section `a` comes before `b` in the usual order.
bool section_before(std::string_view a, std::string_view b);

// Splits a text into its words (blank-separated), at most `limit` of them.
std::vector<std::string> words_of(std::string_view text, std::size_t limit);

}  // namespace darvaze
