// What the escapes share among the files that interpret them (escapes.cpp,
// groff_escapes.cpp): the output of escapes, the column and delimited
// arguments.
#pragma once

#include <string_view>

namespace parvane {

int clamp_to_int(long long value);

void advance_curpos(long long columns);

// Sends the HTML of an escape, unless escapes emit nothing at the moment
// or the expansion budget is spent.
void emit(std::string_view text);
void emit(const char *text);

// Passes the delimited argument at `p` (the character at `p` is the
// delimiter), interpreting escapes inside without output; *items receives
// the number of characters and escapes in it.
char *pass_delimited(char *p, int *items);

}  // namespace parvane
