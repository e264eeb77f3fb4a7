// The formatting pipeline of a page: an optional first stage that reads the
// page (its decompressor, or cat), the preprocessors that directive letters
// name, the formatter (NROFF, or TROFF under -t) and, after tbl under nroff,
// COL. The letters come from the first usable of -p, the page's first line,
// MANROFFSEQ and the default "t".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovik {

// Results of parse_roff_directive.
inline constexpr int directive_complete = 0;
inline constexpr int directive_empty = 1;
inline constexpr int directive_error = -1;

// Appends the stage of one program-table key: the program reading file when
// command is empty, else " | " and the program as a filter.
void add_directive(std::string_view key, const std::string &file, std::string &command);

// Appends the stages of a string of directive letters and then the
// formatter. directive_empty when no stage came of it (nothing appended),
// directive_error on a character that is no directive letter (what was
// appended stays; the caller discards it).
int parse_roff_directive(std::string_view letters, const std::string &file, std::string &command);

// The complete formatting command for a page file, or nothing when the page
// cannot be read or the command does not fit its buffer.
std::optional<std::string> make_roff_command(const std::string &file);

// The same pipeline as its stages, in order; joined by " | " they are the
// command of make_roff_command.
std::optional<std::vector<std::string>> make_roff_stages(const std::string &file);

} // namespace tovik
