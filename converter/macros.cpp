// User macros: .de and .am, the call of a macro with its converted
// arguments, and names that are neither built in nor defined.
#include <string>
#include <string_view>
#include <vector>

#include "budget.h"
#include "definitions.h"
#include "fonts.h"
#include "long_names.h"
#include "output.h"
#include "requests.h"
#include "scan.h"
#include "state.h"

namespace parvane {

namespace {

// Calls made from inside macro bodies.  A macro whose body calls itself
// (or others) several times would multiply its work with every level, up
// to the nesting bound of the scanning loop.  So calls from inside bodies
// are counted, and once a page has made more of them than a base
// allowance plus a fixed number per call from the page's own text, further
// ones are passed without effect.
constexpr long nested_call_base = 50000;
constexpr long nested_calls_per_call = 100;
long nested_calls = 0;
long page_calls = 0;

bool nested_call_allowed()
{
    if (!argument) {
        page_calls++;
        return true;
    }
    if (nested_calls >= nested_call_base + nested_calls_per_call * page_calls)
        return false;
    nested_calls++;
    return true;
}

bool is_upper(char ch) { return ch >= 'A' && ch <= 'Z'; }
bool is_lower(char ch) { return ch >= 'a' && ch <= 'z'; }

bool begins_with(const char *line, const std::string &mark)
{
    for (std::size_t i = 0; i < mark.size(); i++)
        if (line[i] != mark[i])
            return false;
    return true;
}

// Copy mode: each pair of backslashes is stored as one backslash.
void append_copy_mode(std::string &text, const char *from, const char *to)
{
    for (const char *p = from; p < to; p++) {
        text += *p;
        if (*p == '\\' && p + 1 < to && p[1] == '\\')
            p++;
    }
}

// A word of a definition line (fill_words ends each with a newline) as a
// view of its name.
std::string_view name_in_word(char *word) { return std::string_view(word, static_cast<std::size_t>(name_end(word) - word)); }

// The end mark of a definition: ".." or a dot and the first two
// characters of the second word.
std::string end_mark(char **words, int word_count)
{
    if (word_count < 2)
        return "..";
    std::string mark = ".";
    mark += words[1][0];
    if (words[1][1])
        mark += words[1][1];
    return mark;
}

// The code of the macro a definition names: a long name is a name of its
// own, a shorter one is read by its first two characters.
int macro_name_code(char *word)
{
    std::string_view name = name_in_word(word);
    if (name.size() >= 3)
        return define_name_code(name);
    return name_code(word[0], word[1]);
}

// Passes the body line by line (a \{ block as a whole) and returns the
// start of the end line, or the end of the text when there is none.
char *find_end_line(char *body, const std::string &mark, bool *found)
{
    char *p = body;
    *found = false;
    while (*p) {
        if (begins_with(p, mark)) {
            *found = true;
            return p;
        }
        char *behind = skip_till_newline(p);
        if (behind[-1] == 0)
            return behind - 1;
        p = behind;
    }
    return p;
}

// Stores the body as a newline followed by the body lines, each ending
// with a newline; .am on an existing macro adds to its text.
void store_macro(int nr, bool append, const char *body, const char *body_end)
{
    definition *d = defdef.find(nr);
    if (!d)
        d = defdef.push(nr);
    else if (!append)
        d->st.clear();
    if (d->st.empty() || d->st.back() != '\n')
        d->st += '\n';
    append_copy_mode(d->st, body, body_end);
    if (d->st.back() != '\n')
        d->st += '\n';
}

// A definition without a name still passes its body.
char *define_macro(const request &req, bool append)
{
    char *words[max_macro_args];
    int word_count = 0;
    char *end = fill_words(req.args, words, max_macro_args, &word_count, '\n');
    std::string mark = end_mark(words, word_count);
    char *body = *end ? end + 1 : end;
    bool found = false;
    char *end_line = find_end_line(body, mark, &found);
    if (word_count > 0)
        store_macro(macro_name_code(words[0]), append, body, end_line);
    return end_tail(found ? skip_line(end_line) : end_line);
}

// Restores the argument list and the open blocks of the caller, also
// when the body's scan ends the run.
struct macro_scope {
    std::vector<std::string> *saved_argument;
    int saved_newline_for_fun;
    explicit macro_scope(std::vector<std::string> *arguments)
        : saved_argument(argument), saved_newline_for_fun(newline_for_fun)
    {
        argument = arguments;
    }
    ~macro_scope()
    {
        argument = saved_argument;
        newline_for_fun = saved_newline_for_fun;
    }
    macro_scope(const macro_scope &) = delete;
    macro_scope &operator=(const macro_scope &) = delete;
};

char *scan_line_or_body(char *text, int stop_at_newline, std::string *result)
{
    if (mandoc_command)
        return scan_troff_mandoc(text, stop_at_newline, result);
    return scan_troff(text, stop_at_newline, result);
}

// Each argument is converted once, in the state in force at the call, and
// the body runs from a private copy, so that nested calls and
// redefinitions during the call leave it alone.
char *call_macro(const request &req, const definition &macro)
{
    char *words[max_macro_args];
    int word_count = 0;
    char *end = fill_words(req.args, words, max_macro_args, &word_count, '\n');
    char *behind = *end ? end + 1 : end;
    if (!nested_call_allowed() || !charge_expansion(macro.st.size()))
        return end_tail(behind);
    std::vector<std::string> arguments(max_macro_args);
    for (int i = 0; i < word_count; i++) {
        char *word_end = i + 1 < word_count ? words[i + 1] - 1 : end;
        scratch_text word(std::string_view(words[i], static_cast<std::size_t>(word_end - words[i])));
        scan_line_or_body(word.text(), 1, &arguments[i]);
    }
    scratch_text body(macro.st);
    {
        macro_scope scope(&arguments);
        scan_line_or_body(body.text(), 0, nullptr);
    }
    return end_tail(behind);
}

bool mdoc_style(const char *name)
{
    return (is_upper(name[0]) && is_lower(name[1])) || (is_lower(name[0]) && is_upper(name[1]));
}

// An mdoc macro this converter does not know shows its name and its
// arguments as plain text.
char *show_unknown_macro(const request &req)
{
    const char shown[] = {req.name[0], req.name[1], ' ', 0};
    out_html(shown);
    char *c = req.args;
    trans_char(c, '"', '\a');
    if (*c == '\n')
        c++;
    out_html(change_to_font('R'));
    c = scan_troff_mandoc(c, 1, nullptr);
    out_html(NEWLINE);
    return end_macro(c);
}

}  // namespace

char *request_de(const request &req) { return define_macro(req, false); }

char *request_am(const request &req) { return define_macro(req, true); }

char *call_macro_or_pass(const request &req)
{
    if (const definition *macro = defdef.find(req.nr))
        return call_macro(req, *macro);
    if (mandoc_command && mdoc_style(req.name))
        return show_unknown_macro(req);
    return end_tail(skip_line(req.args));
}

void reset_macros_state()
{
    nested_calls = 0;
    page_calls = 0;
}

}  // namespace parvane
