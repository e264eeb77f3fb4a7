#include "escapes.h"

#include "output.h"
#include "state.h"

namespace parvane {

char *scan_escape(char *c)
{
    intresult = 0;
    if (*c == 0)
        return c;
    char text[2] = {*c, 0};
    if (!skip_escape)
        out_html(text);
    curpos++;
    return c + 1;
}

const char *expand_char(int) { return nullptr; }

const char *expand_string(int) { return nullptr; }

void reset_escapes_state() {}

}  // namespace parvane
