// tbl tables: the format parser, the options line, the rows the data runs
// into, and the HTML of whole tables, malformed ones included.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fonts.h"
#include "output.h"
#include "parvane_test.h"
#include "scan.h"
#include "state.h"
#include "table_format.h"
#include "tables.h"

using namespace parvane_test;
using parvane::table_item;
using parvane::table_row;

namespace {

// A cell as its key letter ('0' for none) and the fields that differ
// from a fresh cell, e.g. "L{font=B,space=2}".
std::string describe(const table_item &cell)
{
    // A cell without a key letter holds 0, which would put a NUL into the string, so it is shown
    // as '0'; the format "." gives exactly that.
    std::string text(1, cell.align ? static_cast<char>(cell.align) : '0');
    std::vector<std::string> fields;
    // Adds a field only when it differs from its fresh value, so the expected strings in the cases
    // stay short. The fresh value is passed in because the spans start at 1 and the numbers above
    // them at 0.
    auto field = [&](const char *name, int value, int start) {
        if (value != start)
            fields.push_back(std::string(name) + "=" + std::to_string(value));
    };
    // The font is kept as a letter and printed as one; as a number, bold would read 66 instead of
    // B.
    if (cell.font)
        fields.push_back(std::string("font=") + static_cast<char>(cell.font));
    field("size", cell.size, 0);
    field("space", cell.space, 0);
    if (cell.valign)
        fields.push_back(std::string("valign=") + static_cast<char>(cell.valign));
    field("vleft", cell.vleft, 0);
    field("vright", cell.vright, 0);
    field("width", cell.width, 0);
    field("colspan", cell.colspan, 1);
    field("rowspan", cell.rowspan, 1);
    // A cell that has no contents prints nothing here, while a cell with empty contents still
    // prints "contents=", so the two can be told apart.
    if (cell.contents)
        fields.push_back("contents=" + *cell.contents);
    if (!fields.empty()) {
        text += "{";
        for (std::size_t i = 0; i < fields.size(); i++)
            text += (i ? "," : "") + fields[i];
        text += "}";
    }
    return text;
}

// Rows separated by " / ", cells by blanks.
std::string describe(const table_row *row)
{
    // The separator is written only once the text is non-empty, so rows without cells at the very
    // start leave no trace, while one further down still shows as " / " with nothing behind it.
    std::string text;
    for (; row; row = row->next) {
        if (!text.empty())
            text += " / ";
        // The cells are gathered per row, so that the test for the first blank looks at this row
        // alone and not at the rows before it.
        std::string cells;
        for (const table_item *cell = row->first; cell; cell = cell->next)
            cells += (cells.empty() ? "" : " ") + describe(*cell);
        text += cells;
    }
    return text;
}

// Holds copies only, so a test can compare the result after the parsed table and its source text
// are gone.
struct parsed_format {
    std::string rows;
    int maxcol = 0;
    std::string rest;  // the text behind the format
};

// Parses one format from a fresh state and turns the table into text before it is released. Both
// the rows and the rest are copied into strings while the table and the scratch text still exist;
// returning the raw pointers instead would leave them dangling.
parsed_format parse(const std::string &format)
{
    parvane::reset_state();
    parvane::scratch_text text(format, '\n');
    // scan_format gets the address of this pointer and releases a table it already points to, so
    // it has to start as null.
    table_row *table = nullptr;
    parsed_format result;
    char *rest = parvane::scan_format(text.text(), &table, &result.maxcol);
    result.rows = describe(table);
    result.rest = rest;
    parvane::clear_table(table);
    return result;
}

// Renders the table that `page` begins with (its .TS line first).
struct rendered_table {
    std::string html;
    std::string rest;  // the text behind the table
};

// Collects what scan_table writes by pointing the global capture at a local string. The state is
// deliberately left as it is, so a test can set fonts, sizes or fill mode first and see how the
// table treats them; render_fresh is for pages that need a clean start.
rendered_table render(const std::string &page)
{
    std::string html;
    parvane::capture = &html;
    parvane::scratch_text text(page, '\n');
    char *rest = parvane::scan_table(text.text());
    // The string dies with this function, so the global must not keep pointing at it; output
    // written later would otherwise go to dead memory.
    parvane::capture = nullptr;
    return {html, rest};
}

// Resets first, so that fonts, sizes or fill mode left by an earlier test cannot add tags to the
// expected HTML.
rendered_table render_fresh(const std::string &page)
{
    parvane::reset_state();
    return render(page);
}

// The frame of a table without options; boxed, centered or expanded tables have other tags and
// spell their HTML out in full.
std::string table_rows(const std::string &rows) { return "<TABLE>\n" + rows + "</TABLE>\n"; }

}  // namespace

