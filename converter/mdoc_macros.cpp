// The mdoc macro package.
#include "mdoc_macros.h"

#include <string>
#include <string_view>

#include "fonts.h"
#include "html_text.h"
#include "man_macros.h"
#include "output.h"
#include "scan.h"
#include "state.h"
#include "title.h"

namespace parvane {

namespace {

bool is_blank(char ch) { return ch == ' ' || ch == '\t'; }
bool is_digit(char ch) { return ch >= '0' && ch <= '9'; }
bool is_alnum(char ch)
{
    return is_digit(ch) || (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
}
bool is_upper(char ch) { return ch >= 'A' && ch <= 'Z'; }
bool is_lower(char ch) { return ch >= 'a' && ch <= 'z'; }

// A zero byte counts like a newline, so the handlers that test with it stop at the end of the text
// as well as at the end of the line.
bool line_ends_at(const char *c) { return *c == '\n' || *c == 0; }

// The argument text: the rest of the line, or the next line when the line
// ends at the macro name.
char *argument_text(const request &req)
{
    // Only a newline directly behind the macro name selects the next line; a zero byte there is
    // not stepped over, so the result stays within the text.
    if (*req.args == '\n')
        return req.args + 1;
    return req.args;
}

// The quotes become '\a' in place, so this has to run before the argument is scanned. It starts at
// the macro name, not at the arguments.
void drop_quotes(const request &req) { trans_char(req.name, '"', '\a'); }

// Font 0 writes nothing and leaves the current font as it is. Code that wants change_to_font(0)
// itself, as request_Bd does, has to call it directly.
void emit_font(int font)
{
    if (font)
        out_html(change_to_font(font));
}

char *emit_paragraph_break(char *c)
{
    // With filling off, the text may stand inside <PRE>, where a plain newline already breaks the
    // line, so no <P> is written.
    out_html(fillout ? "<P>\n" : NEWLINE);
    curpos = 0;
    return end_skip(c);
}

// ---- text macros ---------------------------------------------------------

// What a text macro writes around its argument: a font change (0 none),
// then a text; the closing part may end with NEWLINE.
struct markup {
    int font;
    const char *text;
    bool newline;
};

// One row describes a whole macro: request_text_macro writes `opening`, scans the argument and
// writes `closing`. For `.Dq word` that gives ``word'' and a newline.
struct text_macro {
    // The number name_code makes of the two letters; it is compared with req.nr and is also the
    // index into the request table.
    int nr;
    bool drops_quotes;
    // When the macro name ends its line, the following line becomes the argument. Oc has this off,
    // so a lone .Oc closes its bracket without drawing in the next line.
    bool takes_next_line;
    bool mdoc_scan;  // inline mdoc macros in the argument are recognised
    markup opening;
    markup closing;
};

constexpr markup none{0, "", false};
constexpr markup newline_only{0, "", true};

// The order of the rows does not matter, but each number may stand here once, since the search
// returns the first match. A new row needs no other registration. Oo has no closing part because
// the "]" comes from the row of Oc.
constexpr text_macro text_macros[] = {
    {name_code('O', 's'), true, true, true, none, newline_only},
    {name_code('D', 'd'), true, true, true, none, newline_only},
    {name_code('E', 'k'), true, true, true, none, newline_only},
    {name_code('B', 'k'), true, true, true, none, newline_only},
    {name_code('P', 'a'), true, true, true, none, newline_only},
    {name_code('P', 'f'), true, true, true, none, newline_only},
    {name_code('N', 'd'), true, true, true, {0, " - ", false}, newline_only},
    {name_code('D', 'q'), true, true, true, {0, "``", false}, {0, "''", true}},
    {name_code('S', 'q'), true, true, true, {0, "`", false}, {0, "'", true}},
    {name_code('P', 'q'), true, true, true, {0, "(", false}, {0, ")", true}},
    {name_code('O', 'p'), true, true, true, {'R', "[", false}, {'R', "]", true}},
    {name_code('O', 'o'), true, true, true, {'R', "[", false}, none},
    {name_code('O', 'c'), true, false, true, none, {'R', "]", false}},
    {name_code('B', 'x'), true, true, true, {0, "BSD ", false}, none},
    {name_code('V', 'a'), true, true, true, {'I', "", false}, {'R', "", true}},
    {name_code('E', 'm'), true, true, true, {'I', "", false}, {'R', "", true}},
    {name_code('A', 'd'), true, true, true, {'I', "", false}, {'R', "", true}},
    {name_code('S', 'y'), true, true, true, {'B', "", false}, {'R', "", true}},
    {name_code('O', 'r'), true, true, true, {'B', "", false}, {'R', "", true}},
    {name_code('M', 's'), true, true, true, {'B', "", false}, {'R', "", true}},
    {name_code('I', 'c'), true, true, true, {'B', "", false}, {'R', "", true}},
    {name_code('C', 'd'), true, true, true, {'B', "", false}, {'R', "", true}},
    {name_code('C', 'm'), true, true, true, {'B', "", false}, {'R', "", true}},
    {name_code('T', 'n'), true, true, true, {'B', "", false}, {'R', "", true}},
    {name_code('N', 'o'), true, true, true, {'B', "", false}, {'R', "", true}},
    {name_code('N', 's'), true, true, true, {'B', "", false}, {'R', "", true}},
    {name_code('L', 'i'), true, true, true, {'B', "", false}, {'R', "", true}},
    {name_code('F', 'r'), true, true, true, {'B', "", false}, {'R', "", true}},
    {name_code('E', 'v'), true, true, true, {'B', "", false}, {'R', "", true}},
    {name_code('D', 'v'), true, true, true, {'B', "", false}, {'R', "", true}},
    {name_code('n', 'N'), true, true, true, {'B', "", false}, {'R', "", true}},
    {name_code('%', 'A'), false, true, false, none, none},
    {name_code('%', 'D'), false, true, false, none, none},
    {name_code('%', 'N'), false, true, false, none, none},
    {name_code('%', 'O'), false, true, false, none, none},
    {name_code('%', 'P'), false, true, false, none, none},
    {name_code('%', 'Q'), false, true, false, none, none},
    {name_code('%', 'V'), false, true, false, none, none},
    {name_code('%', 'B'), false, true, false, {'I', "", false}, {'R', "", false}},
    {name_code('%', 'J'), false, true, false, {'I', "", false}, {'R', "", false}},
    {name_code('%', 'R'), false, true, false, {'I', "", false}, {'R', "", false}},
    {name_code('%', 'T'), false, true, false, {'I', "", false}, {'R', "", false}},
};

// The font comes before the text: the closing part {'R', "]", true} first goes back to R, so the
// bracket does not take on the font the argument was set in.
void emit_markup(const markup &m)
{
    emit_font(m.font);
    out_html(m.text);
    if (m.newline)
        out_html(NEWLINE);
}

// The result points into the constant table, so it stays valid and nobody has to free it; nullptr
// means that no row has this number.
const text_macro *find_text_macro(int nr)
{
    for (const text_macro &macro : text_macros)
        if (macro.nr == nr)
            return &macro;
    return nullptr;
}

char *request_text_macro(const request &req)
{
    const text_macro *macro = find_text_macro(req.nr);
    if (!macro)
        return end_skip(req.args);
    if (macro->drops_quotes)
        drop_quotes(req);
    char *text = macro->takes_next_line ? argument_text(req) : req.args;
    emit_markup(macro->opening);
    // The position where the scan stopped goes on to end_macro. Passing req.args instead would
    // lose track of a next line taken as the argument.
    char *c = macro->mdoc_scan ? scan_troff_mandoc(text, 1, nullptr) : scan_troff(text, 1, nullptr);
    emit_markup(macro->closing);
    return end_macro(c);
}

// ---- macros of their own kind --------------------------------------------

char *request_Ar(const request &req)
{
    out_html(change_to_font('I'));
    drop_quotes(req);
    char *c = req.args;
    // Without an argument a fixed placeholder is written and the next line is left alone, unlike
    // in the macros that go through argument_text.
    if (line_ends_at(c))
        out_html("file ...");
    else
        c = scan_troff_mandoc(c, 1, nullptr);
    out_html(change_to_font('R'));
    out_html(NEWLINE);
    return end_macro(c);
}

// The dash is written before the change to bold, so it keeps the surrounding font. `.Fl v` gives
// "-", then "v" in bold; a bare .Fl gives just the dash and a newline.
char *request_Fl(const request &req)
{
    drop_quotes(req);
    out_html("-");
    char *c = req.args;
    if (!line_ends_at(c)) {
        out_html(change_to_font('B'));
        c = scan_troff_mandoc(c, 1, nullptr);
        out_html(change_to_font('R'));
    }
    out_html(NEWLINE);
    return end_macro(c);
}

// The quoted literal ends behind its first word, unless that word looks
// like an mdoc macro name (its last two characters an upper-case and a
// lower-case letter): then the next word belongs to it as well.
void cut_quoted_literal(char *c)
{
    // Each round looks at one word. For "Fl v rest", "Fl" ends in an upper-case and a lower-case
    // letter, so the loop goes on; "v" does not, so the blank behind it becomes a newline and
    // "rest" is cut off.
    for (;;) {
        while (is_blank(*c))
            c++;
        char *word = c;
        while (*c && *c != '\n' && !is_blank(*c))
            c++;
        // The word reaches the end of the line, so there is nothing to cut and the text stays
        // unchanged.
        if (!is_blank(*c))
            return;
        // The length test comes first, so that c[-2] cannot reach back in front of the word.
        // Longer words with such an ending count as macro names too.
        if (c - word >= 2 && is_upper(c[-2]) && is_lower(c[-1]))
            continue;
        *c = '\n';
        return;
    }
}

char *request_Ql(const request &req)
{
    drop_quotes(req);
    char *text = argument_text(req);
    // The cut has to come before the scan, which starts at the same pointer and must meet the
    // newline put there.
    cut_quoted_literal(text);
    out_html("`");
    char *c = scan_troff_mandoc(text, 1, nullptr);
    out_html("'");
    out_html(NEWLINE);
    return end_macro(c);
}

// Quotes are kept here, as drop_quotes is not called. The font goes back to R before
// </BLOCKQUOTE>, so both font changes lie inside the quotation.
char *request_Dl(const request &req)
{
    out_html(NEWLINE);
    out_html("<BLOCKQUOTE>");
    out_html(change_to_font('L'));
    char *c = scan_troff_mandoc(argument_text(req), 1, nullptr);
    out_html(change_to_font('R'));
    out_html("</BLOCKQUOTE>");
    return end_macro(c);
}

// .Nm [name]: in a synopsis the first name is remembered; a .Nm without
// a name repeats it.
char *request_Nm(const request &req)
{
    drop_quotes(req);
    char *c = req.args;
    if (mandoc_synopsis) {
        // `count` is zero for the first name in the synopsis, which is stored; later ones start on
        // a new line with <BR> and leave the stored name alone.
        if (count > 0)
            out_html("<BR>");
        else
            mandoc_name.assign(c, line_end(c));
        // The limit keeps the counter from overflowing; the test above needs only zero or more
        // than zero.
        if (count < 1000000)
            count++;
    }
    out_html(change_to_font('B'));
    while (is_blank(*c))
        c++;
    // The stored name is source text that does not go through the scanner here, so html_text has
    // to turn it into HTML first. A name on the line is scanned as usual.
    if (line_ends_at(c))
        out_html(html_text(mandoc_name));  // the name's line as it stands
    else
        c = scan_troff_mandoc(c, 1, nullptr);
    out_html(change_to_font('R'));
    out_html(NEWLINE);
    return end_macro(c);
}

// ---- fixed texts ---------------------------------------------------------

char *request_Ux(const request &req)
{
    out_html("UNIX");
    return end_skip(req.args);
}

char *request_At(const request &req)
{
    // out_html is given finished HTML, so the ampersand is written as an entity.
    out_html("AT&amp;T System");
    return end_tail(req.args);
}

char *request_Bt(const request &req)
{
    drop_quotes(req);
    out_html(" is currently in beta test.");
    return end_macro(req.args);
}

// ---- paragraphs and displays ---------------------------------------------

char *request_Pp(const request &req) { return emit_paragraph_break(req.args); }

char *request_Be(const request &req)
{
    out_html(fillout ? "<P>" : NEWLINE);
    curpos = 0;
    return end_skip(req.args);
}

// Accepted without effect: the line is skipped and nothing is written.
char *request_Sm(const request &req) { return end_skip(req.args); }

// A plain substring search within the current line, so an option is found at any place, also as
// the start of a longer word. The const_cast is there because line_end takes a char *; nothing is
// written through it.
bool line_holds(const char *c, std::string_view option)
{
    std::string_view line(c, static_cast<std::size_t>(line_end(const_cast<char *>(c)) - c));
    return line.find(option) != std::string_view::npos;
}

char *request_Bd(const request &req)
{
    out_html(NEWLINE);
    // The bits tell .Ed what was opened: 1 for <PRE>, 2 for <BLOCKQUOTE>. `-literal -offset
    // indent` gives 3, with the <BLOCKQUOTE> outside whatever order the options have.
    mandoc_bd_options = 0;
    if (line_holds(req.args, "-offset indent")) {
        mandoc_bd_options |= 2;
        out_html("<BLOCKQUOTE>\n");
    }
    if (line_holds(req.args, "-literal") || line_holds(req.args, "-unfilled")) {
        // If filling is already off, no second <PRE> is opened and bit 1 stays clear, so .Ed does
        // not close a block this display did not open.
        if (fillout) {
            mandoc_bd_options |= 1;
            out_html(change_to_font(0));
            out_html(change_to_size('0'));
            out_html("<PRE>\n");
        }
        curpos = 0;
        // From here on paragraph breaks are plain newlines, until .Ed turns filling on again.
        fillout = 0;
    }
    return end_skip(req.args);
}

// A display closes once: a second .Ed finds nothing left to close.
char *request_Ed(const request &req)
{
    // The bit alone is not enough: if filling was switched on again inside the display, no </PRE>
    // is written here. The tags close in the reverse order of .Bd.
    if ((mandoc_bd_options & 1) && !fillout) {
        out_html(change_to_font(0));
        out_html(change_to_size('0'));
        out_html("</PRE>\n");
    }
    if (mandoc_bd_options & 2)
        out_html("</BLOCKQUOTE>\n");
    mandoc_bd_options = 0;
    curpos = 0;
    fillout = 1;
    return end_skip(req.args);
}

// ---- lists ---------------------------------------------------------------

bool level_is_tracked() { return itemdepth >= 0 && itemdepth < tracked_levels; }

// The kind is 1 for a list of tags, 2 for bullets, 3 for numbers; it picks the entry in dl_open
// and dl_close and tells .It which markup to write. A list that names neither -bullet nor -enum
// becomes a list of tags.
char *request_Bl(const request &req)
{
    int kind = 1;
    if (line_holds(req.args, "-bullet"))
        kind = 2;
    else if (line_holds(req.args, "-enum"))
        kind = 3;
    // The depth is counted past tracked_levels too, so each .El still meets its own .Bl. Such deep
    // lists write neither an opening nor a closing tag, which keeps the tags balanced.
    if (itemdepth < 1000000)
        itemdepth++;
    if (level_is_tracked()) {
        dl_set[itemdepth] = kind;
        out_html(dl_open[kind]);
    }
    return emit_paragraph_break(req.args);
}

char *request_El(const request &req)
{
    // An .El without an open list closes nothing and keeps the depth from going below zero; the
    // paragraph break is still written.
    if (itemdepth > 0) {
        // The closing tag has to be written before the depth goes down, because the kind is stored
        // under the current level.
        if (level_is_tracked()) {
            int kind = dl_set[itemdepth];
            if (kind >= 0 && kind < 4)
                out_html(dl_close[kind]);
        }
        itemdepth--;
    }
    return emit_paragraph_break(req.args);
}

char *request_It(const request &req)
{
    // A level that is not tracked gives 0, which matches neither branch below, so the item gets no
    // list markup.
    int kind = level_is_tracked() ? dl_set[itemdepth] : 0;
    char *c = req.args;
    if (kind == 1) {
        out_html("<DT>");
        out_html(change_to_font('B'));
        // With nothing behind .It, the next line becomes the tag.
        if (*c == '\n')
            c = scan_troff(c + 1, 1, nullptr);
        else
            c = scan_troff_mandoc(c, 1, nullptr);
        out_html(change_to_font('R'));
        out_html(NEWLINE);
        // While an Xo is open the tag goes on over further lines, so <DD> has to wait; still_dd
        // tells request_Xc to write it. The test stands behind the scan, so an Xo handled during
        // the scan counts as well.
        if (inXo)
            still_dd = 1;
        else
            out_html("<DD>");
        return end_macro(c);
    }
    if (kind == 2 || kind == 3) {
        out_html("<LI>");
        c = scan_troff_mandoc(c, 1, nullptr);
        out_html(NEWLINE);
        return end_macro(c);
    }
    return end_macro(c);
}

char *request_Xo(const request &req)
{
    inXo = 1;
    return end_tail(req.args);
}

char *request_Xc(const request &req)
{
    // Without an open Xo nothing is written, so a stray .Xc cannot produce a <DD>.
    if (inXo) {
        if (still_dd)
            out_html("<DD>");
        inXo = 0;
    }
    return end_tail(req.args);
}

// ---- title and headings --------------------------------------------------

char *request_Dt(const request &req)
{
    // The flag is set before the call, so that the shared man macro handler already runs with it
    // on; .Sh and .Ss do the same.
    mandoc_command = 1;
    return request_TH(req);
}

char *request_Sh(const request &req)
{
    mandoc_command = 1;
    return request_SH(req);
}

char *request_Ss(const request &req)
{
    mandoc_command = 1;
    return request_SS(req);
}

struct named_handler {
    int nr;
    request_handler handler;
};

constexpr named_handler own_macros[] = {
    {name_code('A', 'r'), request_Ar}, {name_code('F', 'l'), request_Fl},
    {name_code('Q', 'l'), request_Ql}, {name_code('D', 'l'), request_Dl},
    {name_code('N', 'm'), request_Nm}, {name_code('X', 'r'), request_Xr},
    {name_code('U', 'x'), request_Ux}, {name_code('A', 't'), request_At},
    {name_code('B', 't'), request_Bt}, {name_code('P', 'p'), request_Pp},
    {name_code('B', 'e'), request_Be}, {name_code('S', 'm'), request_Sm},
    {name_code('B', 'd'), request_Bd}, {name_code('E', 'd'), request_Ed},
    {name_code('B', 'l'), request_Bl}, {name_code('E', 'l'), request_El},
    {name_code('I', 't'), request_It}, {name_code('X', 'o'), request_Xo},
    {name_code('X', 'c'), request_Xc}, {name_code('D', 't'), request_Dt},
    {name_code('S', 'h'), request_Sh}, {name_code('S', 's'), request_Ss},
};

}  // namespace

char *request_Xr(const request &req)
{
    drop_quotes(req);
    char *c = argument_text(req);
    std::string line;
    while (is_blank(*c))
        c++;
    // The name takes letters and digits, 96 at most. `.Xr ls 1 ,` is rebuilt as "ls", then
    // "ls(1)", and the last loop adds the comma without its blank: "ls(1),".
    while (is_alnum(*c) && line.size() < 96)
        line += *c++;
    while (is_blank(*c))
        c++;
    if (is_digit(*c)) {
        line += '(';
        // Stopping one short of xr_line_max leaves room for the ')'. After a name of 90 characters
        // and the '(' the line has 91, so the section can add 6, and the ')' makes 98.
        while (is_alnum(*c) && line.size() < xr_line_max - 1)
            line += *c++;
        line += ')';
    }
    while (*c && *c != '\n' && line.size() < xr_line_max) {
        if (!is_blank(*c))
            line += *c;
        c++;
    }
    line += '\n';
    scratch_text rebuilt(line);
    // The returned position points into the rebuilt text, not into the page, so it is dropped;
    // end_macro goes on from `c`, which has followed the original line.
    scan_troff_mandoc(rebuilt.text(), 1, nullptr);
    out_html(NEWLINE);
    return end_macro(c);
}

void register_mdoc_macros(request_table &table)
{
    // Table rows share one handler, which finds its row again through req.nr. The second loop runs
    // later, so a number in both tables would get its own handler.
    for (const text_macro &macro : text_macros)
        table[macro.nr] = request_text_macro;
    for (const named_handler &macro : own_macros)
        table[macro.nr] = macro.handler;
}

// There is nothing to reset here, since the tables above are constants.
void reset_mdoc_state() {}

}  // namespace parvane
