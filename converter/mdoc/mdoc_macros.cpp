// The mdoc macro package: the registry of its macros, the macros of the
// manual domain that write words in a font (.Ar, .Fl, .Nm, .Em ...), the
// title, date and description, cross-references to other pages, links and
// mail addresses.  The other families live in files of their own:
// displays, functions, enclosures, lists, references, systems, sections,
// the reading of a line in mdoc_args.cpp and the text rules in
// mdoc_text.cpp.
#include "mdoc_macros.h"

#include <cctype>
#include <cstring>
#include <string>
#include <string_view>

#include "cgibase.h"
#include "fonts.h"
#include "html_text.h"
#include "man_macros.h"
#include "mdoc_engine.h"
#include "output.h"
#include "page_frame.h"
#include "scan.h"
#include "state.h"
#include "title.h"
#include "typography.h"

namespace parvane {

namespace {

// The first argument of the first .Nm that had one, and the date of .Dd.
std::string page_name;
std::string page_date;

// The strings the package predefines, for the pages that use them; a page
// that defined one of the names itself keeps its own.
struct predefined_string {
    char first;
    char second;
    const char *html;
    int width;
};

constexpr predefined_string predefined_strings[] = {
    {'<', '=', "&lt;=", 2}, {'>', '=', "&gt;=", 2}, {'R', 'q', "''", 2},   {'L', 'q', "``", 2},
    {'u', 'a', "^", 1},     {'a', 'a', "&#180;", 1}, {'g', 'a', "`", 1},   {'q', ' ', "&quot;", 1},
    {'P', 'i', "pi", 2},    {'N', 'e', "!=", 2},    {'L', 'e', "&lt;=", 2}, {'G', 'e', "&gt;=", 2},
    {'L', 't', "&lt;", 1},  {'G', 't', "&gt;", 1},  {'P', 'm', "&#177;", 1}, {'I', 'f', "infinity", 8},
    {'A', 'm', "&amp;", 1}, {'N', 'a', "NaN", 3},   {'B', 'a', "|", 1},
};

void define_mdoc_strings()
{
    for (const predefined_string &s : predefined_strings) {
        int nr = name_code(s.first, s.second);
        if (strdef.find(nr))
            continue;
        definition *d = strdef.push(nr);
        char name[3] = {s.first, s.second == ' ' ? '\0' : s.second, '\0'};
        if (const char *modern = modern_mdoc_string(name)) {
            d->st = modern;
            d->slen = 1;
        } else {
            d->st = s.html;
            d->slen = s.width;
        }
    }
}

// ---- words in a font -----------------------------------------------------------

template <char font>
std::size_t in_font(const mdoc_args &args, std::size_t at, std::size_t end)
{
    return mdoc_words(args, at, end, font);
}

// Whether the macro is followed by none of its own words, so that it writes
// its default text (.Ar, .Fl, .Nm, .Pa).
bool without_words(const mdoc_args &args, std::size_t at, std::size_t end)
{
    return at >= end || args[at].tab || mdoc_callable(args[at]) ||
           delimiter_of(args[at]) == mdoc_delimiter::closing;
}

// A default text in a font, as one word.
void default_word(int font, std::string_view html, int columns)
{
    int outer = mdoc_font_now();
    mdoc_space();
    mdoc_font(font);
    mdoc_html(html, columns);
    out_html(change_to_font(outer));
    mdoc_word_written();
}

// .Ar [argument ...]: italic; alone it stands for "file ...".
std::size_t macro_Ar(const mdoc_args &args, std::size_t at, std::size_t end)
{
    if (without_words(args, at, end))
        default_word('I', "file ...", 8);
    return mdoc_words(args, at, end, 'I');
}

// .Fl [flag ...]: each flag behind a dash, in bold; alone a dash, which
// stands against what a macro behind it writes (.Fl Fl long is --long).
std::size_t macro_Fl(const mdoc_args &args, std::size_t at, std::size_t end)
{
    if (without_words(args, at, end)) {
        default_word('B', "-", 1);
        if (at < end && !args[at].tab && mdoc_callable(args[at]))
            mdoc_glue();
    }
    return mdoc_words(args, at, end, 'B', "-");
}

// .Pa [path ...]: italic, but as the tag of an item of the FILES section
// in the text's font; alone the home directory.
std::size_t macro_Pa(const mdoc_args &args, std::size_t at, std::size_t end)
{
    int font = mdoc_section == "FILES" && mdoc_in_item_tag() ? 0 : 'I';
    if (without_words(args, at, end))
        default_word(font, "~", 1);
    return mdoc_words(args, at, end, font);
}

// .Nm [name ...]: the page's name in bold; alone it repeats the first name
// given.  In a synopsis every further name starts a line of its own.
std::size_t macro_Nm(const mdoc_args &args, std::size_t at, std::size_t end)
{
    bool named = plain_word_at(args, at, end);
    if (named && page_name.empty())
        page_name = args[at].text;
    if (mandoc_synopsis) {
        if (count > 0)
            out_html("<BR>");
        else if (named)
            mandoc_name = args[at].text;
        if (count < 1000000)
            count++;
    }
    if (!named && !without_words(args, at, end))
        return mdoc_words(args, at, end, 'B');
    if (!named) {
        int outer = mdoc_font_now();
        mdoc_space();
        mdoc_font('B');
        mdoc_text(page_name.empty() ? mandoc_name : page_name);
        out_html(change_to_font(outer));
        mdoc_word_written();
    }
    return mdoc_words(args, at, end, 'B');
}

// Whether the link detector takes a section in parentheses for one: a
// single character, or a digit followed by a letter, or by X and more.
bool detected_section(const std::string &section)
{
    if (section.empty() || section.size() > 5 || !std::strchr("123456789nl", section[0]))
        return false;
    bool digit = section[0] >= '1' && section[0] <= '9';
    if (section.size() == 1)
        return true;
    bool letter = std::isalpha(static_cast<unsigned char>(section[1])) != 0;
    return digit && ((section.size() == 2 && letter) || section[1] == 'X');
}

// .Xr name [section]: the name followed by the section in parentheses, as
// one word, which the link detector turns into a link to that page.  A
// section the detector does not take for one (3edit, 3pm) gets its link
// from the link writer, after the line so far has been handed on.
std::size_t macro_Xr(const mdoc_args &args, std::size_t at, std::size_t end)
{
    if (!plain_word_at(args, at, end))
        return at;
    const std::string &name = args[at++].text;
    if (!plain_word_at(args, at, end)) {
        mdoc_word(name);
        return at;
    }
    const std::string &section = args[at++].text;
    static constexpr const char *alnum = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    bool page_name_only = name.find_first_not_of(std::string(alnum) + "_.:+@-") == std::string::npos;
    if (detected_section(section) || capture || !output_possible || !page_name_only || section.size() > 10 ||
        section.find_first_not_of(alnum) != std::string::npos) {
        mdoc_word(name + "(" + section + ")");
        return at;
    }
    mdoc_space();
    flush_output_line();
    man_page_html(section.c_str(), name.c_str());
    mdoc_html("(" + section + ")", static_cast<int>(section.size() + 2));
    curpos += static_cast<int>(name.size());
    mdoc_word_written();
    return at;
}

// .Lk address [text ...]: the text in italics, a colon and the address in
// bold; alone the address.  A web address is linked here, so that the
// punctuation closing the line stays out of it; others are left to the
// link detector.
std::size_t macro_Lk(const mdoc_args &args, std::size_t at, std::size_t end)
{
    if (!plain_word_at(args, at, end))
        return at;
    const std::string &address = args[at++].text;
    std::size_t text_end = trailing_delimiters(args, at, end);
    if (plain_word_at(args, at, text_end)) {
        at = mdoc_words(args, at, text_end, 'I');
        mdoc_closing(":", 1);
    }
    int outer = mdoc_font_now();
    std::string anchor = mdoc_url_anchor(address);
    mdoc_space();
    mdoc_font('B');
    if (anchor.empty())
        mdoc_text(address);
    else
        mdoc_html(anchor, static_cast<int>(address.size()));
    out_html(change_to_font(outer));
    mdoc_word_written();
    return at;
}

// .An [-split | -nosplit] [name ...]: authors.  In the AUTHORS section each
// author starts a line, unless -nosplit asked otherwise.
bool authors_split = true;
bool author_written = false;

std::size_t macro_An(const mdoc_args &args, std::size_t at, std::size_t end)
{
    if (at < end && !args[at].quoted && (args[at].text == "-split" || args[at].text == "-nosplit")) {
        authors_split = args[at].text == "-split";
        return at + 1;
    }
    if (mdoc_section == "AUTHORS") {
        if (author_written && authors_split && mdoc_call_depth() == 1) {
            out_html("<BR>\n");
            mdoc_begin_line();
        }
        author_written = true;
    }
    return mdoc_words(args, at, end, 0);
}

// .Nd description: a dash and the description.
std::size_t macro_Nd(const mdoc_args &args, std::size_t at, std::size_t end)
{
    mark_text dash = typographic(mark::name_dash);
    out_html(dash.html);
    curpos += dash.columns;
    return mdoc_run(args, at, end);
}

// .Dd date: kept for the title line (a date that follows the title is shown).
std::size_t macro_Dd(const mdoc_args &args, std::size_t at, std::size_t end)
{
    std::string date;
    for (std::size_t i = at; i < end; i++) {
        const std::string &word = args[i].text;
        if (word == "$Mdocdate:" || word == "$")
            continue;
        if (!date.empty())
            date += ' ';
        date += word;
    }
    page_date = date;
    define_mdoc_strings();
    return mdoc_words(args, at, end, 0);
}

// Macros that write nothing: keeps (.Bk, .Ek), tags for searching (.Tg),
// the debugging switches (.Db, .Rd) and a header file to include (.Hf).
std::size_t writes_nothing(const mdoc_args &, std::size_t, std::size_t end) { return end; }

// .Os: the operating system of the page belongs to a printed page's foot
// and has no place in the body.
std::size_t macro_Os(const mdoc_args &args, std::size_t at, std::size_t end)
{
    std::string words;
    for (std::size_t i = at; i < end; i++)
        words += (words.empty() ? "" : " ") + args[i].text;
    note_operating_system(words);
    return end;
}

// .Bt and .Ud: a fixed sentence.
std::size_t macro_Bt(const mdoc_args &, std::size_t at, std::size_t)
{
    mdoc_html(" is currently in beta test.", 27);
    mdoc_word_written();
    return at;
}

std::size_t macro_Ud(const mdoc_args &, std::size_t at, std::size_t)
{
    mdoc_fixed_word("currently under development.", 28);
    return at;
}

// ---- title -------------------------------------------------------------------


// .Dt title section [volume]: the title request.  The date of .Dd becomes
// the title's date when the line names no more than the title and section.
char *request_Dt(const request &req)
{
    mandoc_command = 1;
    define_mdoc_strings();
    char *end = line_end(req.args);
    mdoc_args words = mdoc_split(req.args, end);
    note_mdoc_volume(words.size() > 2 ? std::string_view(words[2].text) : std::string_view());
    if (page_date.empty() || words.size() != 2 || output_possible)
        return request_TH(req);
    std::string line;
    for (const mdoc_arg &w : words) {
        line += '"';
        for (char ch : w.text)
            if (ch != '"')
                line += ch;
        line += "\" ";
    }
    line += '"';
    for (char ch : page_date)
        if (ch != '"')
            line += ch;
    line += "\"\n";
    scratch_text title(line);
    request rebuilt = req;
    rebuilt.args = title.text();
    request_TH(rebuilt);
    return *end ? end + 1 : end;
}

}  // namespace

const mdoc_entry *find_mdoc_macro(std::string_view name)
{
    static const mdoc_registry registry = [] {
        mdoc_registry r;
        add_mdoc_text_macros(r);
        add_mdoc_domain_macros(r);
        add_mdoc_function_macros(r);
        add_mdoc_enclosure_macros(r);
        add_mdoc_system_macros(r);
        add_mdoc_section_macros(r);
        add_mdoc_list_macros(r);
        return r;
    }();
    if (name.size() < 2 || name.size() > 3)
        return nullptr;
    auto it = registry.find(name);
    return it == registry.end() ? nullptr : &it->second;
}

std::string mdoc_page_name() { return page_name.empty() ? mandoc_name : page_name; }

std::string mdoc_page_date() { return page_date; }

void add_mdoc_domain_macros(mdoc_registry &r)
{
    // The fonts a terminal shows them in: names of things a reader types
    // or looks for in bold, names that stand for something in italics,
    // constants, variables of the environment, literals and trade names in
    // the text's own font.
    r["Ad"] = {in_font<'I'>, true, true};
    r["Va"] = {in_font<'I'>, true, true};
    r["Em"] = {in_font<'I'>, true, true};
    r["Sy"] = {in_font<'B'>, true, true};
    r["Ms"] = {in_font<'B'>, true, true};
    r["Ic"] = {in_font<'B'>, true, true};
    r["Cd"] = {in_font<'B'>, true, true};
    r["Cm"] = {in_font<'B'>, true, true};
    r["Tn"] = {in_font<0>, true, true};
    r["Li"] = {in_font<0>, true, true};
    r["Fr"] = {in_font<'I'>, true, true};
    r["Ev"] = {in_font<0>, true, true};
    r["Dv"] = {in_font<0>, true, true};
    r["Or"] = {in_font<'B'>, false, true};
    r["nN"] = {in_font<'B'>, false, true};
    r["Er"] = {in_font<0>, true, false};
    r["Ot"] = {in_font<'I'>, true, false};
    r["Me"] = {in_font<'B'>, true, false};
    r["Mt"] = {in_font<'I'>, true, false};
    r["Os"] = {macro_Os, false, false};
    r["Ar"] = {macro_Ar, true, false};
    r["Fl"] = {macro_Fl, true, false};
    r["Pa"] = {macro_Pa, true, true};
    r["Nm"] = {macro_Nm, true, false};
    r["Xr"] = {macro_Xr, true, true};
    r["Lk"] = {macro_Lk, true, false};
    r["An"] = {macro_An, true, false};
    r["Nd"] = {macro_Nd, false, true};
    r["Dd"] = {macro_Dd, false, true};
    r["Bk"] = {writes_nothing, false, false};
    r["Ek"] = {writes_nothing, false, false};
    r["Tg"] = {writes_nothing, false, false};
    r["Db"] = {writes_nothing, false, false};
    r["Hf"] = {writes_nothing, false, false};
    r["Rd"] = {writes_nothing, false, false};
    r["Bt"] = {macro_Bt, false, false};
    r["Ud"] = {macro_Ud, false, false};
}

void register_mdoc_macros(request_table &table)
{
    static constexpr const char *line_macros[] = {
        "Ad", "Va", "Em", "Sy", "Ms", "Ic", "Cd", "Cm", "Tn", "Li", "Fr", "Ev", "Dv", "Or", "nN", "Er",
        "Ot", "Me", "Mt", "Os", "Ar", "Fl", "Pa", "Nm", "Xr", "Lk", "An", "Nd", "Dd", "Bk", "Ek", "Tg",
        "Db", "Hf", "Rd", "Bt", "Ud", "Ns", "Pf", "Ap", "No", "Sm", "Fn", "Fo", "Fa", "Fc", "Ft", "Fd", "In",
        "Vt", "Lb", "Rv", "Ex", "Aq", "Ao", "Ac", "Bq", "Bo", "Bc", "Dq", "Do", "Dc", "Pq", "Po", "Pc",
        "Qq", "Qo", "Qc", "Sq", "So", "Sc", "Op", "Oo", "Oc", "Eo", "Ec", "Es", "En", "Ql", "At", "Bx",
        "Dx", "Fx", "Nx", "Ox", "Ux", "St", "Sx", "Ta", "Xo", "Xc",
    };
    for (const char *name : line_macros)
        table[name_code(name[0], name[1])] = request_mdoc_line;
    table[name_code('D', 't')] = request_Dt;
    register_mdoc_displays(table);
    register_mdoc_lists(table);
    register_mdoc_sections(table);
    register_mdoc_references(table);
}

void register_mdoc_long_macros(long_request_table &table)
{
    for (const char *name : {"Brq", "Bro", "Brc", "Bsx"})
        table[name] = request_mdoc_line;
}

void reset_mdoc_state()
{
    page_name.clear();
    page_date.clear();
    authors_split = true;
    author_written = false;
    reset_mdoc_text_state();
    reset_mdoc_function_state();
    reset_mdoc_section_state();
    reset_mdoc_list_state();
    reset_mdoc_reference_state();
    reset_mdoc_enclosure_state();
    reset_mdoc_display_state();
}

void mdoc_new_section()
{
    author_written = false;
    reset_mdoc_function_state();  // a function left open ends with its section
}

}  // namespace parvane
