// The text of mdoc macro lines: splitting a line into arguments, the
// delimiters and the spaces between words, calling the macros that
// arguments name, and the macros that only steer spacing (.Ns, .Pf, .Ap,
// .Sm) or write plain text (.No).
#include <cstring>

#include "dispatch.h"
#include "fonts.h"
#include "html_text.h"
#include "long_names.h"
#include "mdoc_engine.h"
#include "output.h"
#include "scan.h"
#include "state.h"

namespace parvane {

namespace {

// ---- spacing state ---------------------------------------------------------

bool word_owed_space = false;  // a word was written: the next one is owed a space
bool glued = false;            // the next word stands against the last
bool spacing_on = true;        // .Sm

// Calls nest through enclosures; past this depth a macro name is a word.
constexpr int max_call_depth = 64;
int call_depth = 0;

struct depth_guard {
    depth_guard() { call_depth++; }
    ~depth_guard() { call_depth--; }
    depth_guard(const depth_guard &) = delete;
    depth_guard &operator=(const depth_guard &) = delete;
};

}  // namespace

// ---- writing ---------------------------------------------------------------

void mdoc_begin_line()
{
    word_owed_space = false;
    glued = false;
}

bool mdoc_line_glued() { return glued || !spacing_on; }

void mdoc_space()
{
    if (word_owed_space && !glued && spacing_on) {
        out_html(mdoc_keeping_together() ? "&nbsp;" : " ");
        curpos++;
    }
    glued = false;
}

void mdoc_glue() { glued = true; }
void mdoc_word_written() { word_owed_space = true; }

void mdoc_text(const std::string &troff)
{
    bool plain = true;
    for (char ch : troff) {
        unsigned char u = static_cast<unsigned char>(ch);
        if ((escapesym && ch == escapesym) || u < 32 || u == 127) {
            plain = false;
            break;
        }
    }
    if (plain) {
        out_html(html_text(troff));
        curpos += static_cast<int>(troff.size());
        return;
    }
    // The argument is troff text of its own: inline macro names in it are
    // words (the line's own macros were found when it was split).
    struct line_mode_guard {
        int saved = mandoc_line;
        line_mode_guard() { mandoc_line = 0; }
        ~line_mode_guard() { mandoc_line = saved; }
        line_mode_guard(const line_mode_guard &) = delete;
        line_mode_guard &operator=(const line_mode_guard &) = delete;
    } mode;
    scratch_text copy(troff);
    scan_troff(copy.text(), 1, nullptr);
}

void mdoc_html(std::string_view html, int columns)
{
    out_html(html);
    curpos += columns;
}

void mdoc_word(const std::string &troff)
{
    mdoc_space();
    mdoc_text(troff);
    word_owed_space = true;
}

void mdoc_fixed_word(std::string_view html, int columns)
{
    mdoc_space();
    mdoc_html(html, columns);
    word_owed_space = true;
}

void mdoc_opening(std::string_view html, int columns)
{
    mdoc_space();
    mdoc_html(html, columns);
    word_owed_space = true;
    glued = true;
}

void mdoc_closing(std::string_view html, int columns)
{
    mdoc_html(html, columns);
    word_owed_space = true;
    glued = false;
}

void mdoc_put_delimiter(const mdoc_arg &a, mdoc_delimiter kind)
{
    switch (kind) {
    case mdoc_delimiter::opening:
        mdoc_space();
        mdoc_text(a.text);
        word_owed_space = true;
        glued = true;
        break;
    case mdoc_delimiter::closing:
        mdoc_text(a.text);
        word_owed_space = true;
        glued = false;
        break;
    default:
        mdoc_word(a.text);
        break;
    }
}

int mdoc_font_now() { return current_font; }

void mdoc_font(int font)
{
    if (font)
        out_html(change_to_font(font));
}

std::size_t mdoc_words(const mdoc_args &args, std::size_t at, std::size_t end, int font, const char *prefix)
{
    int outer = current_font;
    while (at < end) {
        const mdoc_arg &a = args[at];
        if (a.tab || mdoc_callable(a))
            break;
        mdoc_delimiter kind = delimiter_of(a);
        if (kind != mdoc_delimiter::none) {
            out_html(change_to_font(outer));
            mdoc_put_delimiter(a, kind);
            at++;
            continue;
        }
        mdoc_space();
        mdoc_font(font);
        if (prefix)
            mdoc_text(prefix);
        mdoc_text(a.text);
        word_owed_space = true;
        at++;
    }
    out_html(change_to_font(outer));
    return at;
}

std::size_t mdoc_call(const mdoc_args &args, std::size_t at, std::size_t end)
{
    const mdoc_entry *e = args[at].tab ? find_mdoc_macro("Ta") : find_mdoc_macro(args[at].text);
    if (!e || !e->run || call_depth >= max_call_depth) {
        if (!args[at].tab)
            mdoc_word(args[at].text);
        return at + 1;
    }
    depth_guard deeper;
    std::size_t behind = e->run(args, at + 1, end);
    return behind > at ? behind : at + 1;
}

std::size_t mdoc_run(const mdoc_args &args, std::size_t at, std::size_t end)
{
    while (at < end) {
        if (args[at].tab || mdoc_callable(args[at]))
            at = mdoc_call(args, at, end);
        else
            at = mdoc_words(args, at, end, 0);
    }
    return end;
}

int mdoc_call_depth() { return call_depth; }

// ---- the line request --------------------------------------------------------

std::string_view mdoc_request_name(const request &req)
{
    const char *end = name_end(req.name);
    return std::string_view(req.name, static_cast<std::size_t>(end - req.name));
}

namespace {

// The position of the line behind the one that ends at `end`, if that
// line is text (not a control line), else null.
char *next_text_line(char *end)
{
    if (*end != '\n' || end[1] == 0 || end[1] == '\n')
        return nullptr;
    if (end[1] == controlsym || end[1] == nobreaksym)
        return nullptr;
    return end + 1;
}

// Whether the line at `p` is a control line of a macro that closes an
// enclosure: its mark stands against the output of the line before.
bool closing_macro_line(const char *p)
{
    if (*p != controlsym && *p != nobreaksym)
        return false;
    p++;
    while (*p == ' ' || *p == '\t')
        p++;
    static constexpr std::string_view closers[] = {"Ac", "Bc", "Brc", "Dc", "Ec", "Oc", "Pc", "Qc", "Sc"};
    for (std::string_view name : closers) {
        if (std::strncmp(p, name.data(), name.size()) != 0)
            continue;
        char behind = p[name.size()];
        if (behind == ' ' || behind == '\t' || behind == '\n' || behind == 0)
            return true;
    }
    return false;
}

}  // namespace

char *request_mdoc_line(const request &req)
{
    std::string_view name = mdoc_request_name(req);
    const mdoc_entry *e = find_mdoc_macro(name);
    if (!e && name.size() > 2)
        e = find_mdoc_macro(name.substr(0, 2));
    if (!e || !e->run)
        return end_skip(req.args);
    char *end = mdoc_line_end(req.args);
    char *behind = *end ? end + 1 : end;
    mdoc_args args = mdoc_split(req.args, end);
    if (args.empty() && e->next_line && req.args == end) {
        if (char *next = next_text_line(end)) {
            char *next_end = line_end(next);
            args = mdoc_split(next, next_end);
            behind = *next_end ? next_end + 1 : next_end;
        }
    }
    mdoc_begin_line();
    {
        mdoc_line_position position(behind);
        struct top_level {
            int saved = call_depth;
            top_level() { call_depth = 1; }
            ~top_level() { call_depth = saved; }
            top_level(const top_level &) = delete;
            top_level &operator=(const top_level &) = delete;
        } level;
        std::size_t at = e->run(args, 0, args.size());
        mdoc_run(args, at, args.size());
    }
    if (fillout && (mdoc_line_glued() || closing_macro_line(behind))) {
        reset_newline();
        return behind;
    }
    if (fillout && mdoc_keeping_together()) {
        // the next line goes on inside an option group: no break between
        out_html("&nbsp;");
        curpos++;
        reset_newline();
        return behind;
    }
    out_html(NEWLINE);
    return end_macro(behind);
}

namespace {

// ---- spacing macros ------------------------------------------------------------

// .Ns: no space before what follows.
std::size_t macro_Ns(const mdoc_args &, std::size_t at, std::size_t)
{
    mdoc_glue();
    return at;
}

// .Pf prefix: the prefix stands against what follows.
std::size_t macro_Pf(const mdoc_args &args, std::size_t at, std::size_t end)
{
    if (at < end && !args[at].tab && !mdoc_callable(args[at])) {
        mdoc_word(args[at].text);
        mdoc_glue();
        at++;
    }
    return at;
}

// .Ap: an apostrophe between two words.
std::size_t macro_Ap(const mdoc_args &, std::size_t at, std::size_t)
{
    mdoc_closing("'", 1);
    mdoc_glue();
    return at;
}

// .No: words in the normal font.
std::size_t macro_No(const mdoc_args &args, std::size_t at, std::size_t end)
{
    return mdoc_words(args, at, end, 'R');
}

// .Sm [on|off]: spacing between words on or off; without a word it turns.
std::size_t macro_Sm(const mdoc_args &args, std::size_t at, std::size_t end)
{
    if (at < end && !args[at].quoted && (args[at].text == "on" || args[at].text == "off")) {
        spacing_on = args[at].text == "on";
        return at + 1;
    }
    spacing_on = !spacing_on;
    return at;
}

}  // namespace

void add_mdoc_text_macros(mdoc_registry &r)
{
    r["Ns"] = {macro_Ns, true, false};
    r["Pf"] = {macro_Pf, true, false};
    r["Ap"] = {macro_Ap, true, false};
    r["No"] = {macro_No, true, true};
    r["Sm"] = {macro_Sm, true, false};
}

void reset_mdoc_text_state()
{
    word_owed_space = false;
    glued = false;
    spacing_on = true;
    call_depth = 0;
}

}  // namespace parvane
