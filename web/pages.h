// The front's own pages over the index: the contents, the index of a
// section, the answers of the search box and of the keyword search, and
// the page for a name that is not there, which leads on from it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "html.h"
#include "manual_index.h"
#include "search.h"

namespace darvaze {

// A section index shows all its pages when it has at most this many;
// beyond, one initial at a time, with a bar of the initials.
constexpr std::size_t max_pages_at_once = 400;

// The usual title of a section ("User Commands"), or an empty text.
std::string_view section_title(std::string_view section);

// The link to a page: the front with SECTION+NAME, as the converter's own
// links read.
std::string page_query(const index_entry &e);

// The contents page: the search box, the sections in the usual order with
// their titles and counts of pages, each linked to its index, and the
// keyword search.
std::string contents_body(const link_style &links, const manual_index &index);

// The index of one section: its pages with their descriptions; `letter`
// picks the initial when the section is large ("0": every page that does
// not begin with a letter; empty: the first initial it has).
std::string section_body(const link_style &links, std::string_view section, std::string_view letter,
                         const std::vector<const index_entry *> &pages);

// The initial a page is listed under: "a" to "z", or "0".
std::string initial_of(std::string_view name);

// A list of pages with their sections and descriptions.
std::string page_list(const link_style &links, const std::vector<const index_entry *> &pages);

// The bar the front puts on top of a converted page: the way to the
// contents and to the page's section, the search box, and the other
// sections that have a page of the same name.
std::string page_bar(const link_style &links, const index_entry &page, const std::vector<const index_entry *> &also);

// The answer of the search box when it did not lead to one page: the
// pages of the name in several sections, else the names that begin so,
// else nothing found (with close names). `searched` as it was asked.
std::string search_body(const link_style &links, const manual_index &index, std::string_view searched,
                        const name_search &found);

// The keyword search's answer.
std::string keywords_body(const link_style &links, std::string_view searched,
                          const std::vector<const index_entry *> &pages, bool more);

// The page for a page that is not there: the search box, the sections
// where the name does exist, and close names.
std::string not_found_body(const link_style &links, const manual_index &index, std::string_view name,
                           std::string_view section, const std::vector<std::string> &sections);

}  // namespace darvaze
