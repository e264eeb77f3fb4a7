// The output line length, and whether it is the standard one for cat pages.
#pragma once

#include <optional>
#include <string>

namespace tovik {

inline constexpr int default_line_length = 80;

extern int line_length;

// From MANWIDTH, else COLUMNS, when positive; 80 when preformatting.
void get_line_length();

// 0 when the standard line length applies (troff, or 66 to 80 columns),
// else nine tenths of the line length.
int setll();

// The page length setting: nothing under troff, a setting under nroff. Only
// whether there is one matters; it reaches no formatter.
std::optional<std::string> setpl();

} // namespace tovik
