// Reading the catalogue's Shift_JIS text as UTF-8, for a terminal that shows
// UTF-8. The table of double-byte characters is made at build time with the
// catalogue and holds every such character that the catalogue uses.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tovik {

struct shift_jis_pair {
    std::uint16_t code;      // lead byte * 256 + trail byte
    std::uint32_t code_point; // the Unicode character
};

// Sorted by code (generated with the catalogue).
extern const std::span<const shift_jis_pair> shift_jis_table;

// The text in UTF-8: ASCII bytes stay, the single-byte katakana and the
// double-byte characters of the table become their UTF-8 forms; anything
// else (a character outside the table, a lead byte without its trail) becomes
// U+FFFD, the replacement character.
std::string shift_jis_to_utf8(std::string_view text);

} // namespace tovik
