// Requests of today's troff named by more than two characters, which pages
// use beside the classic ones: .als gives a macro or string a second
// name, .nop reads the rest of its line as text.  Other long request names
// that pages use (.mso, .fam, .ftr...) have nothing to show and are passed
// like any unknown request.
#include "dispatch.h"
#include "long_names.h"
#include "requests.h"
#include "scan.h"
#include "state.h"

namespace parvane {

namespace {

bool blank_or_tab(char ch) { return ch == ' ' || ch == '\t'; }

// .als NEW OLD: NEW becomes a copy of the macro OLD, or else of the string
// OLD; nothing happens when OLD names neither.
char *request_als(const request &req)
{
    int alias = 0, original = 0;
    char *c = read_defined_name(req.args, &alias);
    while (blank_or_tab(*c))
        c++;
    read_defined_name(c, &original);
    if (alias && original && alias != original) {
        if (const definition *macro = defdef.find(original)) {
            std::string body = macro->st;
            definition *d = defdef.find(alias);
            if (!d)
                d = defdef.push(alias);
            d->st = std::move(body);
        } else if (const definition *string = strdef.find(original)) {
            std::string text = string->st;
            int width = string->slen;
            definition *d = strdef.find(alias);
            if (!d)
                d = strdef.push(alias);
            d->st = std::move(text);
            d->slen = width;
        }
    }
    return end_tail(skip_line(req.args));
}

// .nop text: the text is read as a line of its own.
char *request_nop(const request &req)
{
    if (req.args[0] == '\n' || req.args[0] == 0)
        return end_tail(skip_line(req.args));
    req.args[-1] = '\n';
    return end_tail(scan_troff(req.args, 1, nullptr));
}

}  // namespace

void register_long_requests(long_request_table &table)
{
    table["als"] = request_als;
    table["nop"] = request_nop;
}

}  // namespace parvane
