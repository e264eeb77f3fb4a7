/*
 * Converts Shift_JIS to UTF-8 in one pass, deciding at each byte whether it stands alone or leads
 * a pair. Katakana are computed by offset, pairs go through double_byte to shift_jis_table, and
 * append_utf8 encodes the resulting code point. Unreadable input never stops the pass.
 */
#include "shift_jis.h"

#include <algorithm>

namespace tovik {

namespace {

constexpr std::uint32_t replacement_character = 0xfffd;

void append_utf8(std::string &out, std::uint32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xc0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3f));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xe0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (c & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (c & 0x3f));
    }
}

bool is_lead_byte(unsigned char b)
{
    return (b >= 0x81 && b <= 0x9f) || (b >= 0xe0 && b <= 0xfc);
}

bool is_trail_byte(unsigned char b)
{
    return b >= 0x40 && b <= 0xfc && b != 0x7f;
}

std::uint32_t double_byte(unsigned char lead, unsigned char trail)
{
    const std::uint16_t code = static_cast<std::uint16_t>(lead << 8 | trail);
    // The search needs the table sorted by code. For a missing code it stops at a greater one or
    // at the end, hence both tests below.
    auto found = std::lower_bound(shift_jis_table.begin(), shift_jis_table.end(), code,
                                  [](const shift_jis_pair &pair, std::uint16_t c) { return pair.code < c; });
    if (found == shift_jis_table.end() || found->code != code)
        return replacement_character;
    return found->code_point;
}

} // namespace

std::string shift_jis_to_utf8(std::string_view text)
{
    std::string out;
    // A pair grows from two bytes to three, but a katakana from one to three, so this is an
    // estimate that the string may outgrow.
    out.reserve(text.size() * 3 / 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            out += static_cast<char>(b);
        } else if (b >= 0xa1 && b <= 0xdf) {
            // 0xb1 gives 0xff61 + 0x10 = 0xff71, written as EF BD B1.
            append_utf8(out, 0xff61 + (b - 0xa1u));
        } else if (is_lead_byte(b) && i + 1 < text.size() &&
                   is_trail_byte(static_cast<unsigned char>(text[i + 1]))) {
            append_utf8(out, double_byte(b, static_cast<unsigned char>(text[++i])));
        } else {
            // Only one byte is used up, so after 0x81 and a newline the newline is still copied.
            append_utf8(out, replacement_character);
        }
    }
    return out;
}

} // namespace tovik
