// Font and size transitions as properly nested HTML tags.
#pragma once

#include <string_view>

namespace parvane {

// Font numbers: 0 roman, 1 italic, 2 bold, 3 fixed-width, 4 bold italic.
// Returns the HTML that leads from the present font to the requested one.
// `nr` is a font number, a font letter or digit ('R', 'I', 'B', 'L', 'P',
// '1'...'4'), or the name code of a two-character name (CW fixed-width, BI
// bold italic, any other roman).
const char *change_to_font(int nr);

// The tags that open (or close) the font a selector selects, from and to
// roman, leaving the present font as it is.
std::string_view font_tags(int nr, bool closing);

// The font a name selects (\f[name]): one character as a font letter; a
// name ending in BI bold italic; the names of the fixed-width family (CW,
// CR, CB) the fixed-width font; else a B makes it bold and an I italic
// (TB, HI); an empty name returns to roman.
int font_by_name(std::string_view name);

// Whether a font name names bold italic (BI, TBI, CBI).
bool names_bold_italic(std::string_view name);

// Returns the HTML that leads from the present size to the requested one:
// 0 the normal size, '0'..'9' an absolute size, anything else a step.
// The text lives until the next call.
const char *change_to_size(int nr);

}  // namespace parvane
