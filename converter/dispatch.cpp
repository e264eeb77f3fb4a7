#include "dispatch.h"

#include "escapes.h"
#include "output.h"
#include "scan.h"
#include "state.h"

namespace parvane {

namespace {

const request_table &builtin_names()
{
    static const request_table table = [] {
        request_table t;
        register_title_request(t);
        register_general_requests(t);
        register_definition_requests(t);
        register_man_macros(t);
        register_mdoc_macros(t);
        return t;
    }();
    return table;
}

bool blank_or_tab(char ch) { return ch == ' ' || ch == '\t'; }

// The definition requests also come with a '1' behind their name (.de1,
// .am1, .ds1, .as1), which means the same here; read as a name of two
// characters with an argument "1", they would take the rest of the page
// as a definition.
bool long_form_of_definition(const char *c)
{
    static constexpr const char *names[] = {"de", "am", "ds", "as"};
    if (c[2] != '1' || !(blank_or_tab(c[3]) || c[3] == '\n' || c[3] == 0))
        return false;
    for (const char *name : names)
        if (c[0] == name[0] && c[1] == name[1])
            return true;
    return false;
}

}  // namespace

char *end_tail(char *c)
{
    if (fillout) {
        out_html(NEWLINE);
        curpos++;
    }
    reset_newline();
    return c;
}

char *end_skip(char *c) { return end_tail(skip_till_newline(c)); }

char *end_macro(char *c)
{
    if (fillout)
        curpos++;
    else
        curpos = 0;
    return end_tail(c);
}

char *scan_request(char *p)
{
    char *c = p;
    while (blank_or_tab(*c))
        c++;
    if (*c == '\n')
        return c + 1;  // a lone control character
    if (*c == 0)
        return c;

    request req;
    req.name = c;
    if (c[1] == '\n' || c[1] == 0) {
        req.nr = name_code(c[0], c[1]);
        req.args = c + 1;
    } else {
        req.nr = name_code(c[0], c[1]);
        req.args = long_form_of_definition(c) ? c + 3 : c + 2;
    }
    while (blank_or_tab(*req.args))
        req.args++;

    if (escapesym && c[0] == escapesym) {
        if (c[1] == '$')
            return end_skip(c);
        return end_tail(scan_escape(c + 1));
    }

    const request_table &table = builtin_names();
    auto it = table.find(req.nr);
    if (it != table.end())
        return it->second(req);
    return call_macro_or_pass(req);
}

}  // namespace parvane
