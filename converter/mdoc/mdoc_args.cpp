// Reading an mdoc macro line: its arguments (blanks separate them, double
// quotes group them, escapes stay whole), the delimiters among them, and
// whether an argument names a macro it may call.
#include <cstring>
#include <string>
#include <string_view>

#include "mdoc_engine.h"
#include "scan.h"
#include "state.h"

namespace parvane {

namespace {

// Escapes whose argument runs to a second copy of its first character
// (\w'text', \h'1i', \X'...').
bool takes_delimited_argument(char ch) { return ch && std::strchr("hvwlLoDbXNABCRZSxH", ch) != nullptr; }
// Escapes followed by a name: one character, (xx or [name].
bool takes_name(char ch) { return ch && std::strchr("*nfgkFmMVY$", ch) != nullptr; }

// Copies the escape at `p` (the escape character) into `text`; returns the
// position behind it.  A comment ends the line: the result is `to`.
const char *copy_escape(const char *p, const char *to, std::string &text, bool *comment)
{
    const char *start = p++;
    if (p >= to) {
        text += *start;
        return p;
    }
    char ch = *p;
    if (ch == '\n')
        return p + 1;  // the line goes on behind the escaped newline
    if (ch == '"' || ch == '#') {
        *comment = true;
        return to;
    }
    p++;
    auto copy_name = [&](const char *q) {
        if (q >= to)
            return q;
        if (*q == '(')
            return q + 3 <= to ? q + 3 : to;
        if (*q == '[') {
            const char *close = q;
            while (close < to && *close != ']')
                close++;
            return close < to ? close + 1 : to;
        }
        return q + 1;
    };
    if (ch == '(' || ch == '[') {
        p = copy_name(p - 1);
    } else if (takes_name(ch)) {
        if (p < to && (ch == 'n' || ch == 's') && (*p == '+' || *p == '-'))
            p++;
        p = copy_name(p);
    } else if (ch == 's') {
        if (p < to && (*p == '+' || *p == '-'))
            p++;
        if (p < to && (*p == '(' || *p == '['))
            p = copy_name(p);
        else
            while (p < to && *p >= '0' && *p <= '9')
                p++;
    } else if (takes_delimited_argument(ch) && p < to) {
        char delimiter = *p++;
        while (p < to && *p != delimiter)
            p++;
        if (p < to)
            p++;
    }
    text.append(start, static_cast<std::size_t>(p - start));
    return p;
}

// In the row of a column list a tab inside an argument separates cells:
// the argument is cut there, and what follows the tab is text (macro names
// in it are not called, as troff does not split arguments at tabs).
void cut_at_tabs(mdoc_args &args, mdoc_arg a)
{
    std::size_t tab = a.text.find('\t');
    bool after_tab = false;
    while (tab != std::string::npos) {
        if (tab > 0) {
            mdoc_arg piece;
            piece.text = a.text.substr(0, tab);
            piece.quoted = a.quoted || after_tab;
            args.push_back(std::move(piece));
        }
        mdoc_arg cell;
        cell.tab = true;
        args.push_back(cell);
        a.text.erase(0, tab + 1);
        after_tab = true;
        tab = a.text.find('\t');
    }
    if (!a.text.empty()) {
        a.quoted = a.quoted || after_tab;
        args.push_back(std::move(a));
    }
}

}  // namespace

char *mdoc_line_end(char *p)
{
    while (*p && *p != '\n') {
        if (escapesym && *p == escapesym && p[1]) {
            p += 2;
            continue;
        }
        p++;
    }
    return p;
}

mdoc_args mdoc_split(const char *from, const char *to, bool keep_quotes, bool tabs)
{
    mdoc_args args;
    const char *p = from;
    bool comment = false;
    auto blank = [tabs](char ch) { return ch == ' ' || (!tabs && ch == '\t'); };
    while (p < to && !comment) {
        while (p < to && blank(*p))
            p++;
        if (p >= to)
            break;
        mdoc_arg a;
        if (*p == '"') {
            a.quoted = true;
            if (keep_quotes)
                a.text += '"';
            p++;
            while (p < to) {
                if (*p == '"') {
                    if (p + 1 < to && p[1] == '"') {
                        a.text += '"';
                        p += 2;
                        continue;
                    }
                    if (keep_quotes)
                        a.text += '"';
                    p++;
                    break;
                }
                if (escapesym && *p == escapesym) {
                    p = copy_escape(p, to, a.text, &comment);
                    continue;
                }
                a.text += *p++;
            }
        } else {
            while (p < to && !blank(*p)) {
                if (escapesym && *p == escapesym) {
                    p = copy_escape(p, to, a.text, &comment);
                    continue;
                }
                a.text += *p++;
            }
        }
        if (tabs && a.text.find('\t') != std::string::npos)
            cut_at_tabs(args, std::move(a));
        else if (!a.text.empty() || a.quoted)
            args.push_back(std::move(a));
    }
    return args;
}

mdoc_delimiter delimiter_of(const mdoc_arg &a)
{
    if (a.quoted || a.tab || a.text.size() != 1)
        return mdoc_delimiter::none;
    char ch = a.text[0];
    if (std::strchr(".,:;)]?!", ch))
        return mdoc_delimiter::closing;
    if (ch == '(' || ch == '[')
        return mdoc_delimiter::opening;
    if (ch == '|')
        return mdoc_delimiter::middle;
    return mdoc_delimiter::none;
}

bool mdoc_callable(const mdoc_arg &a)
{
    if (a.quoted || a.tab || a.text.size() < 2 || a.text.size() > 3)
        return false;
    const mdoc_entry *e = find_mdoc_macro(a.text);
    return e && e->callable;
}

std::size_t trailing_delimiters(const mdoc_args &args, std::size_t at, std::size_t end)
{
    std::size_t i = end;
    while (i > at && delimiter_of(args[i - 1]) == mdoc_delimiter::closing)
        i--;
    return i;
}

bool plain_word_at(const mdoc_args &args, std::size_t at, std::size_t end)
{
    return at < end && !args[at].tab && !mdoc_callable(args[at]) &&
           delimiter_of(args[at]) == mdoc_delimiter::none;
}

bool mdoc_line_holds(const char *c, std::string_view option)
{
    std::string_view line(c, static_cast<std::size_t>(line_end(const_cast<char *>(c)) - c));
    return line.find(option) != std::string_view::npos;
}

}  // namespace parvane
