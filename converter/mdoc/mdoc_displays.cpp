// The mdoc paragraphs and displays: .Pp (and .Lp), .Be, the display
// blocks .Bd/.Ed (indented, literal), the font blocks .Bf/.Ef, and the
// one-line displays .Dl (literal) and .D1.
#include <string_view>

#include "fonts.h"
#include "mdoc_engine.h"
#include "mdoc_macros.h"
#include "output.h"
#include "scan.h"
#include "state.h"

namespace parvane {

char *mdoc_paragraph_break(char *c)
{
    out_html(fillout ? "<P>\n" : NEWLINE);
    curpos = 0;
    return end_skip(c);
}

namespace {

char *request_Pp(const request &req) { return mdoc_paragraph_break(req.args); }

char *request_Be(const request &req)
{
    out_html(fillout ? "<P>" : NEWLINE);
    curpos = 0;
    return end_skip(req.args);
}

char *request_Bd(const request &req)
{
    out_html(NEWLINE);
    mandoc_bd_options = 0;
    if (mdoc_line_holds(req.args, "-offset indent")) {
        mandoc_bd_options |= 2;
        out_html("<BLOCKQUOTE>\n");
    }
    if (mdoc_line_holds(req.args, "-literal") || mdoc_line_holds(req.args, "-unfilled")) {
        if (fillout) {
            mandoc_bd_options |= 1;
            out_html(change_to_font(0));
            out_html(change_to_size('0'));
            out_html("<PRE>\n");
        }
        curpos = 0;
        fillout = 0;
    }
    return end_skip(req.args);
}

// A display closes once: a second .Ed finds nothing left to close.
char *request_Ed(const request &req)
{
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

// .Bf mode ... .Ef: a block in a font (emphasis, literal or symbolic).
int block_font_outer = 0;

char *request_Bf(const request &req)
{
    mdoc_args args = mdoc_split(req.args, line_end(req.args));
    int font = 0;
    if (!args.empty()) {
        const std::string &mode = args[0].text;
        if (mode == "Em" || mode == "-emphasis")
            font = 'I';
        else if (mode == "Sy" || mode == "-symbolic")
            font = 'B';
        else if (mode == "Li" || mode == "-literal")
            font = 'L';
    }
    block_font_outer = mdoc_font_now();
    if (font)
        out_html(change_to_font(font));
    return end_skip(req.args);
}

char *request_Ef(const request &req)
{
    out_html(change_to_font(block_font_outer));
    return end_skip(req.args);
}

// .Dl line and .D1 line: one indented line, .Dl in the fixed-width font.
// .Dl keeps the quote characters of its line.
char *indented_line(const request &req, bool literal)
{
    char *text = req.args;
    if (literal && *text == '\n')
        text++;
    char *end = mdoc_line_end(text);
    char *behind = *end ? end + 1 : end;
    mdoc_args args = mdoc_split(text, end, literal);
    out_html(NEWLINE);
    out_html("<BLOCKQUOTE>");
    int outer = mdoc_font_now();
    if (literal)
        out_html(change_to_font('L'));
    mdoc_begin_line();
    {
        mdoc_line_position position(behind);
        mdoc_run(args, 0, args.size());
    }
    out_html(change_to_font(literal ? 'R' : outer));
    out_html("</BLOCKQUOTE>");
    return end_macro(behind);
}

char *request_Dl(const request &req) { return indented_line(req, true); }
char *request_D1(const request &req) { return indented_line(req, false); }

}  // namespace

void register_mdoc_displays(request_table &table)
{
    table[name_code('P', 'p')] = request_Pp;
    table[name_code('L', 'p')] = request_Pp;
    table[name_code('B', 'e')] = request_Be;
    table[name_code('B', 'd')] = request_Bd;
    table[name_code('E', 'd')] = request_Ed;
    table[name_code('B', 'f')] = request_Bf;
    table[name_code('E', 'f')] = request_Ef;
    table[name_code('D', 'l')] = request_Dl;
    table[name_code('D', '1')] = request_D1;
}

void reset_mdoc_display_state() { block_font_outer = 0; }

}  // namespace parvane
