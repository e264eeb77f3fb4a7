/*
 * Chooses between a classic and a modern spelling of quotes, dashes, brackets and named
 * characters, depending on whether the modern page is enabled. Fixed marks come from a table, and
 * running HTML has its doubled quotes replaced from that same table. The shared character and
 * string definitions are rewritten in place by the loading step, so the page mode must be settled
 * before it runs. In classic mode the definitions and the text stay as they are.
 */
#include "typography.h"

#include "modern_page.h"
#include "named_chars.h"
#include "state.h"

namespace parvane {

namespace {

struct mark_forms {
    mark_text classic;
    mark_text modern;
};

// Indexed by the value of mark, so the rows must keep the order of its enumerators.
constexpr mark_forms marks[] = {
    {{"``", 2}, {"&#8220;", 1}},        // open_quote
    {{"''", 2}, {"&#8221;", 1}},        // close_quote
    {{"`", 1}, {"&#8216;", 1}},         // open_single
    {{"'", 1}, {"&#8217;", 1}},         // close_single
    {{"&lt;", 1}, {"&#10216;", 1}},     // open_angle
    {{"&gt;", 1}, {"&#10217;", 1}},     // close_angle
    {{" - ", 3}, {" &#8212; ", 3}},     // name_dash
};

// The columns a named character's HTML takes: a character reference or
// a character each.
int columns_of(std::string_view html)
{
    // For "a&lt;b" the jump to the semicolon makes this 3; an ampersand with no semicolon after it
    // counts as one plain character.
    int columns = 0;
    for (std::size_t i = 0; i < html.size(); i++, columns++) {
        if (html[i] != '&')
            continue;
        std::size_t end = html.find(';', i);
        if (end != std::string_view::npos)
            i = end;
    }
    return columns;
}

void take_named_character(definition *d, std::string_view name)
{
    std::string html = named_character(name);
    if (html.empty())
        return;
    // Measured before the move below empties html.
    d->slen = columns_of(html);
    d->st = std::move(html);
}

std::string_view name_of(int nr, char (&name)[2])
{
    // The low byte is read as signed: 24809 gives -23, and (24809 + 23) / 256 gives back 97, the
    // letter a. The returned view points into the caller's buffer, which the next call overwrites.
    signed char second = static_cast<signed char>(nr & 0xFF);
    name[0] = static_cast<char>((nr - second) / 256);
    name[1] = static_cast<char>(second);
    return std::string_view(name, 2);
}

// The mdoc strings and the names of the characters they stand for.
struct string_glyph {
    std::string_view string;
    std::string_view glyph;
};

constexpr string_glyph mdoc_strings[] = {
    {"Lq", "lq"}, {"Rq", "rq"}, {"<=", "<="}, {">=", ">="}, {"Le", "<="}, {"Ge", ">="},
    {"Ne", "!="}, {"Pi", "*p"}, {"If", "if"}, {"Pm", "+-"}, {"ua", "ua"},
};

// Holds the text behind the pointer modern_mdoc_string returns, which is good only until a later
// call finds another name.
std::string mdoc_string_html;

}  // namespace

mark_text typographic(mark m)
{
    const mark_forms &forms = marks[static_cast<int>(m)];
    return modern_page_enabled() ? forms.modern : forms.classic;
}

std::string typographic_quotes(std::string_view classic_html)
{
    if (!modern_page_enabled())
        return std::string(classic_html);
    std::string html;
    for (std::size_t i = 0; i < classic_html.size(); i++) {
        // Pairs are taken from the left, so three backquotes give one opening quote and a plain
        // backquote.
        if (i + 1 < classic_html.size() && classic_html[i] == '`' && classic_html[i + 1] == '`') {
            html += typographic(mark::open_quote).html;
            i++;
        } else if (i + 1 < classic_html.size() && classic_html[i] == '\'' && classic_html[i + 1] == '\'') {
            html += typographic(mark::close_quote).html;
            i++;
        } else {
            html += classic_html[i];
        }
    }
    return html;
}

void load_typography()
{
    if (!modern_page_enabled())
        return;
    char name[2];
    for (definition *d = chardef.head; d; d = d->next)
        take_named_character(d, name_of(d->nr, name));
    for (const char *quote : {"lq", "rq"})
        if (definition *d = strdef.find(name_code(quote[0], quote[1])))
            take_named_character(d, quote);
}

const char *modern_mdoc_string(std::string_view name)
{
    if (!modern_page_enabled())
        return nullptr;
    for (const string_glyph &s : mdoc_strings) {
        if (s.string != name)
            continue;
        mdoc_string_html = named_character(s.glyph);
        return mdoc_string_html.empty() ? nullptr : mdoc_string_html.c_str();
    }
    return nullptr;
}

}  // namespace parvane
