// The modern document (option -s): an HTML5 page with its character set,
// a viewport for small screens, a stylesheet, readable ids on headings and
// the index of headings near the top.  Without the option nothing of this
// is written and the page is the classic document.
#pragma once

#include <string>
#include <string_view>

namespace parvane {

// Switches the modern document on; `stylesheet` is the address of the
// stylesheet to link (empty: none).
void enable_modern_page(const char *stylesheet);
bool modern_page_enabled();

// Notes whether the page's bytes are valid UTF-8 (the document then
// declares UTF-8, otherwise ISO-8859-1).
void note_page_encoding(std::string_view page);

// What the document head holds before its title, in the modern document;
// empty in the classic one.
std::string modern_head();

// The tag that opens a heading of `level` (0: H2, 1: H3), with a readable
// id made of the heading's text in the modern document.
std::string heading_open_tag(int level, std::string_view heading_html);

// The body is held back from the title block on, so that the index of
// headings, known only at the end, can stand near the top.
void hold_body();          // at the end of the title block
std::string held_body();   // what was held; holding ends

void reset_modern_page();

}  // namespace parvane
