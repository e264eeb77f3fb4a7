/*
 * Turns font and size requests into the tags that lead there from the present state, kept in
 * current_font and current_size. A font selector is first reduced to an index from 0 to 4, which
 * picks a row or column of the transition table. A size change runs through the font change twice,
 * so that font tags sit inside the FONT tag.
 */
#include "fonts.h"

#include <cstring>
#include <string_view>

#include "state.h"

namespace parvane {

namespace {

// Row: the present font; column: the requested one.  Each entry closes
// the present font's tags and opens the requested one's.
constexpr int font_count = 5;
constexpr const char *switchfont[font_count * font_count] = {
    "",          "<I>",          "<B>",          "<TT>",          "<B><I>",
    "</I>",      "",             "</I><B>",      "</I><TT>",      "</I><B><I>",
    "</B>",      "</B><I>",      "",             "</B><TT>",      "</B><B><I>",
    "</TT>",     "</TT><I>",     "</TT><B>",     "",              "</TT><B><I>",
    "</I></B>",  "</I></B><I>",  "</I></B><B>",  "</I></B><TT>",  "",
};

char sizebuf[200];

int font_number(int nr)
{
    switch (nr) {
    case 0: case 1: case 2: case 3: case 4:
        return nr;
    case '0': case '1': case 'R': case 'P':
        return 0;
    case '2': case 'I':
        return 1;
    case '3': case 'B':
        return 2;
    case '4': case 'L':
        return 3;
    default:
        break;
    }
    // two-character names (\f(CW, \f(BI)
    if (nr == 'C' * 256 + 'W')
        return 3;
    if (nr == 'B' * 256 + 'I')
        return 4;
    return 0;
}

void append(const char *text)
{
    std::strncat(sizebuf, text, sizeof sizebuf - std::strlen(sizebuf) - 1);
}

}  // namespace

bool names_bold_italic(std::string_view name) { return name.size() >= 2 && name.substr(name.size() - 2) == "BI"; }

int font_by_name(std::string_view name)
{
    if (name.size() == 1)
        return font_number(static_cast<unsigned char>(name[0]));
    if (name.empty())
        return 0;
    // Tested before the leading C, so that CBI gives 4; CB falls to the next test and gives 3, not
    // 2.
    if (names_bold_italic(name))
        return 4;
    if (name[0] == 'C')
        return 3;
    if (name.find('B') != std::string_view::npos)
        return 2;
    if (name.find('I') != std::string_view::npos)
        return 1;
    return 0;
}

std::string_view font_tags(int nr, bool closing)
{
    int font = font_number(nr);
    return closing ? switchfont[font * font_count] : switchfont[font];
}

const char *change_to_font(int nr)
{
    int font = font_number(nr);
    // current_font selects the row and must stay within 0 to 4: from italic (1) to bold (2) reads
    // entry 7.
    const char *result = switchfont[current_font * font_count + font];
    current_font = font;
    return result;
}

const char *change_to_size(int nr)
{
    int size;
    if (nr == 0)
        size = 0;
    else if (nr >= '0' && nr <= '9')
        size = nr - '0';
    else {
        // Summed in a wider type so that a large step cannot overflow, then held to the tag's
        // single digit: size 8 and step 3 give 9.
        long long sum = static_cast<long long>(current_size) + nr;
        size = sum > 9 ? 9 : sum < -9 ? -9 : static_cast<int>(sum);
    }
    if (size == current_size)
        return "";
    // Saved because change_to_font(0) resets current_font. Bold going from size 0 to 2 closes
    // bold, opens FONT with +2, then reopens bold.
    int font = current_font;
    sizebuf[0] = 0;
    append(change_to_font(0));
    if (current_size)
        append("</FONT>");
    current_size = size;
    if (size) {
        char tag[] = "<FONT SIZE=\"+1\">";
        tag[12] = size > 0 ? '+' : '-';
        tag[13] = static_cast<char>('0' + (size > 0 ? size : -size));
        append(tag);
    }
    append(change_to_font(font));
    return sizebuf;
}

}  // namespace parvane
