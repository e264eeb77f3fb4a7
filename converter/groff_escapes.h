// The escapes of today's troff that pages use beyond the classic ones:
// special characters by any name (\[name], \C'name', \N'n'), fonts by name
// (\f[name]), colours and other output controls that have nothing to show
// (\m, \M, \X, \D, \O...), the escapes that only affect spacing (\, \/ \:
// \)), and all arguments of a macro (\$* \$@).  Each takes the position of
// the escape's name (just behind the escape character) and returns the
// position behind the whole escape.
#pragma once

#include <string_view>

namespace parvane {

char *escape_bracketed_char(char *c);  // \[name]
char *escape_char_by_name(char *c);    // \C'name'
char *escape_char_by_number(char *c);  // \N'n'
char *escape_font_by_name(char *c);    // \f[name], c at the '['
char *escape_without_output(char *c);  // \m \M \O \Y \V \g \F with a name
char *escape_delimited_control(char *c);  // \X \D \H \S \R \A \B, \Z
char *escape_all_arguments(char *c);   // \$* \$@, c at the '*' or '@'

// The HTML of a special character named by \(xy or \[name] that the page
// and the classic table do not define, from groff's list of named
// characters; null when there is none.
const char *named_character_html(std::string_view name);

}  // namespace parvane
