// The sections searched when no section is given, and which arguments name a
// section.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace tovik {

inline constexpr std::size_t section_list_limit = 99;

// The sections of -S, else of MANSECT, else of the table's MANSECT, cut at
// every ";" (empty names included) and at blanks and tabs, which separate
// the sections of the table's value; at most 99 are kept.
std::vector<std::string> get_section_list();

// A copy of name when it names a section: a digit, then no digit, at most 4
// characters (1, 3x, 3pm), or any name of the section list.
std::optional<std::string> is_section(const std::string &name);

} // namespace tovik
