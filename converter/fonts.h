// Font and size transitions as properly nested HTML tags.
#pragma once

namespace parvane {

// Font numbers: 0 roman, 1 italic, 2 bold, 3 fixed-width.
// Returns the HTML that leads from the present font to the requested one.
const char *change_to_font(int nr);

// Returns the HTML that leads from the present size to the requested one:
// 0 the normal size, '0'..'9' an absolute size, anything else a step.
// The text lives until the next call.
const char *change_to_size(int nr);

}  // namespace parvane
