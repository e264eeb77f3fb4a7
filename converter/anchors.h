// Anchors of the modern document: every section and subsection heading
// and every term of a definition list (a tagged paragraph, a list item's
// tag) gets an id made of its text, unique in the page, and a permalink
// to itself; the headings make the page's contents.  The ids are given
// once the body is complete, so that they never pass through the link
// detector (an id is an attribute, not text to link).
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace parvane {

// The ids given in one page, and the number each repeated id tries next.
struct page_ids {
    std::set<std::string> used;
    std::map<std::string, int> next_number;
};

// `base` if the page has no such id yet, else base_2, base_3, ...
std::string unique_id(page_ids &ids, const std::string &base);

// The id a heading's HTML asks for: its words (letters, digits and
// . _ -) joined by '_', tags dropped, an entity a blank; "section" when
// nothing is left.
std::string heading_id(std::string_view html, bool utf8);

// The ids a term's HTML asks for, the term's own first.  A term of
// options (-a, --all=WHEN) names each option without its dashes and what
// follows its name (a, all); another term is named by the words of its
// first font run (a command and its arguments: "set"), or by all its
// words when that run holds no letter.  A term without a letter (a
// bullet, a number) asks for none.
std::vector<std::string> term_ids(std::string_view html, bool utf8);

// How many characters a reader sees in the HTML: tags dropped, an entity
// one character, a multi-byte character one.
std::size_t visible_length(std::string_view html, bool utf8);

// A tag no wider than this shares its line with the start of its text.
constexpr std::size_t short_term_length = 5;

struct contents_entry {
    int level = 0;     // 0 a section, 1 a subsection
    std::string id;
    std::string html;  // the heading as written in the body, links dropped
    std::size_t start = 0;  // where the heading begins in the anchored body
    std::size_t end = 0;    // and where it ends
};

struct anchored_body {
    std::string html;
    std::vector<contents_entry> headings;
};

// The body with ids and permalinks on its headings (<H2>, <H3>) and its
// terms (<DT>), and a short term marked as such.
anchored_body add_anchors(std::string_view body, bool utf8);

}  // namespace parvane