// ---- format sections ---------------------------------------------------

struct format_case {
    const char *format;
    const char *rows;
    // The cell count of the widest row, not of the last one: both "l l l\nl." and "l\nl l l." give
    // 3.
    int maxcol;
};

class FormatParser : public testing::TestWithParam<format_case> {};

// The format is printed with a failure, because the cases have no names of their own.
TEST_P(FormatParser, ReadsKeyLettersAndModifiers)
{
    const format_case &c = GetParam();
    parsed_format parsed = parse(c.format);
    EXPECT_EQ(parsed.rows, c.rows) << c.format;
    EXPECT_EQ(parsed.maxcol, c.maxcol) << c.format;
}

// A plain point size counts from 10: "lp12" gives 12 - 10 = 2 and "lp8" gives -2, while "lp+2" is
// taken as it stands. A number behind the key letter is column space, and huge values end at 100.
// A width in inches is scaled by ten, so "2i" gives 20. A bar belongs to the cell before it,
// except at the start of a row, where it becomes vleft. A comma starts a new row like a newline,
// unknown letters are skipped, and a format without any cell still yields one row with one blank
// cell.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormatParser,
    testing::Values(
        format_case{"l c r.", "L C R", 3},
        format_case{"LCR.", "L C R", 3},
        format_case{"a n ^ _.", "A N ^ _", 4},
        format_case{"lb l\nl l.", "L{font=B} L / L L", 2},
        format_case{"l,c c.", "L / C C", 2},
        format_case{"l s s.", "L S S", 3},
        format_case{"li l.", "L{font=I} L", 2},
        format_case{"cfB l.", "C{font=B} L", 2},
        format_case{"cfCW l.", "C{font=C} L", 2},
        format_case{"lfB.", "L{font=B}", 1},
        format_case{"ln2.", "L N{space=2}", 2},
        format_case{"l12 r.", "L{space=12} R", 2},
        format_case{"|l|.", "L{vleft=1,vright=1}", 1},
        format_case{"l||c.", "L{vright=2} C", 2},
        format_case{"lp+2.", "L{size=2}", 1},
        format_case{"lp-1.", "L{size=-1}", 1},
        format_case{"lp12.", "L{size=2}", 1},
        format_case{"lp8.", "L{size=-2}", 1},
        format_case{"lt.", "L{valign=t}", 1},
        format_case{"lw(2i) l.", "L{width=20} L", 2},
        // Widths without parentheses, as in terminfo(5): the format still ends.
        format_case{"lw25 lw7.", "L{width=25} L{width=7}", 2},
        format_case{"l l l\nl.", "L L L / L", 3},
        format_case{"l\nl l l.", "L / L L L", 3},
        format_case{".", "0", 1},
        format_case{"x y z.", "0", 1},
        format_case{"l l\n", "L L / 0", 2},
        format_case{"", "0", 1},
        format_case{"l99999999999.", "L{space=100}", 1},
        format_case{"lp+99999999999.", "L{size=100}", 1}));

// The rest of the line with the final dot is dropped, as " ignored" shows. Without a dot the
// format has no end, so the whole text is consumed and nothing is left.
TEST(FormatParser, ReturnsTheLineBehindTheFormat)
{
    EXPECT_EQ(parse("l c r.\ndata\n").rest, "data\n");
    EXPECT_EQ(parse("l c r. ignored\nx\n").rest, "x\n");
    EXPECT_EQ(parse("l l\nr r.\nx\n").rest, "x\n");
    EXPECT_EQ(parse("l l").rest, "");
}

// Parsing into a pointer that already holds a table frees the old table and stores the new one,
// and maxcol drops from 3 to 1 instead of keeping the larger count.
TEST(FormatParser, ReplacesTheTableItIsGiven)
{
    parvane::reset_state();
    parvane::scratch_text first("l l l.\n"), second("c.\n");
    table_row *table = nullptr;
    int maxcol = 0;
    parvane::scan_format(first.text(), &table, &maxcol);
    // The format has a single row; this call appends a copy behind it, which makes table->next a
    // row to hand over.
    parvane::next_row(table);
    // Handing over a row in the middle releases the whole table.
    table_row *middle = table->next;
    // After this call `table` points to released memory; only `middle`, which now holds the new
    // table, may be used.
    parvane::scan_format(second.text(), &middle, &maxcol);
    EXPECT_EQ(describe(middle), "C");
    EXPECT_EQ(maxcol, 1);
    parvane::clear_table(middle);
}

