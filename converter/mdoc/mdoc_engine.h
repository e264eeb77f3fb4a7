// What the mdoc macro files share: the arguments of a macro line, the
// macros an argument may call, and how words, delimiters and the spaces
// between them are written.
//
// An mdoc macro line is read as a list of arguments (blanks separate
// them, double quotes group them).  An argument that names a callable
// macro calls it: that macro takes the arguments behind it that it
// understands and leaves the rest to the line.  A lone punctuation mark is
// a delimiter: closing marks (. , : ; ) ] ? !) stand against the word
// before them, opening marks (( [) against the word after them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dispatch.h"

namespace parvane {

struct mdoc_arg {
    std::string text;  // as it stands in the page, escapes uninterpreted
    bool quoted = false;
    bool tab = false;  // a tab between two arguments: a cell boundary of a column list
};

using mdoc_args = std::vector<mdoc_arg>;

// A macro: writes what it stands for from the arguments [at, end) behind
// its name and returns the index of the first argument it left.
using mdoc_macro = std::size_t (*)(const mdoc_args &args, std::size_t at, std::size_t end);

struct mdoc_entry {
    mdoc_macro run = nullptr;
    bool callable = true;    // may be called from another macro's arguments
    bool next_line = false;  // a line that ends at the name takes the next line
};

using mdoc_registry = std::unordered_map<std::string_view, mdoc_entry>;

// Each family of macros adds its names.
void add_mdoc_text_macros(mdoc_registry &r);       // mdoc_text.cpp
void add_mdoc_domain_macros(mdoc_registry &r);     // mdoc_macros.cpp
void add_mdoc_function_macros(mdoc_registry &r);   // mdoc_functions.cpp
void add_mdoc_enclosure_macros(mdoc_registry &r);  // mdoc_enclosures.cpp
void add_mdoc_system_macros(mdoc_registry &r);     // mdoc_systems.cpp
void add_mdoc_section_macros(mdoc_registry &r);    // mdoc_sections.cpp
void add_mdoc_list_macros(mdoc_registry &r);       // mdoc_lists.cpp

const mdoc_entry *find_mdoc_macro(std::string_view name);

// ---- reading a line ----------------------------------------------------

// The arguments between `from` and `to` (the end of the line).  With
// keep_quotes the quote characters stay part of the arguments; with tabs a
// tab between two arguments is kept as an argument of its own.
mdoc_args mdoc_split(const char *from, const char *to, bool keep_quotes = false, bool tabs = false);

// Whether the request line at `c` (up to its newline) holds `option`.
bool mdoc_line_holds(const char *c, std::string_view option);

// The end of a macro line: its newline, passing escaped newlines.
char *mdoc_line_end(char *p);

enum class mdoc_delimiter { none, opening, closing, middle };
mdoc_delimiter delimiter_of(const mdoc_arg &a);

bool mdoc_callable(const mdoc_arg &a);

// Where the closing delimiters that end [at, end) begin: an enclosure
// leaves them outside its closing mark.
std::size_t trailing_delimiters(const mdoc_args &args, std::size_t at, std::size_t end);

// Whether args[at] is a word a macro takes as its own argument: not a
// callable macro, not a delimiter, and not past the end.
bool plain_word_at(const mdoc_args &args, std::size_t at, std::size_t end);

// ---- writing -------------------------------------------------------------

// A paragraph break (in no-fill mode a line break) behind the request line
// at `c`; returns where scanning goes on.
char *mdoc_paragraph_break(char *c);

// A new macro line: nothing is owed before its first word.
void mdoc_begin_line();
// Whether the line ended where the next output must stand against it
// (a closing Ns, an opening mark, spacing off).
bool mdoc_line_glued();

// The space owed before the next word, if any: a space where the line may
// break, or inside an option group of a synopsis one where it may not.
void mdoc_space();
// Whether an option group of a synopsis is open (.Op, .Oo up to .Oc): its
// words are kept on one line.
bool mdoc_keeping_together();
// No space before the next word.
void mdoc_glue();
// The next word is owed a space (after output written directly).
void mdoc_word_written();

// Troff text of the page, interpreted, written in place (no space).
void mdoc_text(const std::string &troff);
// The converter's own HTML, written in place; `columns` advance the column.
void mdoc_html(std::string_view html, int columns);
// A word of the page / of the converter's own, with the space owed before.
void mdoc_word(const std::string &troff);
void mdoc_fixed_word(std::string_view html, int columns);
// An opening mark (nothing after it) and a closing mark (nothing before).
void mdoc_opening(std::string_view html, int columns);
void mdoc_closing(std::string_view html, int columns);
// A delimiter argument as its kind places it.
void mdoc_put_delimiter(const mdoc_arg &a, mdoc_delimiter kind);

// Words in `font` (a font name letter, or 0 for the font in force) up to
// the next callable macro; delimiters stay in the font in force.  Each
// word is preceded by `prefix` (troff text, the dash of a flag), in the
// word's font.
std::size_t mdoc_words(const mdoc_args &args, std::size_t at, std::size_t end, int font,
                       const char *prefix = nullptr);
// Everything of [at, end): macros called, other words as they stand.
std::size_t mdoc_run(const mdoc_args &args, std::size_t at, std::size_t end);
// Calls the macro named by args[at].
std::size_t mdoc_call(const mdoc_args &args, std::size_t at, std::size_t end);
// How deep the calls of the current line go: 1 for the line's own macro.
int mdoc_call_depth();

// The font in force, as change_to_font takes it back.
int mdoc_font_now();
void mdoc_font(int font);

// A web address (http, https or ftp, made of the characters an address
// may hold and nothing that needs escaping) as a link to itself; empty when
// `address` is anything else.  Written whole, so that punctuation behind it
// stays out of the link.
std::string mdoc_url_anchor(std::string_view address);

// ---- the line request ----------------------------------------------------

// A control line of a macro of the registry.
char *request_mdoc_line(const request &req);
// The name of the macro a request line calls, as it stands.
std::string_view mdoc_request_name(const request &req);

// ---- state of the families that the others read ---------------------------

// Where the macro line being read ends (the page goes on behind it):
// set for as long as the line is read.
extern char *mdoc_line_behind;
struct mdoc_line_position {
    char *saved;
    explicit mdoc_line_position(char *behind) : saved(mdoc_line_behind) { mdoc_line_behind = behind; }
    ~mdoc_line_position() { mdoc_line_behind = saved; }
    mdoc_line_position(const mdoc_line_position &) = delete;
    mdoc_line_position &operator=(const mdoc_line_position &) = delete;
};

// The current section's name (as in its heading line).
extern std::string mdoc_section;
// Whether the words being written are the tag of a list's item.
bool mdoc_in_item_tag();
// The page's name: the first argument of the first .Nm that had one.
std::string mdoc_page_name();
// The page's date as .Dd gave it (troff text, without $Mdocdate).
std::string mdoc_page_date();

// Every family returns to its start (a new page).
void reset_mdoc_text_state();
void reset_mdoc_function_state();
void reset_mdoc_section_state();
void reset_mdoc_list_state();
void reset_mdoc_reference_state();
void reset_mdoc_enclosure_state();
void reset_mdoc_display_state();

}  // namespace parvane
