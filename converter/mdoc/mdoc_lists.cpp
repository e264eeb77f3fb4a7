// The mdoc lists: .Bl opens a list of a kind (a definition list for tags,
// a bullet or enumerated list, or a table for -column), .It begins an item
// (in a table a row, whose cells .Ta or a tab separate), .El closes it.
// .Xo and .Xc let an item's tag run over several lines.  The levels are
// the indentation levels the man package keeps.
#include <string_view>

#include "fonts.h"
#include "man_macros.h"
#include "mdoc_engine.h"
#include "mdoc_macros.h"
#include "modern_page.h"
#include "output.h"
#include "scan.h"
#include "state.h"

namespace parvane {

namespace {

// The kind of a -column list, beside those of the man package's levels.
constexpr int table_kind = 4;

// Whether a row is open in the table of each level.
bool row_open[tracked_levels] = {};
// Whether the items of each level's list are diagnostics (-diag), whose
// tags are bold; the tags of the other lists are in the text's font.
bool bold_tags[tracked_levels] = {};

// The tag of an item is being written.
bool writing_tag = false;

bool level_is_tracked() { return itemdepth >= 0 && itemdepth < tracked_levels; }

int current_kind() { return level_is_tracked() ? dl_set[itemdepth] : 0; }

char *request_Bl(const request &req)
{
    int kind = 1;
    if (mdoc_line_holds(req.args, "-bullet"))
        kind = 2;
    else if (mdoc_line_holds(req.args, "-enum"))
        kind = 3;
    else if (mdoc_line_holds(req.args, "-column"))
        kind = table_kind;
    if (itemdepth < 1000000)
        itemdepth++;
    if (level_is_tracked()) {
        dl_set[itemdepth] = kind;
        bold_tags[itemdepth] = kind == 1 && mdoc_line_holds(req.args, "-diag");
        if (kind == table_kind) {
            row_open[itemdepth] = false;
            out_html(fillout ? "<P>\n" : NEWLINE);
            out_html("<TABLE>\n");
            curpos = 0;
            return end_skip(req.args);
        }
        out_html(kind == 1 ? tag_list_open(req.args) : std::string(dl_open[kind]));
    }
    return mdoc_paragraph_break(req.args);
}

char *request_El(const request &req)
{
    if (itemdepth > 0) {
        if (level_is_tracked()) {
            int kind = dl_set[itemdepth];
            if (kind == table_kind) {
                if (row_open[itemdepth])
                    out_html("</TD></TR>\n");
                row_open[itemdepth] = false;
                out_html("</TABLE>\n");
                dl_set[itemdepth] = 0;
            } else if (kind >= 0 && kind < 4) {
                out_html(dl_close[kind]);
            }
        }
        itemdepth--;
    }
    return mdoc_paragraph_break(req.args);
}

// The arguments of an item's line, called and written as a line of their own.
char *item_line(char *args, bool cells)
{
    char *end = mdoc_line_end(args);
    mdoc_args words = mdoc_split(args, end, false, cells);
    mdoc_begin_line();
    mdoc_line_position position(*end ? end + 1 : end);
    mdoc_run(words, 0, words.size());
    return *end ? end + 1 : end;
}

char *request_It(const request &req)
{
    int kind = current_kind();
    char *c = req.args;
    if (kind == 1) {
        out_html("<DT>");
        if (bold_tags[itemdepth])
            out_html(change_to_font('B'));
        writing_tag = true;
        if (*c == '\n')
            c = scan_troff(c + 1, 1, nullptr);
        else
            c = item_line(c, false);
        writing_tag = false;
        out_html(change_to_font('R'));
        out_html(NEWLINE);
        if (inXo)
            still_dd = 1;
        else
            out_html("<DD>");
        return end_macro(c);
    }
    if (kind == 2 || kind == 3) {
        out_html("<LI>");
        c = item_line(c, false);
        out_html(NEWLINE);
        return end_macro(c);
    }
    if (kind == table_kind) {
        if (row_open[itemdepth])
            out_html("</TD></TR>\n");
        out_html("<TR VALIGN=top><TD>");
        row_open[itemdepth] = true;
        c = item_line(c, true);
        out_html(NEWLINE);
        return end_macro(c);
    }
    // An item outside any list is a line of text.
    c = item_line(c, false);
    out_html(NEWLINE);
    return end_macro(c);
}

// .Ta: the next cell of a table's row; elsewhere a space.
std::size_t macro_Ta(const mdoc_args &, std::size_t at, std::size_t)
{
    if (current_kind() == table_kind && row_open[itemdepth]) {
        out_html(change_to_font('R'));
        out_html("</TD><TD>");
        mdoc_begin_line();
    }
    return at;
}

// .Xo: the item's tag goes on over the next lines, up to .Xc.
std::size_t macro_Xo(const mdoc_args &, std::size_t at, std::size_t)
{
    inXo = 1;
    return at;
}

std::size_t macro_Xc(const mdoc_args &, std::size_t at, std::size_t)
{
    if (inXo) {
        if (still_dd)
            out_html("<DD>");
        inXo = 0;
    }
    return at;
}

}  // namespace

bool mdoc_in_item_tag() { return writing_tag; }

void add_mdoc_list_macros(mdoc_registry &r)
{
    r["Ta"] = {macro_Ta, true, false};
    r["Xo"] = {macro_Xo, true, false};
    r["Xc"] = {macro_Xc, true, false};
}

void register_mdoc_lists(request_table &table)
{
    table[name_code('B', 'l')] = request_Bl;
    table[name_code('E', 'l')] = request_El;
    table[name_code('I', 't')] = request_It;
}

void reset_mdoc_list_state()
{
    for (bool &open : row_open)
        open = false;
    for (bool &bold : bold_tags)
        bold = false;
    writing_tag = false;
}

}  // namespace parvane
