// Strings and number registers: .ds, .as, .di, .nr, .rm and .rn.
// A string is converted to HTML once, when it is defined, and keeps the
// number of columns its text occupies.  Names of three or more characters
// are names of their own (long_names.h).
#include "definitions.h"

#include <string>

#include "expressions.h"
#include "long_names.h"
#include "requests.h"
#include "scan.h"
#include "state.h"

namespace parvane {

namespace {

bool line_ends(const char *c) { return *c == '\n' || *c == 0; }

bool blank_or_tab(char ch) { return ch == ' ' || ch == '\t'; }

bool is_white(char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\v' || ch == '\f'; }

char *behind_line(char *c)
{
    char *end = line_end(c);
    return *end ? end + 1 : end;
}

void limit_string(definition &d)
{
    if (d.st.size() > max_string_length)
        d.st.resize(max_string_length);
    if (d.slen > static_cast<int>(max_string_length))
        d.slen = static_cast<int>(max_string_length);
}

// While a string's value is converted, a doubled escape character counts
// as one and the columns are counted from 0; the column in force before
// comes back afterwards.
struct copy_mode {
    int saved_curpos;
    copy_mode() : saved_curpos(curpos)
    {
        single_escape = 1;
        curpos = 0;
    }
    ~copy_mode()
    {
        single_escape = 0;
        curpos = saved_curpos;
    }
    copy_mode(const copy_mode &) = delete;
    copy_mode &operator=(const copy_mode &) = delete;
};

// .ds and .as: a leading double quote lets the value begin with blanks; a
// name followed only by blanks takes its value from the next line.
char *define_string(const request &req, bool append)
{
    char *c = req.args;
    while (*c == ' ')
        c++;
    char *end = line_end(c);
    if (end - c <= 2)
        return end_tail(end);  // a name without value defines nothing
    int nr = 0;
    char *value = read_defined_name(c, &nr);
    if (nr >= first_long_name_code) {
        // A long name with nothing behind it names an empty string.
        while (blank_or_tab(*value))
            value++;
        if (*value == '\n')
            value = end;
    } else {
        while (is_white(*value))
            value++;
    }
    if (*value == '"')
        value++;
    std::string html;
    int width = 0;
    char *behind;
    {
        copy_mode mode;
        behind = scan_troff(value, 1, &html);
        width = curpos;
    }
    definition *d = strdef.find(nr);
    if (!d) {
        d = strdef.push(nr);
        d->st = std::move(html);
        d->slen = width;
    } else if (append) {
        d->st += html;
        long long sum = static_cast<long long>(d->slen) + width;
        d->slen = sum > static_cast<long long>(max_string_length) ? static_cast<int>(max_string_length)
                                                                   : static_cast<int>(sum);
    } else {
        d->st = std::move(html);
        d->slen = width;
    }
    limit_string(*d);
    return end_tail(behind);
}

char *request_ds(const request &req) { return define_string(req, false); }

char *request_as(const request &req) { return define_string(req, true); }

// The diverted lines run up to the next line that begins with ".di"; they
// become the string's HTML and nothing of them is shown here.
char *request_di(const request &req)
{
    char *args = req.args;
    char *first = behind_line(args);
    if (line_ends(args))
        return end_tail(first);
    int nr = 0;
    read_defined_name(args, &nr);
    char *stop = first;
    while (*stop && !(stop[0] == '.' && stop[1] == 'd' && stop[2] == 'i'))
        stop = behind_line(stop);
    definition *d = strdef.find(nr);
    if (!d)
        d = strdef.push(nr);
    d->st.clear();
    d->slen = 0;
    std::string html;
    {
        scratch_text diverted(std::string_view(first, static_cast<std::size_t>(stop - first)), '\n');
        scan_troff(diverted.text(), 0, &html);
    }
    d->st = std::move(html);
    limit_string(*d);
    return end_tail(*stop ? behind_line(stop) : stop);
}

// A number; a missing one leaves the register as it is.
char *read_value(char *c, int *value)
{
    while (blank_or_tab(*c))
        c++;
    if (line_ends(c))
        return c;
    return scan_expression(c, value);
}

char *request_nr(const request &req)
{
    char *c = req.args;
    if (line_ends(c))
        return end_tail(skip_line(c));
    int nr = 0;
    c = read_defined_name(c, &nr);
    number_register *r = intdef.find(nr);
    if (!r)
        r = intdef.push(nr);
    int value = r->val;
    c = read_value(c, &value);
    r->val = value;
    if (!line_ends(c)) {
        int increment = r->incr;
        c = read_value(c, &increment);
        r->incr = increment;
    }
    if (c > req.args && c[-1] == '\n')
        return end_tail(c);
    return end_tail(skip_line(c));
}

void forget_string(definition *d)
{
    std::string().swap(d->st);
    strdef.rename(d, 0);
}

// .rm and .rn behave alike: the string with the first name takes the
// second name, and a string that had the second name is gone.  Without a
// second name the string is removed.
char *request_rn(const request &req)
{
    char *c = req.args;
    char *behind = behind_line(c);
    if (line_ends(c))
        return end_tail(behind);
    int from = 0;
    char *second = read_defined_name(c, &from);
    while (*second != '\n' && is_white(*second))
        second++;
    definition *d = strdef.find(from);
    if (line_ends(second)) {
        if (d)
            forget_string(d);
        return end_tail(behind);
    }
    int to = 0;
    read_defined_name(second, &to);
    if (to == from)
        return end_tail(behind);  // a name given to itself changes nothing
    if (definition *old = strdef.find(to))
        forget_string(old);
    if (d)
        strdef.rename(d, to);
    return end_tail(behind);
}

}  // namespace

void register_definition_requests(request_table &table)
{
    table[name_code('a', 'm')] = request_am;
    table[name_code('a', 's')] = request_as;
    table[name_code('d', 'e')] = request_de;
    table[name_code('d', 'i')] = request_di;
    table[name_code('d', 's')] = request_ds;
    table[name_code('n', 'r')] = request_nr;
    table[name_code('r', 'm')] = request_rn;
    table[name_code('r', 'n')] = request_rn;
}

void reset_definitions_state() { reset_macros_state(); }

}  // namespace parvane