// Checks that absurd widths neither break the parser nor swallow the cell behind them.
TEST(FormatParser, HugeWidthsStaySound)
{
    // Only the start is compared: it proves that some field was set, without fixing what a number
    // too large for an int turns into.
    EXPECT_EQ(parse("lw(99999999999999999999) l.").rows.substr(0, 2), "L{");
    EXPECT_EQ(parse("lw(99999999999999999999) l.").maxcol, 2);
    // A parser that recursed once per parenthesis would need 100000 stack frames here. The r
    // behind the nest must still be counted, hence two columns.
    std::string deep = "lw" + std::string(100000, '(') + "1" + std::string(100000, ')') + " r.";
    EXPECT_EQ(parse(deep).maxcol, 2);
    // A width that breaks off sets nothing, so the cell prints like a fresh one.
    EXPECT_EQ(parse("lw(").rows, "L");
    EXPECT_EQ(parse("lw").rows, "L");
}

// 150 key letters go in and 100 cells are counted; the surplus is ignored and does not start
// another row.
TEST(FormatParser, AFormatRowHoldsAtMostAHundredCells)
{
    std::string wide;
    for (int i = 0; i < 150; i++)
        wide += "l ";
    EXPECT_EQ(parse(wide + ".").maxcol, 100);
}

// ---- rows for the data -------------------------------------------------

TEST(NextRow, KeepsOneRowAheadWithTheLastFormats)
{
    // Two format rows are enough to show that next_row repeats the last row, R, and not the first.
    parvane::reset_state();
    parvane::scratch_text format("lb c\nr.\n");
    table_row *table = nullptr;
    int maxcol = 0;
    parvane::scan_format(format.text(), &table, &maxcol);
    // Marks the row that will be copied: the new row below must take over its format but not its
    // contents, so it prints as a bare R.
    table->next->first->contents = "x";

    // The returned row exists already. The call appends a third row behind it, so the row being
    // filled has a successor that cells spanning downwards can be looked up in.
    table_row *second = parvane::next_row(table);
    EXPECT_EQ(second, table->next);
    EXPECT_EQ(describe(table), "L{font=B} C / R{contents=x} / R");
    // Same step from the second row: the row added before is returned, and a fourth is appended
    // behind it.
    table_row *third = parvane::next_row(second);
    EXPECT_EQ(describe(table), "L{font=B} C / R{contents=x} / R / R");
    EXPECT_EQ(third->prev, second);
    parvane::clear_table(third);  // from any row, the whole table goes
}

// Copying the last format must cope with an empty cell list. Here the row is built by hand, and
// clear_table takes it over together with its copy; a null table is accepted as well.
TEST(NextRow, ARowWithoutCellsGetsARowWithoutCells)
{
    table_row *row = new table_row;
    table_row *next = parvane::next_row(row);
    EXPECT_EQ(next->first, nullptr);
    EXPECT_EQ(next->prev, row);
    parvane::clear_table(row);
    parvane::clear_table(nullptr);
}

// ---- options line ------------------------------------------------------

struct options_case {
    const char *line;
    // These are numbers rather than yes or no because "doublebox" sets box to 2.
    int center, expand, box, allbox;
    char separator;
};

class OptionsLine : public testing::TestWithParam<options_case> {};

// A format line is put behind each options line, and the rest must be exactly that line. This
// shows that the options were consumed up to and including their newline, even when an argument
// such as "tab(;" is never closed.
TEST_P(OptionsLine, SetsFlagsAndSeparator)
{
    const options_case &c = GetParam();
    parvane::scratch_text text(std::string(c.line) + "\nl.\n", '\n');
    // Asserted rather than expected, since scanning a line that is not an options line would make
    // the checks below meaningless.
    ASSERT_TRUE(parvane::is_options_line(text.text()));
    parvane::table_options options;
    char *rest = parvane::scan_table_options(text.text(), options);
    EXPECT_EQ(std::string(rest), "l.\n") << c.line;
    EXPECT_EQ(options.center, c.center) << c.line;
    EXPECT_EQ(options.expand, c.expand) << c.line;
    EXPECT_EQ(options.box, c.box) << c.line;
    EXPECT_EQ(options.allbox, c.allbox) << c.line;
    EXPECT_EQ(options.separator, c.separator) << c.line;
}

