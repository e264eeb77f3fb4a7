// The page search and display driver: what happens to each name of the
// command line.
#pragma once

#include <optional>
#include <string>

namespace tovik {

struct display_state {
    int can_use_cache = 0; // cat pages may be read and written for this name
};

extern display_state display;

// Nonzero when at least one page for name was shown or its location printed.
// section is the current section, or nothing to search the section list.
int man(const std::string &name, const std::optional<std::string> &section);

} // namespace tovik
