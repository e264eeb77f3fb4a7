// Finding pages in the index: by name and section as links and the search
// box give them, by prefix, by keyword over the NAME lines, the names
// close to one that is not there, and what a section, a language and the
// whole index hold. Each is one or a few queries of the index; nothing
// reads it whole. A `language` of "" means every language.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "manual_index.h"

namespace darvaze {

// The pages of `name` in `section` (empty: any section), the best first:
// a file of exactly that section before one of its directory, then the
// sections in the configured order (the others after them), then the
// manual path's order. Names compare exactly; when nothing compares
// exactly, without regard to case. One page per name, section and
// language.
std::vector<index_entry> find_pages(const manual_index &index, std::string_view name, std::string_view section,
                                    const std::vector<std::string> &sections, std::string_view language);

// The languages among `pages`, in the order they first come.
std::vector<std::string> languages_of(const std::vector<index_entry> &pages);

// Those of `pages` in one language.
std::vector<index_entry> in_language(const std::vector<index_entry> &pages, std::string_view language);

// What the search box was given, read as a page: "printf", "printf(3)",
// "printf.3", "3 printf" or "printf 3". A name and section that find
// pages win over the plain reading ("ssh_config.5" names ssh_config in
// section 5 when the name with the dot has no page).
struct name_search {
    std::string name, section;
    std::vector<index_entry> pages;   // the pages found (best first)
    std::vector<index_entry> prefix;  // when none: pages whose name begins so
};
name_search search_name(const manual_index &index, std::string_view text, const std::vector<std::string> &sections,
                        std::string_view language);

// The readings of a search-box text as (name, section), in the order they
// are tried.
std::vector<std::pair<std::string, std::string>> name_readings(std::string_view text);

// The pages whose name or description holds every word (without regard
// to case); names that hold a word first. At most `limit`.
std::vector<index_entry> search_keywords(const manual_index &index, const std::vector<std::string> &words,
                                         std::size_t limit, bool &more, std::string_view language);

// Up to `limit` names of the index close to `name`: the same without
// regard to case, beginning with it, or one or two edits away.
std::vector<std::string> close_names(const manual_index &index, std::string_view name, std::size_t limit,
                                     std::string_view language);

struct counted {
    std::string key;  // a section, a language or an initial
    std::size_t pages = 0;
};

// The sections of the man directories in one language, in the usual
// order (1 to 9 with their subsections, then the rest sorted), with the
// number of pages of each.
std::vector<counted> index_sections(const manual_index &index, std::string_view language);

// The languages of the index with their numbers of pages: the default
// language first, then the others by name.
std::vector<counted> index_languages(const manual_index &index);

// The initials of a section's pages with their numbers: of the first
// letter ("a" to "z", and "0" for names that begin otherwise) when
// `within` is empty, else of the second letter of the names beginning
// with `within` ("ga" to "gz", and "g0" for the others).
std::vector<counted> section_initials(const manual_index &index, std::string_view section, std::string_view language,
                                      std::string_view within);

// The pages of one directory section whose name begins with `initial`
// (as section_initials counts them; empty: every page), one per name and
// section (the first along the manual path), sorted by name without
// regard to case.
std::vector<index_entry> section_pages(const manual_index &index, std::string_view section,
                                       std::string_view language, std::string_view initial);

// Whether section `a` comes before `b` in the usual order.
bool section_before(std::string_view a, std::string_view b);

// Splits a text into its words (blank-separated), at most `limit` of them.
std::vector<std::string> words_of(std::string_view text, std::size_t limit);

}  // namespace darvaze
