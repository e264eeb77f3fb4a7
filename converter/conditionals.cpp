// Conditionals (.if, .ie, .el) and ignored text (.ig).
#include <string>

#include "escapes.h"
#include "expressions.h"
#include "requests.h"
#include "scan.h"
#include "state.h"

namespace parvane {

namespace {

bool line_ends(const char *c) { return *c == '\n' || *c == 0; }

bool blank_or_tab(char ch) { return ch == ' ' || ch == '\t'; }

bool is_control(char ch) { return ch == controlsym || ch == nobreaksym; }

// Troff passes the blanks between a condition and its body. When the body
// is a request behind more than one blank (".ie n  .ta 8n"), the character
// that becomes the body's line start is therefore the last blank, so that
// the request is read as one; a text body keeps its blanks. A block opened
// with \{ and blanks before its first request (".if n \{ .ta 8n") gets a
// line end in place of the last blank, for the same reason.
char *before_request_in_body(char *start)
{
    char *p = start;
    while (blank_or_tab(p[1]))
        p++;
    if (is_control(p[1]))
        return p;
    if (escapesym && p[1] == escapesym && p[2] == '{' && blank_or_tab(p[3])) {
        char *q = p + 3;
        while (blank_or_tab(q[1]))
            q++;
        if (is_control(q[1]))
            *q = '\n';
    }
    return start;
}

// A body that stands behind `start` on a line of its own: the character at
// `start` becomes a newline, so a body beginning with the control
// character is a request.  A block opened by \{ carries the scan over
// further lines until it is closed.
char *run_body(char *start)
{
    if (*start == 0)
        return start;
    start = before_request_in_body(start);
    *start = '\n';
    return scan_troff(start + 1, 1, nullptr);
}

// .if and .ie: a false condition passes the body, blocks included.  An
// .ie leaves its condition for the .el that answers it.
char *conditional(const request &req, bool with_else)
{
    int value = 0;
    char *end = req.args;
    if (!line_ends(end))
        end = scan_expression(end, &value);
    if (with_else)
        ifelse_stack.push_back(value != 0);
    char *c = value ? run_body(end) : skip_line(end);
    return end_tail(c);
}

bool is_default_end(const char *line) { return line[0] == '.' && line[1] == '.' && line_ends(line + 2); }

bool begins_with(const char *line, const std::string &mark)
{
    for (std::size_t i = 0; i < mark.size(); i++)
        if (line[i] != mark[i])
            return false;
    return true;
}

char *next_line(char *c)
{
    char *end = line_end(c);
    return *end ? end + 1 : end;
}

}  // namespace

char *request_if(const request &req) { return conditional(req, false); }

char *request_ie(const request &req) { return conditional(req, true); }

// .el answers the last .ie not yet answered (a plain .if between them
// plays no part); its body runs when that condition was false.  An .el
// that no .ie waits for passes its body.
char *request_el(const request &req)
{
    bool run = false;
    if (!ifelse_stack.empty()) {
        run = !ifelse_stack.back();
        ifelse_stack.pop_back();
    }
    char *c;
    if (run) {
        char *start = before_request_in_body(req.args - 1);
        *start = '\n';
        c = scan_troff(start + 1, 1, nullptr);
    } else {
        c = skip_line(req.args);
    }
    return end_tail(c);
}

// Lines are passed up to and including the first that begins with the end
// mark: ".." alone on a line, or a dot followed by the request's argument.
// Nothing in between is interpreted.
char *request_ig(const request &req)
{
    char *args = req.args;
    char *end = line_end(args);
    bool default_end = line_ends(args) || (escapesym && args[0] == escapesym && args[1] == '"');
    std::string mark = ".";
    mark.append(args, end);
    char *c = next_line(end);
    while (*c) {
        bool found = default_end ? is_default_end(c) : begins_with(c, mark);
        c = next_line(c);
        if (found)
            break;
    }
    return end_tail(c);
}

}  // namespace parvane
