// Escape sequences and the lookup of special characters and strings.
#pragma once

namespace parvane {

// Interprets the escape sequence whose name is at `c` (just behind the
// escape character); returns the position behind the whole sequence.
char *scan_escape(char *c);

// The HTML of a special character; an undefined one shows its own name.
// Advances curpos by the character's width.
const char *expand_char(int nr);

// The HTML of a string, or null when there is none.  Advances curpos by
// the string's width.
const char *expand_string(int nr);

}  // namespace parvane