// Names are matched in lower case and by their beginning, so "CENTER" does nothing while
// "centered" centers. The separator is the character right behind the parenthesis, which makes it
// ';' for "tab(;", and "tab" without an argument leaves the tab character. Options with arguments
// that are not used, such as linesize(2), are skipped along with them, and "center" behind them
// still counts.
INSTANTIATE_TEST_SUITE_P(
    Cases, OptionsLine,
    testing::Values(options_case{"center, allbox, tab(:);", 1, 0, 0, 1, ':'},
                    options_case{"tab (:);", 0, 0, 0, 0, ':'},
                    options_case{"CENTER;", 0, 0, 0, 0, '\t'},
                    options_case{"box expand;", 0, 1, 1, 0, '\t'},
                    options_case{"doublebox;", 0, 0, 2, 0, '\t'},
                    options_case{"linesize(2) delim($$) center;", 1, 0, 0, 0, '\t'},
                    options_case{"centered;", 1, 0, 0, 0, '\t'},
                    options_case{"tab(;", 0, 0, 0, 0, ';'},
                    options_case{"tab;", 0, 0, 0, 0, '\t'},
                    options_case{"delim(;", 0, 0, 0, 0, '\t'},
                    options_case{";", 0, 0, 0, 0, '\t'}));

// The semicolon has to be the last character before the newline or the end of the text; one in the
// middle, as in "center;x", does not make an options line.
TEST(OptionsLine, OnlyALineEndingWithASemicolon)
{
    EXPECT_FALSE(parvane::is_options_line("l l.\n"));
    EXPECT_FALSE(parvane::is_options_line("center;x\n"));
    EXPECT_FALSE(parvane::is_options_line("\n"));
    EXPECT_FALSE(parvane::is_options_line(""));
    EXPECT_TRUE(parvane::is_options_line("center;"));
}

// ---- rendering ---------------------------------------------------------

struct render_case {
    const char *name;
    const char *table;  // from the .TS line on
    const char *html;
};

class Rendering : public testing::TestWithParam<render_case> {};

// Each table starts from a fresh state and is compared as a whole, so a stray tag or newline fails
// the case named in the message.
TEST_P(Rendering, WritesTheTable)
{
    const render_case &c = GetParam();
    EXPECT_EQ(render_fresh(c.table).html, c.html) << c.name;
}

