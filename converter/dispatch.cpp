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
        req.args = c + 2;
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
