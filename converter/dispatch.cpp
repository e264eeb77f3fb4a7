#include "dispatch.h"

#include "escapes.h"
#include "long_names.h"
#include "man_extensions.h"
#include "mdoc_macros.h"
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
        register_man_extensions(t);
        return t;
    }();
    return table;
}

const long_request_table &long_builtin_names()
{
    static const long_request_table table = [] {
        long_request_table t;
        register_long_requests(t);
        register_mdoc_long_macros(t);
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

// A control line whose name runs over three or more characters: a macro
// the page defined under that long name, or a request of that name.  Null
// when it is neither; the line is then read by its first two characters,
// as always.
char *dispatch_long_name(request &req, char *name_stop)
{
    std::string_view name(req.name, static_cast<std::size_t>(name_stop - req.name));
    char *args = name_stop;
    while (blank_or_tab(*args))
        args++;
    int code = find_name_code(name);
    if (code && defdef.find(code)) {
        req.nr = code;
        req.args = args;
        return call_macro_or_pass(req);
    }
    const long_request_table &table = long_builtin_names();
    auto it = table.find(name);
    if (it == table.end())
        return nullptr;
    req.nr = code;
    req.args = args;
    return it->second(req);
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
    char *name_stop = name_end(c);
    if (name_stop - c >= 3 && !long_form_of_definition(c)) {
        if (char *behind = dispatch_long_name(req, name_stop))
            return behind;
    }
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
