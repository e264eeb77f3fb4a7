// Following ".so" links from a page to the file that holds its text.
#pragma once

#include <optional>
#include <string>

namespace tovik {

// The most links followed from one page; a longer chain is taken for a
// cycle.
inline constexpr int so_link_limit = 32;

// The file that holds the text of page name after its ".so" links, or
// nothing when a page on the way cannot be read, a link leads from a name
// without a directory, the links go round in a cycle, or a name does not fit
// its buffer.
std::optional<std::string> ultimate_source(const std::string &name);

} // namespace tovik