// <BR> closes the text cell that reaches the last column. Cells hidden by a ROWSPAN are not
// counted, so in "\\^\tc" the c is only the first of two columns and gets none. A format row of
// rules in the middle is written without using data, but as the last format row it uses up a line:
// with "l\n_." the line "b" becomes an <HR>. A line starting with a dot is a request unless a
// digit follows, so ".sp" vanishes and ".5" is data. ".T&" leaves the column count alone: after
// "l." both b and c count as reaching column 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, Rendering,
    testing::Values(
        render_case{"two cells", ".TS\nl l.\na\tb\n.TE\n",
                    "<TABLE>\n<TR VALIGN=top><TD>a</TD><TD>b<BR></TD></TR>\n</TABLE>\n"},
        render_case{"allbox", ".TS\nallbox;\nl.\na\n.TE\n",
                    "<TABLE BORDER>\n<TR VALIGN=top><TD>a<BR></TD></TR>\n</TABLE>\n"},
        render_case{"box", ".TS\nbox;\nl.\na\n.TE\n",
                    "<TABLE BORDER><TR><TD><TABLE>\n<TR VALIGN=top><TD>a<BR></TD></TR>\n</TABLE></TABLE>\n"},
        render_case{"box expand", ".TS\nbox, expand;\nl.\na\n.TE\n",
                    "<TABLE BORDER><TR><TD><TABLE WIDTH=100%>\n<TR VALIGN=top><TD>a<BR></TD></TR>\n"
                    "</TABLE></TABLE>\n"},
        render_case{"allbox expand", ".TS\nallbox expand;\nl.\na\n.TE\n",
                    "<TABLE BORDER WIDTH=100%>\n<TR VALIGN=top><TD>a<BR></TD></TR>\n</TABLE>\n"},
        render_case{"expand alone", ".TS\nexpand;\nl.\na\n.TE\n",
                    "<TABLE>\n<TR VALIGN=top><TD>a<BR></TD></TR>\n</TABLE>\n"},
        render_case{"doublebox", ".TS\ndoublebox;\nl.\na\n.TE\n",
                    "<TABLE BORDER><TR><TD><TABLE BORDER><TR><TD><TABLE>\n<TR VALIGN=top><TD>a<BR></TD></TR>\n"
                    "</TABLE></TABLE></TABLE>\n"},
        render_case{"center", ".TS\ncenter;\nl.\na\n.TE\n",
                    "<CENTER><TABLE>\n<TR VALIGN=top><TD>a<BR></TD></TR>\n</TABLE></CENTER>\n"},
        render_case{"separator", ".TS\ntab(:);\nl l.\na:b\n.TE\n",
                    "<TABLE>\n<TR VALIGN=top><TD>a</TD><TD>b<BR></TD></TR>\n</TABLE>\n"},
        render_case{"alignments", ".TS\nc r n.\na\tb\t12\n.TE\n",
                    "<TABLE>\n<TR VALIGN=top><TD ALIGN=center>a</TD><TD ALIGN=right>b</TD>"
                    "<TD ALIGN=right>12&nbsp;&nbsp;&nbsp;&nbsp;<BR></TD></TR>\n</TABLE>\n"},
        render_case{"column space", ".TS\nl2 l.\na\tb\n.TE\n",
                    "<TABLE>\n<TR VALIGN=top><TD>a&nbsp;&nbsp;</TD><TD>b<BR></TD></TR>\n</TABLE>\n"},
        render_case{"span from the left", ".TS\nl s\nl l.\nTitle\na\tb\n.TE\n",
                    "<TABLE>\n<TR VALIGN=top><TD COLSPAN=2>Title<BR></TD></TR>\n"
                    "<TR VALIGN=top><TD>a</TD><TD>b<BR></TD></TR>\n</TABLE>\n"},
        render_case{"span from above", ".TS\nl l.\na\tb\n\\^\tc\n.TE\n",
                    "<TABLE>\n<TR VALIGN=top><TD VALIGN=center ROWSPAN=2>a</TD><TD>b<BR></TD></TR>\n"
                    "<TR VALIGN=top><TD>c</TD></TR>\n</TABLE>\n"},
        render_case{"span over three rows", ".TS\nl l.\na\tb\n\\^\tc\n\\^\td\n.TE\n",
                    "<TABLE>\n<TR VALIGN=top><TD VALIGN=center ROWSPAN=3>a</TD><TD>b<BR></TD></TR>\n"
                    "<TR VALIGN=top><TD>c</TD></TR>\n<TR VALIGN=top><TD>d</TD></TR>\n</TABLE>\n"},
        render_case{"span from above in the format", ".TS\nlt l\n^ l.\na\tb\n\tc\n.TE\n",
                    "<TABLE>\n<TR VALIGN=top><TD ROWSPAN=2>a</TD><TD>b<BR></TD></TR>\n"
                    "<TR VALIGN=top><TD>c</TD></TR>\n</TABLE>\n"},
        render_case{"both spans", ".TS\nl s l.\na\tb\n\\^\tc\n.TE\n",
                    "<TABLE>\n<TR VALIGN=top><TD VALIGN=center COLSPAN=2 ROWSPAN=2>a</TD><TD>b<BR></TD></TR>\n"
                    "<TR VALIGN=top><TD>c</TD></TR>\n</TABLE>\n"},
        render_case{"rule lines", ".TS\nl l.\na\tb\n_\nc\td\n=\n.TE\n",
                    "<TABLE>\n<TR VALIGN=top><TD>a</TD><TD>b<BR></TD></TR>\n"
                    "<TR VALIGN=top><TD COLSPAN=2><HR></TD></TR>\n"
                    "<TR VALIGN=top><TD>c</TD><TD>d<BR></TD></TR>\n"
                    "<TR VALIGN=top><TD COLSPAN=2><HR><HR></TD></TR>\n</TABLE>\n"},
        render_case{"rule before the data", ".TS\nl.\n_\na\n.TE\n",
                    "<TABLE>\n<TR VALIGN=top><TD><HR></TD></TR>\n<TR VALIGN=top><TD>a<BR></TD></TR>\n</TABLE>\n"},
        render_case{"rule cells", ".TS\nl l l.\na\t_\t\\_\n=\tb\t\\^\n.TE\n",
                    "<TABLE>\n<TR VALIGN=top><TD>a</TD><TD><HR></TD><TD VALIGN=center ROWSPAN=2><HR></TD></TR>\n"
                    "<TR VALIGN=top><TD><HR><HR></TD><TD>b</TD></TR>\n</TABLE>\n"},
        render_case{"a format row of rules takes no data line", ".TS\nl l\n_ _\nl l.\nhead\tone\nfirst\ttwo\n.TE\n",
                    "<TABLE>\n<TR VALIGN=top><TD>head</TD><TD>one<BR></TD></TR>\n"
                    "<TR VALIGN=top><TD><HR></TD><TD><HR></TD></TR>\n"
                    "<TR VALIGN=top><TD>first</TD><TD>two<BR></TD></TR>\n</TABLE>\n"},
        render_case{"rules as the last format row take their data lines", ".TS\nl\n_.\na\nb\n.TE\n",
                    "<TABLE>\n<TR VALIGN=top><TD>a<BR></TD></TR>\n<TR VALIGN=top><TD><HR></TD></TR>\n</TABLE>\n"},
        render_case{"bold and sized cells", ".TS\nlb lp+2.\nx\ty\n.TE\n",
                    "<TABLE>\n<TR VALIGN=top><TD><B>x</B></TD>"
                    "<TD><FONT SIZE=\"+2\">y</FONT><BR></TD></TR>\n</TABLE>\n"},
        render_case{"more rows than formats", ".TS\nlb\nl.\na\nb\nc\n.TE\n",
                    "<TABLE>\n<TR VALIGN=top><TD><B>a</B><BR></TD></TR>\n<TR VALIGN=top><TD>b<BR></TD></TR>\n"
                    "<TR VALIGN=top><TD>c<BR></TD></TR>\n</TABLE>\n"},
        render_case{"fewer rows than formats", ".TS\nl\nl\nl.\na\n.TE\n",
                    "<TABLE>\n<TR VALIGN=top><TD>a<BR></TD></TR>\n</TABLE>\n"},
        render_case{"more items than cells", ".TS\nl.\na\tb\tc\nd\n.TE\n",
                    "<TABLE>\n<TR VALIGN=top><TD>a<BR></TD></TR>\n<TR VALIGN=top><TD>d<BR></TD></TR>\n</TABLE>\n"},
        render_case{"fewer items than cells", ".TS\nl l l.\na\n.TE\n",
                    "<TABLE>\n<TR VALIGN=top><TD>a</TD><TD></TD><TD><BR></TD></TR>\n</TABLE>\n"},
        render_case{"text block", ".TS\nl l.\nT{\nfirst\nsecond\nT}\tx\n.TE\n",
                    "<TABLE>\n<TR VALIGN=top><TD>\nfirst\nsecond\n</TD><TD>x<BR></TD></TR>\n</TABLE>\n"},
        render_case{"text block ending the row", ".TS\nl l.\nx\tT{\nblock\nT}\ny\tz\n.TE\n",
                    "<TABLE>\n<TR VALIGN=top><TD>x</TD><TD>\nblock\n<BR></TD></TR>\n"
                    "<TR VALIGN=top><TD>y</TD><TD>z<BR></TD></TR>\n</TABLE>\n"},
        render_case{"request lines inside", ".TS\nl.\na\n.sp\n'sp\nb\n.TE\n",
                    "<TABLE>\n<TR VALIGN=top><TD>a<BR></TD></TR>\n<TR VALIGN=top><TD>'sp<BR></TD></TR>\n"
                    "<TR VALIGN=top><TD>b<BR></TD></TR>\n</TABLE>\n"},
        render_case{"numbers starting with a dot", ".TS\nn.\n.5\n.TE\n",
                    "<TABLE>\n<TR VALIGN=top><TD ALIGN=right>.5&nbsp;&nbsp;&nbsp;&nbsp;<BR></TD></TR>\n</TABLE>\n"},
        render_case{"escaped separator", ".TS\nl l.\na\\\nb\tc\n.TE\n",
                    "<TABLE>\n<TR VALIGN=top><TD>ab</TD><TD>c<BR></TD></TR>\n</TABLE>\n"},
        render_case{"new format after data", ".TS\nl l.\na\tb\n.T&\nc r.\nc\td\ne\tf\n.TE\n",
                    "<TABLE>\n<TR VALIGN=top><TD>a</TD><TD>b<BR></TD></TR>\n"
                    "<TR VALIGN=top><TD ALIGN=center>c</TD><TD ALIGN=right>d<BR></TD></TR>\n"
                    "<TR VALIGN=top><TD ALIGN=center>e</TD><TD ALIGN=right>f<BR></TD></TR>\n</TABLE>\n"},
        render_case{"new format before any data", ".TS\nl l.\n.T&\nc c.\na\tb\n.TE\n",
                    "<TABLE>\n<TR VALIGN=top><TD ALIGN=center>a</TD><TD ALIGN=center>b<BR></TD></TR>\n"
                    "</TABLE>\n"},
        render_case{"new format keeps the column count", ".TS\nl.\na\n.T&\nl l.\nb\tc\n.TE\n",
                    "<TABLE>\n<TR VALIGN=top><TD>a<BR></TD></TR>\n"
                    "<TR VALIGN=top><TD>b<BR></TD><TD>c<BR></TD></TR>\n</TABLE>\n"},
        render_case{"end right after the format", ".TS\nl l.\n.TE\n", "<TABLE>\n</TABLE>\n"},
        render_case{"empty format", ".TS\ncenter;\n.\na\tb\n.TE\n",
                    "<CENTER><TABLE>\n<TR VALIGN=top><TD>a</TD></TR>\n</TABLE></CENTER>\n"},
        render_case{"text block without its end", ".TS\nl l.\na\tT{\nrest\n",
                    "<TABLE>\n<TR VALIGN=top><TD>a</TD><TD>\nrest\n<BR></TD></TR>\n</TABLE>\n"},
        render_case{"table without its end", ".TS\nl l.\na\tb\nc\n",
                    "<TABLE>\n<TR VALIGN=top><TD>a</TD><TD>b<BR></TD></TR>\n"
                    "<TR VALIGN=top><TD>c</TD><TD><BR></TD></TR>\n</TABLE>\n"},
        render_case{"format without its final dot", ".TS\nl l\na\tb\n", "<TABLE>\n</TABLE>\n"},
        render_case{"block opened in a cell", ".TS\nl l.\n\\{a\tb\n.TE\n",
                    "<TABLE>\n<TR VALIGN=top><TD>a</TD><TD>b<BR></TD></TR>\n</TABLE>\n"}));

