// Special characters by name: the names that \(xy and \[name] give, taken
// from groff's list of glyph names (groff_char(7)), and the names it
// derives from Unicode and from the code of an input character.
#pragma once

#include <string>
#include <string_view>

namespace parvane {

// Every named character takes one output column, whatever its HTML.
constexpr int named_character_width = 1;

// The HTML for the character called `name` (the name alone, without the
// "\(" or "\[" "]" around it), or an empty string when no such character
// exists.  The name is one of:
//   - a name of groff's list: "cq", "aq", "em", "'a", ":u", "<-", "integral"...
//   - "uXXXX": the Unicode character U+XXXX, given by 4 to 6 upper-case
//     hexadecimal digits; more than 4 digits may not start with 0.
//   - "uXXXX_YYYY...": a base character followed by combining characters,
//     each written as above; the result is that sequence.
//   - "charN": the 8-bit input character with decimal code N (0-255,
//     without leading zeros), as Latin-1.
// Characters outside ASCII are written as decimal entities ("&#8217;");
// ASCII characters as themselves, except '&', '<', '>' and '"', which are
// written as "&amp;", "&lt;", "&gt;" and "&quot;", so nothing a page names
// can open markup or end an attribute.  A control character, U+0000, a
// surrogate, a noncharacter or a code point past U+10FFFF gives the empty
// string, as does a malformed or unknown name.
std::string named_character(std::string_view name);

}  // namespace parvane
