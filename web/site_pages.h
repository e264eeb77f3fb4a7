// The static site's own pages and its layout: where each page's file
// lies (English pages in manS/, the pages of a language in LANG/manS/),
// the contents of each language, the index of each section (one file, or
// one per initial, an initial of many pages split by its next letter),
// the search page and the keyword index it reads, and what each converted
// page gets added (its language, its other languages, the bar).
//
//   OUT/index.html              the contents (with the languages)
//   OUT/search.html             the search page; it reads OUT/keywords.json
//   OUT/manS/index.html         the index of section S (and, for a large
//   OUT/manS/index-L.html       section, one file per initial L: "a", "ga")
//   OUT/manS/NAME.SECTION.html  each page
//   OUT/LANG/...                the same for the pages of a language
#pragma once

#include <string>
#include <vector>

#include "manual_index.h"
#include "page_dress.h"

namespace darvaze {

// The file of a page, relative to the site: "man1/ls.1.html",
// "de/man1/ls.1.html".
std::string site_file_of(const index_entry &e);

// The way from a page's file up to the site: "../" or "../../".
std::string site_root_from(const index_entry &e);

// The relative address of page `to` from the file of page `from`.
std::string site_link(const index_entry &from, const index_entry &to);

struct site_file {
    std::string path;  // relative to the site
    std::string content;
};

// The contents of every language, the section indexes, the search page and
// keywords.json, over the pages `pages` (those that the site holds).
std::vector<site_file> site_index_files(const std::vector<const index_entry *> &pages);

// What a converted page of the site gets: its language, the links to its
// other languages (`translations`: the page in every language the site
// has), and the bar.
page_dressing site_dressing(const index_entry &page, const std::vector<const index_entry *> &translations);

}  // namespace darvaze