// Not even an empty <TABLE> is written, unlike the case where a format comes before the .TE line
// and an empty table appears.
TEST(Rendering, NothingForATableThatEndsAtOnce)
{
    rendered_table t = render_fresh(".TS\n.TE\nafter\n");
    EXPECT_EQ(t.html, "");
    EXPECT_EQ(t.rest, "\n.TE\nafter\n");  // the newline before the .TE line
}

// The .TE line is swallowed with its newline if it has one. Input that stops at ".TE" or inside an
// open text block must leave an empty rest rather than run past the end.
TEST(Rendering, ResumesBehindTheEndLine)
{
    EXPECT_EQ(render_fresh(".TS\nl.\na\n.TE\nafter\n").rest, "after\n");
    EXPECT_EQ(render_fresh(".TS\nl.\na\n.TE").rest, "");
    EXPECT_EQ(render_fresh(".TS\nl.\nT{\nx").rest, "");
}

// A table in the middle of bold, enlarged, unfilled text has to close all three before <TABLE> and
// open them again behind it, in reverse order.
TEST(Rendering, FontSizeAndFillModeAreBackAfterTheTable)
{
    parvane::reset_state();
    // Takes the opening tags of the font and size set up here, so they stay out of the HTML being
    // compared; render then points the capture elsewhere and clears it, so this string is not
    // referenced afterwards.
    std::string before;
    parvane::capture = &before;
    parvane::out_html(parvane::change_to_font('B'));
    parvane::out_html(parvane::change_to_size(2));
    parvane::fillout = 0;
    // Uses render and not render_fresh, because a reset would wipe out the font, size and fill
    // mode just set.
    rendered_table t = render(".TS\nlb.\nx\n.TE\n");
    // The font was set before the size, yet <FONT> is the outer tag: a size change closes the bold
    // and opens it again inside. The cell's own <B> comes from "lb" and is separate from the bold
    // around the table.
    EXPECT_EQ(t.html, "</B></FONT></PRE><TABLE>\n<TR VALIGN=top><TD><B>x</B><BR></TD></TR>\n</TABLE>\n"
                      "<PRE><FONT SIZE=\"+2\"><B>");
    EXPECT_EQ(parvane::current_font, 2);
    EXPECT_EQ(parvane::current_size, 2);
    EXPECT_EQ(parvane::fillout, 0);
}

