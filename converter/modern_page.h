// The modern document (option -s): an HTML5 page with its character set,
// a viewport for small screens and a stylesheet, framed as a printed
// manual page is (a head line, the page's name, a foot line), its text
// first with the contents beside it, and an anchor on every heading and
// term.  Without the option nothing of this is written and the page is
// the classic document.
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

// The tag that opens a heading of `level` (0: H2, 1: H3); the modern
// document gives it its id once the body is complete.
std::string heading_open_tag(int level, std::string_view heading_html);

// The tag that opens an mdoc list of tags (the arguments of .Bl follow
// `args`): in the modern document a list whose tags overhang their text
// (-ohang) or run into it (-inset, -diag) says so, for the stylesheet.
std::string tag_list_open(const char *args);

// At the first valid title request: notes its words and holds the body
// back from there on, since the document's head, its title and its
// contents are known only at the end.
void begin_modern_page(char **words, int word_count);

// The whole document around the body held back, up to the signature;
// holding ends.  Empty when nothing was held.
std::string held_document();

void reset_modern_page();

}  // namespace parvane
