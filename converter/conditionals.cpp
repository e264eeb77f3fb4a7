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

// A body that stands behind `start` on a line of its own: the character at
// `start` becomes a newline, so a body beginning with the control
// character is a request.  A block opened by \{ carries the scan over
// further lines until it is closed.
char *run_body(char *start)
{
    if (*start == 0)
        return start;
    *start = '\n';
    return scan_troff(start + 1, 1, nullptr);
}

// .if and .ie: a false condition passes the body, blocks included.
char *conditional(const request &req)
{
    int value = 0;
    char *end = req.args;
    if (!line_ends(end))
        end = scan_expression(end, &value);
    ifelseval = value == 0;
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

char *request_if(const request &req) { return conditional(req); }

char *request_ie(const request &req) { return conditional(req); }

char *request_el(const request &req)
{
    char *c;
    if (ifelseval) {
        req.args[-1] = '\n';
        c = scan_troff(req.args, 1, nullptr);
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
