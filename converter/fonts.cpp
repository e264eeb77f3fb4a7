#include "fonts.h"

#include <cstring>

#include "state.h"

namespace parvane {

namespace {

constexpr const char *switchfont[16] = {
    "",      "<I>",      "<B>",      "<TT>",
    "</I>",  "",         "</I><B>",  "</I><TT>",
    "</B>",  "</B><I>",  "",         "</B><TT>",
    "</TT>", "</TT><I>", "</TT><B>", "",
};

char sizebuf[200];

int font_number(int nr)
{
    switch (nr) {
    case 0: case 1: case 2: case 3:
        return nr;
    case '0': case '1': case 'R': case 'P':
        return 0;
    case '2': case 'I':
        return 1;
    case '3': case 'B':
        return 2;
    case '4': case 'L':
    case 'C' * 256 + 'W':
        return 3;
    default:
        return 0;
    }
}

void append(const char *text)
{
    std::strncat(sizebuf, text, sizeof sizebuf - std::strlen(sizebuf) - 1);
}

}  // namespace

const char *change_to_font(int nr)
{
    int font = font_number(nr);
    const char *result = switchfont[current_font * 4 + font];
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
        long long sum = static_cast<long long>(current_size) + nr;
        size = sum > 9 ? 9 : sum < -9 ? -9 : static_cast<int>(sum);
    }
    if (size == current_size)
        return "";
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