// Neither change is undone in the cell itself, so the end of the cell must do it. The size change
// splits the bold in two, around x and inside the <FONT> around y, and z in the next cell comes
// out plain.
TEST(Rendering, CellFontsAndSizesEndWithTheCell)
{
    parvane::reset_state();
    rendered_table t = render(".TS\nl l.\n\\fBx\\s+3y\tz\n.TE\n");
    EXPECT_EQ(t.html, table_rows("<TR VALIGN=top><TD><B>x</B><FONT SIZE=\"+3\"><B>y</B></FONT></TD>"
                                 "<TD>z<BR></TD></TR>\n"));
    EXPECT_EQ(parvane::current_font, 0);
    EXPECT_EQ(parvane::current_size, 0);
}

// Within T{ and T} the .br is carried out and gives a <BR>, while a request line between rows of
// data is dropped without a trace.
TEST(Rendering, RequestsInsideATextBlockTakeEffect)
{
    EXPECT_EQ(render_fresh(".TS\nl.\nT{\nline one\n.br\nline two\nT}\n.TE\n").html,
              table_rows("<TR VALIGN=top><TD>\nline one\n<BR>\n\nline two\n<BR></TD></TR>\n"));
}

// Covers both directions: far more rows than the format has, and a line with far more items than
// the row has cells.
TEST(Rendering, LongTablesAndWideRowsStaySound)
{
    std::string many = ".TS\nl l.\n";
    for (int i = 0; i < 2000; i++)
        many += "a\tb\n";
    many += ".TE\n";
    rendered_table t = render_fresh(many);
    EXPECT_EQ(t.rest, "");
    std::string row = "<TR VALIGN=top><TD>a</TD><TD>b<BR></TD></TR>\n";
    // Only the length is compared: 17 characters of frame plus 2000 rows of 45 make 90017.
    EXPECT_EQ(t.html.size(), std::string("<TABLE>\n</TABLE>\n").size() + 2000 * row.size());

    // 5000 tabs separate 5001 items, but the format has one cell. It takes the first item, which
    // is empty, and the x at the end is dropped with the others.
    std::string wide = ".TS\nl.\n" + std::string(5000, '\t') + "x\n.TE\n";
    EXPECT_EQ(render_fresh(wide).html, table_rows("<TR VALIGN=top><TD><BR></TD></TR>\n"));
}

