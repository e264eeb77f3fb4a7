// Strings, registers and user macros: the requests that define them
// (definitions.cpp: strings and registers; macros.cpp: macros, their
// calls and names that are neither built in nor defined).
#pragma once

#include <cstddef>

#include "dispatch.h"

namespace parvane {

// The HTML of a string (and its width) never grows beyond this, so that a
// string defined in terms of itself cannot double its way out of memory.
constexpr std::size_t max_string_length = std::size_t{1} << 16;

char *request_de(const request &req);
char *request_am(const request &req);

// Returns the macro module's state to its start (a new page).
void reset_macros_state();

}  // namespace parvane
