// The front's own pages over the index: the contents, the index of a
// section, the answers of the search box, of the keyword search and of
// the full-text search, and the page for a name that is not there, which
// leads on from it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "full_text.h"
#include "html.h"
#include "manual_index.h"
#include "search.h"

namespace darvaze {

// A section index shows all its pages when it has at most this many;
// beyond, one initial at a time, with a bar of the initials; an initial
// of more than max_pages_per_initial pages is split by its next letter.
constexpr std::size_t max_pages_at_once = 400;
constexpr std::size_t max_pages_per_initial = 1000;

// The usual title of a section ("User Commands"), or an empty text.
std::string_view section_title(std::string_view section);

// "&lang=LANG" for a language other than the default, else nothing: the
// field that keeps a link in its language.
std::string language_field(std::string_view language);

// The link to a page: the front with SECTION+NAME, as the converter's own
// links read, and the page's language when it is not the default.
std::string page_query(const index_entry &e);

// The contents page of one language: the search box, the sections in the
// usual order with their titles and counts of pages, each linked to its
// index, the keyword and full-text searches, and the languages of the
// manual with their counts. `listing` tells that the index is still being
// built (no descriptions, no full-text search yet).
std::string contents_body(const link_style &links, const manual_index &index, std::string_view language);

// The index of one section in one language: its pages with their
// descriptions; `initial` picks the initial shown when the section is
// large ("a", "ga", "0" for the names that begin otherwise; empty: the
// first letter that has pages).
std::string section_body(const link_style &links, const manual_index &index, std::string_view section,
                         std::string_view language, std::string_view initial);

// The label of an initial: "A", "Ga", "#", "G#".
std::string initial_label(std::string_view initial);

// A list of pages with their sections, languages and descriptions.
std::string page_list(const link_style &links, const std::vector<index_entry> &pages);

// The bar the front puts on top of a converted page: the way to the
// contents and to the page's section, the search box, the page's source,
// the other sections that have a page of the same name, and the page in
// its other languages.
std::string page_bar(const link_style &links, const index_entry &page, const std::vector<index_entry> &also,
                     const std::vector<index_entry> &translations);

// The links to a page in its other languages, for the document's head.
std::string alternate_links(const link_style &links, const index_entry &page,
                            const std::vector<index_entry> &translations);

// The answer of the search box when it did not lead to one page: the
// pages of the name in several sections, else the names that begin so,
// else nothing found (with close names, and the pages whose text holds
// the words, `hits`). `searched` as it was asked.
std::string search_body(const link_style &links, const manual_index &index, std::string_view searched,
                        const name_search &found, const text_results &hits);

// The keyword search's answer.
std::string keywords_body(const link_style &links, std::string_view searched, const std::vector<index_entry> &pages,
                          bool more);

// The full-text search's answer: the form with its filters, the hits of
// one page of results with their snippets, and the way to the pages
// before and after. `problem` (a malformed query, an index still being
// built) is shown instead of hits when set.
struct text_search_page {
    std::string searched, section, language;
    std::size_t page = 0;
    std::string problem;
    text_results results;
    std::vector<counted> sections, languages;  // the filters' choices
};
std::string text_search_body(const link_style &links, const text_search_page &answer);

// The page for a page that is not there: the search box, the sections
// where the name does exist, the languages that have the page, and
// close names.
std::string not_found_body(const link_style &links, const manual_index &index, std::string_view name,
                           std::string_view section, const std::vector<std::string> &sections,
                           std::string_view language);

}  // namespace darvaze
