// What happens to each name of the command line: a name with a "/" is a page
// file of its own, any other is looked up along the manual path and each
// page found is shown.
#pragma once

#include <optional>
#include <string>

namespace tovik {

// Nonzero when at least one page for name was shown or its location printed.
// section is the current section, or nothing to search the section list.
int man(const std::string &name, const std::optional<std::string> &section);

} // namespace tovik
