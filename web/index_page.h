// What the index holds of one page: its description (the NAME line's
// text; for a page that only includes another, that one's), the words of
// its names, headings and body from the converter's HTML, and the files
// it includes (those its include lines name, and every file the converter
// looked for) with their times and sizes, so that a change of one of them
// brings the page up to date too.
#pragma once

#include <string>
#include <vector>

#include "index_store.h"
#include "settings.h"
#include "tree_scan.h"

namespace darvaze {

struct indexed_page {
    page_words words;                    // words.description is the page's description
    std::vector<included_file> includes;
    bool converted = false;              // the converter made a document of it
};

// Reads and converts the page `page` of the tree ROOT (manpath[page.root]).
// A page that only includes another (".so man1/other.1"), or is a link to
// another, is described by that one and has no text of its own, so that
// a search finds the page that holds the text once.
indexed_page read_indexed_page(const settings &s, const std::vector<std::string> &child_env, const std::string &root,
                               const page_file &page);

// The description of the page alone, from the head of its text (the
// exporter's indexes need nothing more).
std::string description_of_page(const std::string &root, const page_file &page);

// The files a page's text includes, as the converter finds them under
// ROOT, and those they include in turn; a name with no file of its own
// is recorded with the time -1, so that a file that appears later counts
// as a change too.
std::vector<included_file> includes_of_text(const std::string &text, const std::string &root,
                                            const std::string &boundary);

// The time and size of an included file now: the file named, else a
// compressed one of its name as the tree may hold instead; the time -1
// when there is none.
included_file include_state(const std::string &path);

// Whether the text is nothing but one include line (and comments).
bool only_an_include(const std::string &text);

}  // namespace darvaze
