#include "groff_escapes.h"

#include <string>

#include "escape_support.h"
#include "escapes.h"
#include "fonts.h"
#include "html_text.h"
#include "named_chars.h"
#include "output.h"
#include "scan.h"
#include "state.h"

namespace parvane {

namespace {

bool ends_line(char ch) { return ch == 0 || ch == '\n'; }

// The text from `from` up to `stop` (not past the line); *behind receives
// the position behind the stop character, or the line's end when it never
// comes.
std::string_view text_until(char *from, char stop, char **behind)
{
    char *q = from;
    while (!ends_line(*q) && *q != stop)
        q++;
    *behind = *q == stop ? q + 1 : q;
    return std::string_view(from, static_cast<std::size_t>(q - from));
}

// A special character by name: a two-character name the page or the classic
// table defines as for \(xy, else groff's named characters.  A name no
// table knows shows nothing.
void emit_named(std::string_view name)
{
    if (name.size() == 2) {
        if (const definition *d = chardef.find(name_code(name[0], name[1]))) {
            advance_curpos(d->slen);
            emit(d->st);
            return;
        }
    }
    if (const char *html = named_character_html(name)) {
        advance_curpos(named_character_width);
        emit(html);
    }
}

bool is_digit(char ch) { return ch >= '0' && ch <= '9'; }

std::string named_html;  // the last named character's HTML

}  // namespace

const char *named_character_html(std::string_view name)
{
    named_html = named_character(name);
    return named_html.empty() ? nullptr : named_html.c_str();
}

char *escape_bracketed_char(char *c)
{
    char *behind;
    std::string_view name = text_until(c + 1, ']', &behind);
    emit_named(name);
    return behind;
}

char *escape_char_by_name(char *c)
{
    char delimiter = c[1];
    if (ends_line(delimiter))
        return c + 1;
    char *behind;
    std::string_view name = text_until(c + 2, delimiter, &behind);
    emit_named(name);
    return behind;
}

char *escape_char_by_number(char *c)
{
    char delimiter = c[1];
    if (ends_line(delimiter))
        return c + 1;
    char *behind;
    std::string_view digits = text_until(c + 2, delimiter, &behind);
    long code = digits.empty() || digits.size() > 7 ? -1 : 0;
    for (char d : digits)
        code = code >= 0 && is_digit(d) ? code * 10 + (d - '0') : -1;
    std::string html;
    if (code >= 32 && code <= 126)
        html = html_text(std::string(1, static_cast<char>(code)));
    else if (code >= 160 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF))
        html = "&#" + std::to_string(code) + ";";
    if (!html.empty()) {
        advance_curpos(1);
        emit(html);
    }
    return behind;
}

char *escape_font_by_name(char *c)
{
    char *behind;
    std::string_view name = text_until(c + 1, ']', &behind);
    if (!skip_escape)
        out_html(change_to_font(font_by_name(name)));
    return behind;
}

char *escape_without_output(char *c)
{
    char *p = c + 1;
    if (*p == '(') {
        for (int i = 0; i < 2 && !ends_line(p[1]); i++)
            p++;
        return ends_line(*p) ? p : p + 1;
    }
    if (*p == '[') {
        char *behind;
        text_until(p + 1, ']', &behind);
        return behind;
    }
    return ends_line(*p) ? p : p + 1;
}

char *escape_delimited_control(char *c)
{
    int items = 0;
    if (*c != 'Z') {
        char *behind = pass_delimited(c + 1, &items);
        intresult = (*c == 'A' || *c == 'B') ? 1 : 0;
        return behind;
    }
    // \Z'text': the text is shown; only its width does not count.
    char delimiter = c[1];
    if (ends_line(delimiter))
        return c + 1;
    char *behind;
    std::string_view text = text_until(c + 2, delimiter, &behind);
    int saved_curpos = curpos;
    scratch_text shown(text);
    scan_troff(shown.text(), 1, nullptr);
    curpos = saved_curpos;
    return behind;
}

char *escape_all_arguments(char *c)
{
    if (!argument)
        return c;  // outside a macro only the '$' is consumed
    std::string all;
    for (const std::string &each : *argument) {
        if (each.empty())
            continue;
        if (!all.empty())
            all += ' ';
        all += each;
    }
    emit(all);
    return c + 1;
}

}  // namespace parvane
