// The man macro package: section headings, paragraphs and indentation
// as definition lists, the font macros, index anchors and book titles.
#include "man_macros.h"

#include <climits>
#include <cstring>

#include "abbrev.h"
#include "expressions.h"
#include "fonts.h"
#include "html_text.h"
#include "index.h"
#include "man_extensions.h"
#include "modern_page.h"
#include "output.h"
#include "scan.h"
#include "state.h"

namespace parvane {

namespace {

constexpr int max_words = 20;

bool tracked(int level) { return level >= 0 && level < tracked_levels; }

bool line_ends(const char *c) { return *c == '\n' || *c == 0; }

// The text of a macro: the rest of its line, or the next line when the
// line ends at the macro's name.
char *text_or_next_line(char *args) { return *args == '\n' ? args + 1 : args; }

// Where scanning goes on behind a line whose end is `end`.
char *behind_line(char *end) { return *end == '\n' ? end + 1 : end; }

// ---- headings ------------------------------------------------------------

char *section_heading(const request &req, int level)
{
    char *heading = text_or_next_line(req.args);
    close_open_link();
    close_all_levels();
    out_html(change_to_font(0));
    out_html(change_to_size(0));
    if (!fillout) {
        fillout = 1;
        out_html("</PRE>");
    }
    trans_char(heading, '"', '\a');
    std::string heading_html = add_to_index(level, heading);
    out_html("<A NAME=\"");
    out_html(label);
    out_html("\">&nbsp;</A>\n");
    out_html(heading_open_tag(level, heading_html));
    mandoc_synopsis = std::strncmp(heading, "SYNOPSIS", 8) == 0;
    char *c = mandoc_command ? scan_troff_mandoc(heading, 1, nullptr) : scan_troff(heading, 1, nullptr);
    out_html(level == 0 ? "</H2>\n" : "</H3>\n");
    curpos = 0;
    return end_tail(c);
}

// ---- paragraphs and indentation --------------------------------------------

// The paragraph macros set their text in roman, as the man package's own
// do: a font the text before left open ends with it (.PP, .HP), or with
// the term (.TP, .IP), which keeps the font in force.
void back_to_roman() { out_html(change_to_font(0)); }

// .TP: a definition whose term is the next line.
char *request_TP(const request &req)
{
    open_definition_list();
    out_html("<DT>");
    char *c = skip_till_newline(req.args);
    if (*c == 0) {
        still_dd = 1;
    } else {
        c = scan_troff(c, 1, nullptr);
        back_to_roman();
        out_html("<DD>");
    }
    curpos = 0;
    return end_tail(c);
}

// .IP: a definition whose term is the first argument.
char *request_IP(const request &req)
{
    char *words[max_words];
    int word_count = 0;
    char *c = behind_line(fill_words(req.args, words, max_words, &word_count, '\n'));
    open_definition_list();
    out_html("<DT>");
    if (word_count > 0)
        scan_troff(words[0], 1, nullptr);
    back_to_roman();
    out_html("<DD>");
    curpos = 0;
    return end_tail(c);
}

// .HP: the paragraph becomes a definition with an empty term.
char *request_HP(const request &req)
{
    back_to_roman();
    open_definition_list();
    out_html("<DT>");
    still_dd = 1;
    char *c = skip_till_newline(req.args);
    curpos = 0;
    return end_tail(c);
}

// .PP and .LP: a new paragraph ends the definition list of this level.
char *request_PP(const request &req)
{
    back_to_roman();
    close_definition_list();
    out_html(fillout ? "<P>\n" : NEWLINE);
    curpos = 0;
    return end_skip(req.args);
}

// .RE: ends one indentation level.
char *end_indentation(const request &req)
{
    if (itemdepth > 0) {
        close_definition_list();
        out_html("</DL>\n");
        itemdepth--;
    }
    char *c = skip_till_newline(req.args);
    curpos = 0;
    return end_tail(c);
}

// .RS: starts an indentation level, a nested list with one empty term.
char *start_indentation(const request &req)
{
    int n = 1;
    if (!line_ends(req.args))
        scan_expression(req.args, &n);
    if (n < 0)
        return end_indentation(req);
    if (itemdepth < INT_MAX)
        itemdepth++;
    if (tracked(itemdepth))
        dl_set[itemdepth] = 0;
    out_html("<DL COMPACT><DT><DD>");
    char *c = skip_till_newline(req.args);
    curpos = 0;
    return end_tail(c);
}

// .DT: tab stops every eight columns.
char *request_DT(const request &req)
{
    for (int i = 0; i < max_tab_stops; i++)
        tabstops[i] = 8 * (i + 1);
    maxtstop = max_tab_stops;
    return end_skip(req.args);
}

// .PD: paragraph distance has no meaning in HTML.
char *request_PD(const request &req) { return end_skip(req.args); }

// ---- fonts and sizes -------------------------------------------------------

// .B and .I: one line in bold or italics.
char *single_font(const request &req, int font)
{
    out_html(change_to_font(font));
    trans_char(req.args, '"', '\a');
    char *c = scan_troff(text_or_next_line(req.args), 1, nullptr);
    out_html(change_to_font('R'));
    out_html(NEWLINE);
    return end_macro(c);
}

char *request_B(const request &req) { return single_font(req, 'B'); }
char *request_I(const request &req) { return single_font(req, 'I'); }

// The pairs .BR, .BI, ... and the option frame .OP: words in two
// alternating fonts, without blanks between them (.OP puts a blank
// before each word and brackets around them all).
// The words of an alternating-font macro: the rest of its line, or the
// next line when the line ends at the name, unless that next line is a
// request (".BR" alone before ".TS"): then there are none, and the request
// is read as such.
char *alternating_words(char *args)
{
    if (*args == '\n' && (args[1] == controlsym || args[1] == nobreaksym))
        return args;
    return text_or_next_line(args);
}

char *alternating_fonts(const request &req, char odd_font, char even_font, bool option)
{
    char *words[max_words];
    int word_count = 0;
    char *c = behind_line(fill_words(alternating_words(req.args), words, max_words, &word_count, '\n'));
    if (option) {
        out_html(change_to_font('R'));
        out_html("[");
        curpos++;
    }
    for (int k = 0; k < word_count; k++) {
        if (option) {
            out_html(" ");
            curpos++;
        }
        words[k][-1] = ' ';  // a word that begins with the control character is text
        out_html(change_to_font(k % 2 == 0 ? odd_font : even_font));
        scan_troff(words[k], 1, nullptr);
    }
    out_html(change_to_font('R'));
    if (option) {
        out_html(" ]");
        curpos++;
    }
    out_html(NEWLINE);
    return end_macro(c);
}

char *request_font_pair(const request &req) { return alternating_fonts(req, req.name[0], req.name[1], false); }
char *request_OP(const request &req) { return alternating_fonts(req, 'B', 'I', true); }

// .SB: small bold text, from the rest of the line only.
char *request_SB(const request &req)
{
    out_html(change_to_size(-1));
    out_html(change_to_font('B'));
    char *c = scan_troff(req.args, 1, nullptr);
    out_html(change_to_font('R'));
    out_html(change_to_size('0'));
    return end_tail(c);
}

// .SM: small text.
char *request_SM(const request &req)
{
    char *text = text_or_next_line(req.args);
    out_html(change_to_size(-1));
    trans_char(text, '"', '\a');
    char *c = scan_troff(text, 1, nullptr);
    out_html(change_to_size('0'));
    return end_tail(c);
}

// ---- index anchors and book titles -----------------------------------------

// Counts ixAAA, ixAAB, ... ixAAZ, ixABA: a 'Z' carries to the left; past
// ixZZZ the carry reaches the x (iyAAA), which stops short of the end of
// the character range.
void advance_idxlabel()
{
    int i = 4;
    while (i > 1 && idxlabel[i] == 'Z') {
        idxlabel[i] = 'A';
        i--;
    }
    if (idxlabel[i] < '~')
        idxlabel[i] = static_cast<char>(idxlabel[i] + 1);
}

// .IX: an index entry becomes an anchor of its own.
char *request_IX(const request &req)
{
    char *words[max_words];
    int word_count = 0;
    char *c = behind_line(fill_words(req.args, words, max_words, &word_count, '\n'));
    advance_idxlabel();
    out_html("<A NAME=\"");
    out_html(idxlabel);
    out_html("\"></A>");
    return end_tail(c);
}

// .TX: the title of a book in italics, followed by the rest of the line
// as it stands.
char *request_TX(const request &req)
{
    char *words[max_words];
    int word_count = 0;
    char *end = fill_words(req.args, words, max_words, &word_count, '\n');
    char saved = *end;
    *end = 0;
    char *rest = word_count >= 2 ? words[1] : nullptr;
    if (char *first_end = std::strchr(words[0], '\n'))
        *first_end = 0;  // the abbreviation ends at its first separator
    const char *title = lookup_abbrev(words[0]);
    out_html(change_to_font('I'));
    curpos += static_cast<int>(std::strlen(title));
    // The book titles are HTML; an abbreviation not among them, and the
    // rest of the line, are words of the page shown as they stand.
    out_html(title == words[0] ? html_text(title) : std::string(title));
    out_html(change_to_font('R'));
    if (rest)
        out_html(html_text(rest));
    *end = saved;
    return end_tail(behind_line(end));
}

}  // namespace

// ---- the list steps shared with the mdoc lists ------------------------------

void open_definition_list()
{
    if (tracked(itemdepth) && dl_set[itemdepth] == 0) {
        out_html(dl_open[1]);
        dl_set[itemdepth] = 1;
    }
}

void close_definition_list()
{
    if (tracked(itemdepth) && dl_set[itemdepth] == 1) {
        out_html(dl_close[1]);
        dl_set[itemdepth] = 0;
    }
}

void close_all_levels()
{
    while (itemdepth > 0) {
        close_definition_list();
        out_html("</DL>\n");
        itemdepth--;
    }
    close_definition_list();
}

char *request_SH(const request &req) { return section_heading(req, 0); }
char *request_RS(const request &req) { return start_indentation(req); }
char *request_RE(const request &req) { return end_indentation(req); }
char *request_SS(const request &req) { return section_heading(req, 1); }

void register_man_macros(request_table &table)
{
    table[name_code('B', ' ')] = request_B;
    table[name_code('B', '\n')] = request_B;
    table[name_code('I', ' ')] = request_I;
    table[name_code('I', '\n')] = request_I;
    for (const char *pair : {"BI", "BR", "IB", "IR", "RB", "RI"})
        table[name_code(pair[0], pair[1])] = request_font_pair;
    table[name_code('O', 'P')] = request_OP;
    table[name_code('S', 'B')] = request_SB;
    table[name_code('S', 'M')] = request_SM;
    table[name_code('S', 'H')] = request_SH;
    table[name_code('S', 'S')] = request_SS;
    table[name_code('T', 'P')] = request_TP;
    table[name_code('T', 'Q')] = request_TP;  // a further tag of the same paragraph
    table[name_code('I', 'P')] = request_IP;
    table[name_code('H', 'P')] = request_HP;
    table[name_code('P', 'P')] = request_PP;
    table[name_code('L', 'P')] = request_PP;
    table[name_code('R', 'S')] = request_RS;
    table[name_code('R', 's')] = request_RS;
    table[name_code('R', 'E')] = request_RE;
    table[name_code('R', 'e')] = request_RE;
    table[name_code('D', 'T')] = request_DT;
    table[name_code('P', 'D')] = request_PD;
    table[name_code('I', 'X')] = request_IX;
    table[name_code('T', 'X')] = request_TX;
}

void reset_man_state() {}

}  // namespace parvane