// ---- whole pages -------------------------------------------------------

TEST(TablePage, ConvertsTheTableHeavyPage)
{
    // "cb s s" serves the title and "l c n" the lines after it; the lone "_" and "=" become rules
    // across all three columns. "\\^" joins "files" to the row below, and .T& switches to a format
    // where a text block fills the whole width. The second table stands in unfilled text.
    std::string page = ".TH TABLES 5\n"
                       "Before the table.\n"
                       ".TS\n"
                       "center, box, tab(|);\n"
                       "cb s s\n"
                       "l c n.\n"
                       "Limits\n"
                       "_\n"
                       "name|kind|value\n"
                       "\\fIfiles\\fP|soft|1024\n"
                       "\\^|hard|4096\n"
                       "=\n"
                       ".T&\n"
                       "l s s.\n"
                       "T{\n"
                       "A note & more.\n"
                       "T}\n"
                       ".TE\n"
                       "After the table.\n"
                       ".nf\n"
                       ".TS\n"
                       "l l.\n"
                       "a\tb\n"
                       ".TE\n"
                       "still  unfilled\n";
    // Runs the whole converter, so the handling of the text before, between and after the tables
    // is covered too.
    auto r = run_parvane(page);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // The row with "hard" has no <BR>, since only two of its three columns are written. The second
    // table closes the <PRE> of the unfilled text and opens it again, which keeps both blanks in
    // "still  unfilled".
    EXPECT_EQ(body_of(r.out),
              "\n"
              "Before the table.\n"
              "<CENTER><TABLE BORDER><TR><TD><TABLE>\n"
              "<TR VALIGN=top><TD ALIGN=center COLSPAN=3><B>Limits</B><BR></TD></TR>\n"
              "<TR VALIGN=top><TD COLSPAN=3><HR></TD></TR>\n"
              "<TR VALIGN=top><TD>name</TD><TD ALIGN=center>kind</TD>"
              "<TD ALIGN=right>value&nbsp;&nbsp;&nbsp;&nbsp;<BR></TD></TR>\n"
              "<TR VALIGN=top><TD VALIGN=center ROWSPAN=2><I>files</I></TD><TD ALIGN=center>soft</TD>"
              "<TD ALIGN=right>1024&nbsp;&nbsp;&nbsp;&nbsp;<BR></TD></TR>\n"
              "<TR VALIGN=top><TD ALIGN=center>hard</TD><TD ALIGN=right>4096&nbsp;&nbsp;&nbsp;&nbsp;</TD></TR>\n"
              "<TR VALIGN=top><TD COLSPAN=3><HR><HR></TD></TR>\n"
              "<TR VALIGN=top><TD COLSPAN=3>\nA note &amp; more.\n<BR></TD></TR>\n"
              "</TABLE></TABLE></CENTER>\n"
              "\n"
              "After the table.\n"
              "<PRE>\n"
              "</PRE><TABLE>\n"
              "<TR VALIGN=top><TD>a</TD><TD>b<BR></TD></TR>\n"
              "</TABLE>\n"
              "<PRE>still  unfilled\n"
              "\n"
              "</PRE>\n");
}
