// Escape sequences: what each one emits, how far it moves the output
// column and what number it leaves for expressions; the lookup of special
// characters and strings by name.
#include "escapes.h"
#include "escape_support.h"

#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

#include "budget.h"
#include "fonts.h"
#include "groff_escapes.h"
#include "html_text.h"
#include "long_names.h"
#include "named_chars.h"
#include "output.h"
#include "nesting.h"
#include "state.h"

namespace parvane {

// Escapes nest: \f, \s and \z take a further escape, and the arguments of
// \w, \h and the like hold escapes of their own.  An escape met deeper than
// this many levels is passed over without interpretation (only its name
// character is consumed), so that no run of \f\f\f... or \w'\w'\w'...
// can exhaust the stack.
namespace {

constexpr int max_escape_depth = 100;
int escape_depth = 0;

}  // namespace

int clamp_to_int(long long value)
{
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

void advance_curpos(long long columns) { curpos = clamp_to_int(curpos + columns); }

// Sends HTML that may live in a definition record.  When that record is
// the very text being captured (a string appended to with its own value),
// the capture may move while it grows, so the text is copied first.
void emit(std::string_view text)
{
    if (skip_escape || text.empty() || !charge_expansion(text.size()))
        return;
    if (capture) {
        std::less_equal<const char *> not_after;
        const char *begin = capture->data();
        const char *end = begin + capture->size();
        if (not_after(begin, text.data()) && not_after(text.data(), end)) {
            std::string copy(text);
            out_html(copy);
            return;
        }
    }
    out_html(text);
}

void emit(const char *text)
{
    if (text)
        emit(std::string_view(text));
}

namespace {

bool is_digit(char ch) { return ch >= '0' && ch <= '9'; }

// The bytes of the character at `p`: one, or all of a UTF-8 sequence
// (never past the end of the text).
std::size_t character_length(const char *p)
{
    unsigned char c = static_cast<unsigned char>(*p);
    std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    std::size_t n = 1;
    while (n < length && (static_cast<unsigned char>(p[n]) & 0xC0) == 0x80)
        n++;
    return n;
}

// The name of \(xy, \*(xy, \n(xy, \f(xy and \k(xy: two characters behind
// the '('.  Returns the position behind the name, or the terminating zero
// when the text ends before the name is complete (then *nr is 0).
char *two_character_name(char *p, int *nr)
{
    *nr = 0;
    if (p[0] == 0)
        return p;
    if (p[1] == 0)
        return p + 1;
    *nr = name_code(p[0], p[1]);
    return p + 2;
}

// A name in brackets, \*[name], \n[name]: the name runs to the first blank
// or the closing bracket (groff lets arguments follow a string's name;
// they are passed over), never past the line.  Its code is that of a
// defined long name, or of a one- or two-character name; a long name never
// defined gives 0.
// An escape inside the name (\n[indent\n[level]]) is interpreted without
// output and its number becomes part of the name.
char *bracketed_name(char *p, int *nr)
{
    std::string name;
    char *q = p + 1;
    while (*q && *q != ']' && *q != '\n' && *q != ' ') {
        if (escapesym && *q == escapesym) {
            int saved_skip = skip_escape;
            skip_escape = 1;
            q = scan_escape(q + 1);
            skip_escape = saved_skip;
            name += std::to_string(intresult);
            continue;
        }
        name += *q++;
    }
    *nr = find_name_code(name);
    while (*q && *q != ']' && *q != '\n')
        q++;
    return *q == ']' ? q + 1 : q;
}

// A name of one character x, '(' and two characters, or one in brackets.
char *short_or_long_name(char *p, int *nr)
{
    if (*p == '(')
        return two_character_name(p + 1, nr);
    if (*p == '[')
        return bracketed_name(p, nr);
    *nr = 0;
    if (*p == 0)
        return p;
    // A character of several bytes (UTF-8) is the name as a whole, so that
    // none of its bytes is left behind as text of its own.
    std::size_t length = character_length(p);
    if (length > 1) {
        *nr = find_name_code(std::string_view(p, length));
        return p + length;
    }
    *nr = name_code(*p, ' ');
    return p + 1;
}

// Keeps output and escapes switched off while a delimited argument is
// passed over, and gives both flags back their values afterwards.
struct suppressed_output {
    int saved_output_possible = output_possible;
    int saved_skip_escape = skip_escape;
    suppressed_output()
    {
        output_possible = 0;
        skip_escape = 1;
    }
    ~suppressed_output()
    {
        output_possible = saved_output_possible;
        skip_escape = saved_skip_escape;
    }
    suppressed_output(const suppressed_output &) = delete;
    suppressed_output &operator=(const suppressed_output &) = delete;
};

}  // namespace

// The argument of \w, \l, \h and the like: the character at `p` is the
// delimiter and the argument runs to its next occurrence.  Escapes inside
// are interpreted but emit nothing.  *items receives the number of
// ordinary characters and escapes in the argument.  Stops at the end of
// the text when the closing delimiter never comes.
char *pass_delimited(char *p, int *items)
{
    *items = 0;
    char delimiter = *p;
    if (delimiter == 0)
        return p;
    suppressed_output quiet;
    p++;
    while (*p && *p != delimiter) {
        if (escapesym && *p == escapesym)
            p = scan_escape(p + 1);
        else
            p++;
        ++*items;
    }
    if (*p == delimiter)
        p++;
    return p;
}

namespace {

// \fx, \f(xy, \f followed by an escape that gives the font number.
char *escape_font(char *c)
{
    int selector = 0;
    char *p = c + 1;
    if (*p == 0)
        return p;
    if (*p == '[')
        return escape_font_by_name(p);
    if (*p == '(') {
        p = two_character_name(p + 1, &selector);
        if (selector == 0)
            return p;
    } else if (*p == '\\') {
        p = scan_escape(p + 1);
        selector = intresult;
    } else {
        selector = static_cast<unsigned char>(*p);
        p++;
    }
    if (!skip_escape)
        out_html(change_to_font(selector));
    return p;
}

// \s with an optional sign and a size: '0', an escape giving the number,
// or one digit (two when unsigned and the first is 1, 2 or 3).
char *escape_size(char *c)
{
    char *p = c + 1;
    int sign = 0;
    if (*p == '-' || *p == '+') {
        sign = *p == '-' ? -1 : 1;
        p++;
    }
    long long number = 0;
    bool from_escape = false;
    if (*p == '0') {
        p++;
    } else if (*p == '\\') {
        p = scan_escape(p + 1);
        number = intresult;
        from_escape = true;
    } else if (is_digit(*p)) {
        number = *p - '0';
        p++;
        if (!sign && number >= 1 && number <= 3 && is_digit(*p)) {
            number = number * 10 + (*p - '0');
            p++;
        }
    }
    long long step;
    if (number == 0)
        step = 0;
    else if (sign)
        step = sign * number;
    else if (from_escape)
        step = number;
    else
        step = number - 10;  // points, measured from the normal size of 10
    if (!skip_escape)
        out_html(change_to_size(clamp_to_int(step)));
    return p;
}

// \nx, \n(xy, with an optional + or - that steps the register first.
char *escape_register(char *c)
{
    char *p = c + 1;
    int sign = 0;
    if (*p == '+' || *p == '-') {
        sign = *p == '+' ? 1 : -1;
        p++;
    }
    int nr;
    p = short_or_long_name(p, &nr);
    if (nr == 0)
        return p;
    if (number_register *reg = intdef.find(nr)) {
        reg->val = clamp_to_int(static_cast<long long>(reg->val) + static_cast<long long>(sign) * reg->incr);
        intresult = reg->val;
    } else if (nr == name_code('.', 'f')) {
        intresult = current_font;
    } else if (nr == name_code('.', 's')) {
        intresult = current_size;
    }
    return p;
}

// \$n: the n-th argument of the macro being expanded, as converted HTML.
char *escape_argument(char *c)
{
    char *p = c + 1;
    if (*p == '*' || *p == '@')
        return escape_all_arguments(p);
    if (!argument || *p == 0)
        return p;  // outside a macro only the '$' is consumed
    if (*p >= '1' && *p <= '9') {
        std::size_t slot = static_cast<std::size_t>(*p - '1');
        if (slot < argument->size())
            emit((*argument)[slot]);
    }
    return p + 1;
}

// \zc and \z followed by an escape: the character is dropped, the escape
// is interpreted as usual.
char *escape_zero_width(char *c)
{
    char *p = c + 1;
    if (*p == 0)
        return p;
    if (escapesym && *p == escapesym)
        return scan_escape(p + 1);
    return p + character_length(p);
}

// An escape with nothing of its own to do: the character behind the
// escape character is emitted as it stands.
char *escape_literal(char *c)
{
    if (!skip_escape)
        out_html(std::string_view(c, 1));
    advance_curpos(1);
    return c + 1;
}

char *escape_text(char *c, const char *html)
{
    if (!skip_escape)
        out_html(html);
    advance_curpos(1);
    return c + 1;
}

char *escape_comment(char *c)
{
    while (*c && *c != '\n')
        c++;
    return *c ? c + 1 : c;
}

char *interpret_escape(char *c)
{
    int nr = 0;
    int items = 0;
    char *p;
    if (single_escape && escapesym && *c == escapesym)
        return c;  // copy mode: a doubled escape character stands for one
    switch (*c) {
    case 0:
        return c;  // an escape character that ends the text
    case '\n':
        return c + 1;
    case '"':
        return escape_comment(c);
    case ' ':
    case '0':
        return escape_text(c, "&nbsp;");
    case 'e':
        return escape_text(c, "\\");
    case '<':
        return escape_text(c, "&lt;");
    case '>':
        return escape_text(c, "&gt;");
    case '!': case '%': case '&': case '^':
    case 'a': case 'd': case 'r': case 'u': case '|':
        return c + 1;
    case '(':
        p = two_character_name(c + 1, &nr);
        if (nr)
            emit(expand_char(nr));
        return p;
    case '*':
        p = short_or_long_name(c + 1, &nr);
        if (nr)
            emit(expand_string(nr));
        return p;
    case '$':
        return escape_argument(c);
    case '[':
        return escape_bracketed_char(c);
    case 'C':
        return escape_char_by_name(c);
    case 'N':
        return escape_char_by_number(c);
    case 'm': case 'M': case 'O': case 'Y': case 'V': case 'g': case 'F':
        return escape_without_output(c);
    case 'X': case 'D': case 'H': case 'S': case 'R': case 'A': case 'B': case 'Z':
        return escape_delimited_control(c);
    case ',': case '/': case ':': case ')':
        return c + 1;  // they only adjust spacing
    case 'E':
        return scan_escape(c + 1);  // the escape character itself
    case 'f':
        return escape_font(c);
    case 's':
        return escape_size(c);
    case 'n':
        return escape_register(c);
    case 'w':
        p = pass_delimited(c + 1, &items);
        intresult = items;
        return p;
    case 'l':
        p = pass_delimited(c + 1, &items);
        if (!skip_escape)
            out_html("<HR>");
        curpos = 0;
        return p;
    case 'L': case 'b': case 'h': case 'o': case 'v': case 'x':
        return pass_delimited(c + 1, &items);
    case 'k':
        return short_or_long_name(c + 1, &nr);
    case 'z':
        return escape_zero_width(c);
    case 'c':
        no_newline_output = 1;
        return c + 1;
    case '{':
        if (newline_for_fun < INT_MAX)
            newline_for_fun++;
        return c + 1;
    case '}':
        if (newline_for_fun > 0)
            newline_for_fun--;
        return c + 1;
    case 'p':
        if (!skip_escape)
            out_html("<BR>\n");
        curpos = 0;
        return c + 1;
    case 't':
        if (!skip_escape)
            out_html("\t");
        curpos = clamp_to_int((static_cast<long long>(curpos) / 8 + 1) * 8);
        return c + 1;
    default:
        return escape_literal(c);
    }
}

}  // namespace

char *scan_escape(char *c)
{
    intresult = 0;
    if (escape_depth >= max_escape_depth)
        return *c ? c + 1 : c;
    nesting_level level(escape_depth);
    return interpret_escape(c);
}

const char *expand_char(int nr)
{
    if (nr == 0)
        return nullptr;
    if (const definition *d = chardef.find(nr)) {
        advance_curpos(d->slen);
        return d->st.c_str();
    }
    signed char second = static_cast<signed char>(nr & 0xff);
    char name[2] = {static_cast<char>((nr - second) / 256), static_cast<char>(second)};
    if (const char *named = named_character_html(std::string_view(name, 2))) {
        advance_curpos(named_character_width);
        return named;
    }
    // A special character no table knows shows its own two-letter name,
    // which is text of the page: written as HTML, "\(<s" is no tag.
    std::string html = html_text(std::string_view(name, 2));
    std::memcpy(charb, html.c_str(), html.size() + 1);
    advance_curpos(2);
    return charb;
}

const char *expand_string(int nr)
{
    if (nr == 0)
        return nullptr;
    const definition *d = strdef.find(nr);
    if (!d)
        return nullptr;
    advance_curpos(d->slen);
    return d->st.c_str();
}

void reset_escapes_state() { escape_depth = 0; }

}  // namespace parvane
