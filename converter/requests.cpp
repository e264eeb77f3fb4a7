// The general roff requests: breaks and spacing, fill mode, fonts and
// sizes, indents, centring, tab stops, control characters, messages and
// the requests that end the run.  Conditionals live in conditionals.cpp,
// file inclusion in include.cpp.
#include "requests.h"

#include <climits>
#include <string>
#include <string_view>

#include "driver.h"
#include "escapes.h"
#include "expressions.h"
#include "fonts.h"
#include "output.h"
#include "platform.h"
#include "scan.h"
#include "state.h"
#include "tables.h"

namespace parvane {

namespace {

bool line_ends(const char *c) { return *c == '\n' || *c == 0; }

bool blank_or_tab(char ch) { return ch == ' ' || ch == '\t'; }

bool is_digit(char ch) { return ch >= '0' && ch <= '9'; }

int clamp(long long value, int low, int high)
{
    return value < low ? low : value > high ? high : static_cast<int>(value);
}

// Behind a request whose argument was read up to `pos`: an argument that
// took the line's newline with it (a comment escape) leaves nothing to
// pass; otherwise the rest of the line is passed.
char *pass_rest(char *start, char *pos)
{
    if (pos > start && pos[-1] == '\n')
        return pos;
    return skip_line(pos);
}

// A number argument; a missing one reads as 0 without looking past the line.
char *read_number(char *c, int *value)
{
    if (line_ends(c)) {
        *value = 0;
        return c;
    }
    return scan_expression(c, value);
}

char *finish_skip(char *c) { return end_tail(skip_line(c)); }

// ---- the end of the run --------------------------------------------------

char *request_ab(const request &req)
{
    if (capture && !capture->empty()) {
        platform::write_stdout(*capture);
        platform::write_stdout("\n");
    }
    char *rest = req.name + 2;
    std::string message(rest, line_end(rest));
    message += '\n';
    platform::write_stderr(message);
    throw conversion_end{};
}

char *request_ex(const request &) { throw conversion_end{}; }

// ---- breaks, spacing and fill mode ---------------------------------------

char *request_br(const request &req)
{
    char *c = req.args;
    if (escapesym && *c == escapesym)
        c = scan_escape(c + 1);
    if (still_dd)
        out_html("<DD>");
    else
        out_html("<BR>\n");
    curpos = 0;
    return end_tail(pass_rest(req.args, c));
}

char *request_sp(const request &req)
{
    if (fillout) {
        out_html("<P>");
    } else {
        out_html(NEWLINE);
        reset_newline();
    }
    curpos = 0;
    return finish_skip(req.args);
}

}  // namespace

char *request_fi(const request &req)
{
    if (!fillout) {
        out_html(change_to_font(0));
        out_html(change_to_size('0'));
        out_html("</PRE>\n");
    }
    curpos = 0;
    fillout = 1;
    return finish_skip(req.args);
}

char *request_nf(const request &req)
{
    if (fillout) {
        out_html(change_to_font(0));
        out_html(change_to_size('0'));
        out_html("<PRE>\n");
    }
    curpos = 0;
    fillout = 0;
    return finish_skip(req.args);
}

namespace {

// Requests about page geometry and input that have no effect here.
char *request_ignored(const request &req) { return finish_skip(req.args); }

// ---- fonts, sizes and indents --------------------------------------------

char *request_ft(const request &req)
{
    char *c = req.args;
    if (line_ends(c)) {
        out_html(change_to_font(0));
    } else if (escapesym && *c == escapesym) {
        int font = 0;
        c = scan_expression(c, &font);
        out_html(change_to_font(font));
    } else {
        // the font's letter; of a longer name the first character, unless
        // the name is one of bold italic (BI)
        char *name_end = c;
        while (*name_end && *name_end != '\n' && *name_end != ' ' && *name_end != '\t')
            name_end++;
        bool bold_italic = names_bold_italic(std::string_view(c, static_cast<std::size_t>(name_end - c)));
        out_html(change_to_font(bold_italic ? 4 : *c));
    }
    return end_tail(pass_rest(req.args, c));
}

// A size in points without a sign is measured from the normal size of 10
// (12 is a step of +2); small numbers are steps themselves.
char *request_ps(const request &req)
{
    char *c = req.args;
    if (line_ends(c)) {
        out_html(change_to_size('0'));
        return finish_skip(c);
    }
    int sign = 0;
    if (*c == '+' || *c == '-')
        sign = *c++ == '+' ? 1 : -1;
    int n = 0;
    c = read_number(c, &n);
    long long step = sign ? static_cast<long long>(sign) * n : n > 5 ? static_cast<long long>(n) - 10 : n;
    out_html(change_to_size(clamp(step, -INT_MAX, INT_MAX)));
    return end_tail(pass_rest(req.args, c));
}

char *request_ti(const request &req)
{
    out_html("<BR>\n");
    int n = 0;
    char *c = read_number(req.args, &n);
    int columns = clamp(n, 0, max_column);
    std::string indent;
    indent.reserve(static_cast<std::size_t>(columns) * 6);
    for (int i = 0; i < columns; i++)
        indent += "&nbsp;";
    out_html(indent);
    curpos = columns;
    return end_tail(pass_rest(req.args, c));
}

// ---- centring ------------------------------------------------------------

int centre_count(char *c)
{
    if (line_ends(c))
        return 1;
    if (!is_digit(*c))
        return 0;
    return read_decimal(c, nullptr);
}

char *request_ce(const request &req)
{
    int n = centre_count(req.args);
    char *c = skip_line(req.args);
    if (n <= 0)
        return end_tail(c);
    out_html("<CENTER>\n");
    while (n > 0 && *c) {
        std::string line;
        c = scan_troff(c, 1, &line);
        if (line.compare(0, 4, "<BR>") == 0)
            continue;  // a break inside the block is not a centred line
        out_html(line);
        out_html("<BR>\n");
        n--;
    }
    out_html("</CENTER>\n");
    curpos = 0;
    return end_tail(c);
}

// ---- tab stops -------------------------------------------------------------

// Stops beyond the twentieth all land in the last slot, which is never in
// force afterwards.
char *request_ta(const request &req)
{
    char *c = req.args;
    int slot = 0;
    while (!line_ends(c)) {
        char *stop = c;
        int value = 0;
        c = scan_expression(c, &value);
        long long column = value;
        if (*stop == '+' || *stop == '-')
            column += slot > 0 ? tabstops[slot - 1] : 0;
        tabstops[slot] = clamp(column, -max_column, max_column);
        if (c == stop)
            c++;  // nothing could be read there
        while (blank_or_tab(*c))
            c++;
        if (slot < max_tab_stops - 1)
            slot++;
    }
    maxtstop = slot;
    curpos = 0;
    return end_tail(c);
}

// ---- control characters ----------------------------------------------------

char argument_or(const request &req, char fallback) { return line_ends(req.args) ? fallback : *req.args; }

char *request_cc(const request &req)
{
    controlsym = argument_or(req, '.');
    return finish_skip(req.args);
}

char *request_c2(const request &req)
{
    nobreaksym = argument_or(req, '\'');
    return finish_skip(req.args);
}

// The line is not passed: scanning goes on at the argument, which is now
// itself the escape character.
char *request_ec(const request &req)
{
    escapesym = argument_or(req, '\\');
    return end_tail(req.args);
}

char *request_eo(const request &req)
{
    escapesym = 0;
    return finish_skip(req.args);
}

// ---- messages and tables ---------------------------------------------------

char *request_tm(const request &req)
{
    char *end = line_end(req.args);
    std::string message(req.args, end);
    message += '\n';
    platform::write_stderr(message);
    return end_tail(end);
}

char *request_TS(const request &req) { return end_tail(scan_table(req.name)); }

}  // namespace

char *skip_line(char *c)
{
    if (*c == 0)
        return c;
    char *behind = skip_till_newline(c);
    return behind[-1] == 0 ? behind - 1 : behind;
}

int read_decimal(char *c, char **end)
{
    long long value = 0;
    while (is_digit(*c)) {
        value = value * 10 + (*c - '0');
        if (value > INT_MAX)
            value = INT_MAX;
        c++;
    }
    if (end)
        *end = c;
    return static_cast<int>(value);
}

void register_general_requests(request_table &table)
{
    table[name_code('a', 'b')] = request_ab;
    table[name_code('b', 'r')] = request_br;
    table[name_code('c', '2')] = request_c2;
    table[name_code('c', 'c')] = request_cc;
    table[name_code('c', 'e')] = request_ce;
    table[name_code('e', 'c')] = request_ec;
    table[name_code('e', 'l')] = request_el;
    table[name_code('e', 'o')] = request_eo;
    table[name_code('e', 'x')] = request_ex;
    table[name_code('f', 'c')] = request_ignored;
    table[name_code('f', 'i')] = request_fi;
    table[name_code('f', 't')] = request_ft;
    table[name_code('i', 'e')] = request_ie;
    table[name_code('i', 'f')] = request_if;
    table[name_code('i', 'g')] = request_ig;
    table[name_code('i', 'n')] = request_ignored;
    table[name_code('n', 'f')] = request_nf;
    table[name_code('n', 'x')] = request_ignored;
    table[name_code('p', 's')] = request_ps;
    table[name_code('s', 'o')] = request_so;
    table[name_code('s', 'p')] = request_sp;
    table[name_code('t', 'a')] = request_ta;
    table[name_code('t', 'i')] = request_ti;
    table[name_code('t', 'm')] = request_tm;
    table[name_code('T', 'S')] = request_TS;
}

void reset_requests_state() { reset_include_state(); }

}  // namespace parvane
