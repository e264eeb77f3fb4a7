// Names of more than two characters (groff's long names: .de CMD_CREATE,
// .nr rst2man-indent-level, \*[softhyphen], \n[an-margin]).  Each gets a
// code of its own, above every code of a one- or two-character name, so
// that the definition lists and the dispatch keep working on codes.  A
// name of one or two characters keeps its usual code.
#pragma once

#include <string_view>

namespace parvane {

constexpr int first_long_name_code = 1 << 16;

// The code of a name as a definition gives it: a long name gets a new code
// the first time.  Empty names give 0.
int define_name_code(std::string_view name);

// The code of a name as a reference reads it: a long name that nothing has
// named so far gives 0 (it refers to nothing).
int find_name_code(std::string_view name);

// The name of a long code, or an empty view.
std::string_view long_name_of(int code);

// Where a name of a request line ends: at a blank, a tab, the line's end,
// the end of the text or the escape character.
char *name_end(char *name);

// Reads the name of a definition or register request at `c` as a code:
// a run of three or more characters is a long name; otherwise the name is
// the first one or two characters as the classic requests read them (the
// second of a one-character name is the blank or newline behind it).
// Returns the position behind the name.
char *read_defined_name(char *c, int *code);

// Forgets every long name (a new page).
void reset_long_names();

}  // namespace parvane
