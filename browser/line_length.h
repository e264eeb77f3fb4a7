// The output line length, and whether it is the standard one for cat pages.
#pragma once

#include <optional>
#include <string>

namespace tovik {

inline constexpr int default_line_length = 80;

extern int line_length;

// From MANWIDTH, else COLUMNS, when positive, else the width of the terminal
// when standard output is one; 80 when preformatting or when nothing tells.
void get_line_length();

// 0 when the standard line length applies (troff, or 66 to 80 columns),
// else nine tenths of the line length.
int setll();

// The line length that the formatter is to be told, or nothing when the
// standard one applies (setll gives 0): the width less two columns, as the
// formatter's own 78 is for 80 columns, so that no line reaches the
// terminal's last column, where some terminals wrap.
std::optional<int> formatter_line_length();

// The formatter's options for that line length (groff's man macros read the
// registers LL and LT), with a blank in front; empty for the standard one.
std::string line_length_options();

// The page length setting: nothing under troff, a setting under nroff. Only
// whether there is one matters; it reaches no formatter.
std::optional<std::string> setpl();

} // namespace tovik
