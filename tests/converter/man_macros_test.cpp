// The man macros: headings with their anchors and index, the paragraph and
// indentation macros as definition lists, the font macros, index anchors
// and book titles.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "abbrev.h"
#include "driver.h"
#include "fonts.h"
#include "man_macros.h"
#include "parvane_test.h"
#include "scan.h"
#include "state.h"

using namespace parvane_test;

namespace {

// The body of a page made of a title request and `lines`, without the
// newline that ends the title request.
std::string body(const std::string &lines)
{
    std::string html = body_of(parvane::convert({}, ".TH A 1\n" + lines).out);
    // Just one newline is removed. A further one is output of the lines under test, as in the .DT
    // case, whose expected text begins with a newline.
    if (!html.empty() && html[0] == '\n')
        html.erase(0, 1);
    return html;
}

// Scans `text` from a fresh state and returns its HTML.
std::string scan_fresh(const std::string &text)
{
    parvane::reset_state();
    std::string html;
    // The scan reads the buffer that framed provides, so framed has to live until scan_troff
    // returns.
    parvane::scratch_text framed(text, '\n');
    parvane::scan_troff(framed.text(), 0, &html);
    return html;
}

// Scans `text` in the present state.
std::string scan(const std::string &text)
{
    // There is no reset here on purpose: tests set globals such as idxlabel or mandoc_command
    // first, or scan several texts in a row and look at what one leaves for the next.
    std::string html;
    parvane::scratch_text framed(text, '\n');
    parvane::scan_troff(framed.text(), 0, &html);
    return html;
}

// The lines go without a title request, which body() puts in front, and the expected text starts
// behind that request's newline.
struct macro_case {
    const char *what;
    std::string lines;
    std::string expected;
};

void check(const macro_case *begin, const macro_case *end)
{
    for (const macro_case *c = begin; c != end; ++c)
        EXPECT_EQ(body(c->lines), c->expected) << c->what << ":\n" << c->lines;
}

// This fits pages that end with no list open. With open lists the closing tags come between <P>
// and the last newline, so those cases spell out "<P>\n</DL>\n\n" instead.
const std::string end_of_body = "<P>\n\n";  // the page's framing newline, then the final one

// Level 0 is .SH and gives H2; any other level gives H3, the form of .SS. The anchor stands before
// the heading, and both levels draw their labels from one counter that starts at lbAB.
std::string heading(const std::string &label, int level, const std::string &text)
{
    std::string h = level == 0 ? "H2" : "H3";
    return "<A NAME=\"" + label + "\">&nbsp;</A>\n<" + h + ">" + text + "</" + h + ">\n\n";
}

std::string page_link(const std::string &section, const std::string &name)
{
    return "<A HREF=\"http://localhost/cgi-bin/man/parvane?" + section + "+" + name + "\">" + name + "</A>";
}

// The entry holds no list tags. Whoever builds an expected index adds the inner <DL> and </DL>
// around a section's subsections.
std::string index_entry(const std::string &label, const std::string &text)
{
    return "<DT><A HREF=\"#" + label + "\">" + text + "</A><DD>\n";
}

}  // namespace

// A heading first closes what is open, then writes its anchor. After .RS, .RS and .IP three lists
// are open, two for the levels and one for the term, so three </DL> precede the heading.
TEST(Headings, AnchorsHeadingsAndEndings)
{
    const macro_case cases[] = {
        {"section", ".SH NAME\ntext\n", heading("lbAB", 0, "NAME") + "text\n" + end_of_body},
        {"heading on the next line", ".SH\nSEE ALSO\n", heading("lbAB", 0, "SEE ALSO") + end_of_body},
        {"quoted subsection", ".SS \"Sub part\"\n", heading("lbAB", 1, "Sub part") + end_of_body},
        {"special characters", ".SH a<b & c\n", heading("lbAB", 0, "a&lt;b &amp; c") + end_of_body},
        {"counter", ".SH A\n.SS B\n.SH C\n",
         heading("lbAB", 0, "A") + heading("lbAC", 1, "B") + heading("lbAD", 0, "C") + end_of_body},
        {"closes the list of its level", ".IP a\nb\n.SH X\nc\n",
         "<DL COMPACT>\n<DT>a<DD>\nb\n</DL>\n" + heading("lbAB", 0, "X") + "c\n" + end_of_body},
        {"closes two nested levels", ".RS\n.RS\n.IP a\nb\n.SH X\n",
         "<DL COMPACT><DT><DD>\n<DL COMPACT><DT><DD>\n<DL COMPACT>\n<DT>a<DD>\nb\n</DL>\n</DL>\n</DL>\n" +
             heading("lbAB", 0, "X") + end_of_body},
    };
    check(std::begin(cases), std::end(cases));
}

// Tags must nest, so changing the size inside bold closes the bold, opens FONT and opens the bold
// again. The heading then closes bold, size and no-fill mode in that order.
TEST(Headings, CloseFontsSizeAndNoFillMode)
{
    parvane::reset_state();
    std::string html = parvane::change_to_font('B');
    html += parvane::change_to_size(-1);
    // Setting the flag directly writes no <PRE>, which is why the expected text holds a closing
    // </PRE> without an opening one.
    parvane::fillout = 0;
    html += scan(".SH X\n");
    EXPECT_EQ(html, "<B></B><FONT SIZE=\"-1\"><B></B></FONT></PRE><A NAME=\"lbAB\">&nbsp;</A>\n<H2>X</H2>\n\n");
    EXPECT_EQ(parvane::fillout, 1);
    EXPECT_EQ(parvane::current_font, 0);
    EXPECT_EQ(parvane::current_size, 0);
}

// The flag outlives a scan, so one fresh scan is followed by scans in the same state. Any other
// heading clears it, a subsection included, and "SYNOPSIS (short)" sets it, so the heading need
// not be exactly that word.
TEST(Headings, SynopsisFlagFollowsTheSection)
{
    scan_fresh(".SH SYNOPSIS\n");
    EXPECT_EQ(parvane::mandoc_synopsis, 1);
    scan(".SS Options\n");
    EXPECT_EQ(parvane::mandoc_synopsis, 0);
    scan(".SH SYNOPSIS (short)\n");
    EXPECT_EQ(parvane::mandoc_synopsis, 1);
    scan(".SH DESCRIPTION\n");
    EXPECT_EQ(parvane::mandoc_synopsis, 0);
}

TEST(Headings, MdocPagesScanHeadingsWithTheMdocLoop)
{
    // The mdoc loop moves a final punctuation mark behind the heading's
    // closing markup.
    parvane::reset_state();
    // The text holds no mdoc request that would switch the page over, so the flag is set by hand,
    // and after the reset, which clears it. The second half relies on that clearing to get the
    // plain man reading of the same line.
    parvane::mandoc_command = 1;
    EXPECT_EQ(scan(".SH SEE ALSO ,\nx\n"), "<A NAME=\"lbAB\">&nbsp;</A>\n<H2>SEE ALSO</H2>\n\n, \nx\n");
    parvane::reset_state();
    EXPECT_EQ(scan(".SH SEE ALSO ,\nx\n"), "<A NAME=\"lbAB\">&nbsp;</A>\n<H2>SEE ALSO ,</H2>\n\nx\n");
}

// A whole page: the headings' anchors in the body and the index behind it.
TEST(Headings, WholePageWithIndexByteForByte)
{
    std::string page =
        ".TH DEMO 1\n"
        ".SH NAME\n"
        "demo - show headings\n"
        ".SS \"First part\"\n"
        "one\n"
        ".SS a<b & 100%\n"
        "two\n"
        ".SH\n"
        "SEE ALSO\n"
        ".BR cat (1)\n"
        ".SS Last\n";
    auto r = run_parvane(page);
    EXPECT_EQ(r.err, "");
    // In the index the subsections of a section sit in an inner <DL>, closed when the next
    // section's entry comes. Nothing follows "Last", so the text handed to trailer() leaves that
    // list open. The special characters must be escaped in the heading and in the index entry
    // alike.
    EXPECT_EQ(r.out, header + title_block("DEMO", "1", "User Commands ") + "\n" + heading("lbAB", 0, "NAME") +
                         "demo - show headings\n" + heading("lbAC", 1, "First part") + "one\n" +
                         heading("lbAD", 1, "a&lt;b &amp; 100%") + "two\n" + heading("lbAE", 0, "SEE ALSO") + "<B>" +
                         page_link("1", "cat") + "</B>(1)\n\n" + heading("lbAF", 1, "Last") + end_of_body +
                         trailer(index_entry("lbAB", "NAME") + "<DL>\n" + index_entry("lbAC", "First part") +
                                     index_entry("lbAD", "a&lt;b &amp; 100%") + "</DL>\n" +
                                     index_entry("lbAE", "SEE ALSO") + "<DL>\n" + index_entry("lbAF", "Last"),
                                 true));
}

// Whether a list is open is remembered for each indentation level. A second .TP therefore adds to
// the list at hand, and after .IP a, .RS, .IP b, .RE the term c joins the list of a. .RE closes
// the list inside its level before the level itself, which gives two </DL>.
TEST(Paragraphs, DefinitionListsAndIndentation)
{
    const macro_case cases[] = {
        {"TP with term and text", ".TP\nterm\ntext\n", "<DL COMPACT>\n<DT>term<DD>\ntext\n<P>\n</DL>\n\n"},
        {"TP twice in one list", ".TP 5\na\nb\n.TP\nc\nd\n",
         "<DL COMPACT>\n<DT>a<DD>\nb\n<DT>c<DD>\nd\n<P>\n</DL>\n\n"},
        {"TP with a macro as term", ".TP\n.B t\nx\n", "<DL COMPACT>\n<DT><B>t</B>\n\n<DD>\nx\n<P>\n</DL>\n\n"},
        {"IP with a quoted term", ".IP \"foo bar\" 4\ntext\n", "<DL COMPACT>\n<DT>foo bar<DD>\ntext\n<P>\n</DL>\n\n"},
        {"IP without term", ".IP\ntext\n", "<DL COMPACT>\n<DT><DD>\ntext\n<P>\n</DL>\n\n"},
        {"HP", ".HP\ntext\n", "<DL COMPACT>\n<DT>\n<DD>text\n<P>\n</DL>\n\n"},
        {"PP closes the list", ".IP a\nx\n.PP\ny\n", "<DL COMPACT>\n<DT>a<DD>\nx\n</DL>\n<P>\n\ny\n" + end_of_body},
        {"LP", ".LP\ny\n", "<P>\n\ny\n" + end_of_body},
        // a paragraph is set in roman, whatever font the text before left open
        {"PP ends a font left open", "\\fIx\n.PP\ny\n", "<I>x\n</I><P>\n\ny\n" + end_of_body},
        {"a tag's font ends with the tag", ".TP\n\\fBtag\\fI\ntext\n",
         "<DL COMPACT>\n<DT><B>tag</B><I></I><DD>\ntext\n<P>\n</DL>\n\n"},
        {"IP's term keeps the font before it", "\\fIx\n.IP term\ntext\n",
         "<I>x\n<DL COMPACT>\n<DT>term</I><DD>\ntext\n<P>\n</DL>\n\n"},
        {"RS and RE", ".RS\nx\n.RE\ny\n", "<DL COMPACT><DT><DD>\nx\n</DL>\n\ny\n" + end_of_body},
        {"Rs and Re", ".Rs\nx\n.Re\n", "<DL COMPACT><DT><DD>\nx\n</DL>\n\n" + end_of_body},
        {"RS consumes its whole line", ".RS 4 5\nx\n", "<DL COMPACT><DT><DD>\nx\n<P>\n</DL>\n\n"},
        {"RE closes the list of its level", ".RS\n.IP a\nb\n.RE\n",
         "<DL COMPACT><DT><DD>\n<DL COMPACT>\n<DT>a<DD>\nb\n</DL>\n</DL>\n\n" + end_of_body},
        {"list outside and inside a level", ".IP a\n.RS\n.IP b\n.RE\n.IP c\n",
         "<DL COMPACT>\n<DT>a<DD>\n<DL COMPACT><DT><DD>\n<DL COMPACT>\n<DT>b<DD>\n</DL>\n</DL>\n\n<DT>c<DD>\n<P>\n"
         "</DL>\n\n"},
        {"RE at level 0", ".RE\nx\n", "\nx\n" + end_of_body},
        {"PD", ".PD 0\nx\n", "\nx\n" + end_of_body},
        {"DT", ".DT\n", "\n" + end_of_body},
        {"level left open at the end", ".RS\n.RS\n.IP a\n", "<DL COMPACT><DT><DD>\n<DL COMPACT><DT><DD>\n"
                                                           "<DL COMPACT>\n<DT>a<DD>\n<P>\n</DL>\n</DL>\n</DL>\n\n"},
    };
    check(std::begin(cases), std::end(cases));
}

// A negative argument makes .RS act as .RE: the expected text is the same as for the pair .RS and
// .RE.
TEST(Paragraphs, NegativeIndentationEndsALevel)
{
    // Waits on the numeric expressions for the value of the argument.
    EXPECT_EQ(body(".RS\nx\n.RS -1\ny\n"), "<DL COMPACT><DT><DD>\nx\n</DL>\n\ny\n" + end_of_body);
}

// .TP normally takes its term from the next line. When the text ends first, still_dd carries the
// open term over: the next scan writes "-x" as the term, puts <DD> behind that line and clears the
// flag.
TEST(Paragraphs, TermAtTheEndOfTheTextLeavesTheDefinitionPending)
{
    EXPECT_EQ(scan_fresh(".TP\n"), "<DL COMPACT>\n<DT>\n");
    EXPECT_EQ(parvane::still_dd, 1);
    EXPECT_EQ(scan("-x\ntext\n"), "-x\n<DD>text\n");
    EXPECT_EQ(parvane::still_dd, 0);
}

// Depth is counted beyond the levels whose lists are tracked. At level 31 .IP writes only its
// <DT>, so the heading closes 31 lists; a 32nd </DL> would close something never opened.
TEST(Paragraphs, ThirtyOneLevelsAndTheUntrackedOnes)
{
    std::string open = repeat("<DL COMPACT><DT><DD>\n", 31);
    // At level 31 the list state is not tracked: .IP opens no list of its own.
    std::string html = body(repeat(".RS\n", 31) + ".IP a\n.SH X\n");
    EXPECT_EQ(html, open + "<DT>a<DD>\n" + repeat("</DL>\n", 31) + heading("lbAB", 0, "X") + end_of_body);

    html = body(repeat(".RS\n", 31) + "x\n");
    EXPECT_EQ(html, open + "x\n<P>\n" + repeat("</DL>\n", 31) + "\n");

    // The levels are raised and lowered through all of them.
    html = body(repeat(".RS\n", 40) + repeat(".RE\n", 40) + ".IP a\n");
    // The pattern matches only the lists of .RS, because .IP breaks the line after <DL COMPACT>.
    // Hence 40 openings but 41 closings: one for each .RE and one for the list of .IP a at level
    // 0.
    EXPECT_EQ(occurrences(html, "<DL COMPACT><DT><DD>"), 40);
    EXPECT_EQ(occurrences(html, "</DL>\n"), 41);
    EXPECT_EQ(parvane::itemdepth, 0);
}

// The steps are called directly and itemdepth is moved by hand, so the levels write no <DL> of
// their own. That is why two openings face 33 closings.
TEST(Paragraphs, ListStepsTrackLevels)
{
    parvane::reset_state();
    std::string html;
    parvane::capture = &html;
    parvane::open_definition_list();
    // The second call finds the list of level 0 already open and writes nothing, so dl_set[0]
    // stays 1.
    parvane::open_definition_list();
    EXPECT_EQ(parvane::dl_set[0], 1);
    parvane::itemdepth = 1;
    // The value 2 keeps both steps off this level: neither the opening nor the closing below
    // writes anything, and the value is still 2 at the end.
    parvane::dl_set[1] = 2;  // a bullet list of the mdoc package
    parvane::open_definition_list();
    parvane::close_definition_list();
    parvane::itemdepth = 29;
    parvane::open_definition_list();
    // Level 30 is past the tracked ones, so this opening and the closing after it leave no trace
    // in the output.
    parvane::itemdepth = 30;
    parvane::open_definition_list();
    parvane::close_definition_list();
    parvane::itemdepth = 31;
    parvane::close_all_levels();
    // capture points at a local string and must be cleared before the test ends, or later output
    // would be written to a string that is gone.
    parvane::capture = nullptr;
    // Level 29 is the last tracked one; bullet lists are not closed here.
    // 31 levels, the list at level 29 and the list at level 0.
    EXPECT_EQ(html, "<DL COMPACT>\n<DL COMPACT>\n" + repeat("</DL>\n", 33));
    EXPECT_EQ(parvane::itemdepth, 0);
    EXPECT_EQ(parvane::dl_set[0], 0);
    EXPECT_EQ(parvane::dl_set[29], 0);
    EXPECT_EQ(parvane::dl_set[1], 2);
}

TEST(Paragraphs, DTSetsTwentyStops)
{
    // The stops are eight columns apart, from 8 in the first entry to 160 in the twentieth.
    scan_fresh(".DT\n");
    EXPECT_EQ(parvane::maxtstop, 20);
    for (int i = 0; i < 20; i++)
        EXPECT_EQ(parvane::tabstops[i], 8 * (i + 1));
}

// The pair macros switch fonts from word to word and join the words without blanks, so .BR a b c
// gives bold a, roman b, bold c. A quoted "a b" counts as one word. ".profile" must come out as
// text although it begins with the control character.
TEST(FontMacros, FontsAndSizes)
{
    // Quotes are not treated alike: .I and .SM drop them, .SB keeps them, and .B keeps those it
    // finds on the next line. Only .SB does without the next line when its own is empty. The font
    // macros leave two newlines, .SB and .SM one.
    const macro_case cases[] = {
        {"bold", ".B word\n", "<B>word</B>\n\n" + end_of_body},
        {"bold from the next line", ".B\nnext line\n", "<B>next line</B>\n\n" + end_of_body},
        {"next line keeps its quotes", ".B\n\"q\"\n", "<B>&quot;q&quot;</B>\n\n" + end_of_body},
        {"italic drops quotes", ".I \"a b\" c\n", "<I>a b c</I>\n\n" + end_of_body},
        {"bold and roman", ".BR a b c\n", "<B>a</B>b<B>c</B>\n\n" + end_of_body},
        {"reference", ".BR ls (1)\n", "<B>" + page_link("1", "ls") + "</B>(1)\n\n" + end_of_body},
        {"bold and italic", ".BI a b\n", "<B>a</B><I>b</I>\n\n" + end_of_body},
        {"italic and bold", ".IB a b\n", "<I>a</I><B>b</B>\n\n" + end_of_body},
        {"italic and roman", ".IR a b\n", "<I>a</I>b\n\n" + end_of_body},
        {"roman and bold", ".RB a b\n", "a<B>b</B>\n\n" + end_of_body},
        {"roman and italic", ".RI a b\n", "a<I>b</I>\n\n" + end_of_body},
        {"pair from the next line", ".BR\na b\nc\n", "<B>a</B>b\n\nc\n" + end_of_body},
        {"quoted word", ".BR \"a b\" c\n", "<B>a b</B>c\n\n" + end_of_body},
        {"word with the control character", ".RB [ .profile ]\n", "[<B>.profile</B>]\n\n" + end_of_body},
        {"pair without words takes the empty next line", ".BR\n", "\n\n\n"},
        {"option", ".OP -f file\n", "[ <B>-f </B><I>file</I> ]\n\n" + end_of_body},
        {"option with one word", ".OP -v\n", "[ <B>-v</B> ]\n\n" + end_of_body},
        {"small bold", ".SB text\n", "<FONT SIZE=\"-1\"><B>text</B></FONT>\n" + end_of_body},
        {"small bold keeps quotes", ".SB \"a\"\n", "<FONT SIZE=\"-1\"><B>&quot;a&quot;</B></FONT>\n" + end_of_body},
        {"small bold has no next-line rule", ".SB\nx\n", "<FONT SIZE=\"-1\"><B></B></FONT>\nx\n" + end_of_body},
        {"small", ".SM \"a b\"\n", "<FONT SIZE=\"-1\">a b</FONT>\n" + end_of_body},
        {"small from the next line", ".SM\n\"x\"\n", "<FONT SIZE=\"-1\">x</FONT>\n" + end_of_body},
    };
    check(std::begin(cases), std::end(cases));
}

TEST(FontMacros, BoldInsideBoldAndItalic)
{
    // A font macro always returns to roman, whatever was in force.
    parvane::reset_state();
    // change_to_font returns the markup and also records the font, so the </I> at the start of the
    // scan's output comes from .B leaving italic.
    std::string html = parvane::change_to_font('I');
    html += scan(".B x\n");
    EXPECT_EQ(html, "<I></I><B>x</B>\n\n");
}

// The label is raised before it is written, so the first anchor is ixAAB. The arguments of .IX are
// not shown.
TEST(IndexEntries, AnchorsCountUp)
{
    EXPECT_EQ(body(".IX a\n.IX Title \"b c\" d\n"), "<A NAME=\"ixAAB\"></A>\n<A NAME=\"ixAAC\"></A>\n" + end_of_body);

    parvane::reset_state();
    // The label is set after the reset, which would overwrite it. The values step through the
    // carry: ixAAZ gives ixABA, ixAZZ gives ixBAA, and ixZZZ carries into the second letter as
    // iyAAA. At "~" that letter stops, and the last three start again at AAA.
    std::strcpy(parvane::idxlabel, "ixAAZ");
    EXPECT_EQ(scan(".IX a\n"), "<A NAME=\"ixABA\"></A>\n");
    std::strcpy(parvane::idxlabel, "ixAZZ");
    EXPECT_EQ(scan(".IX\n"), "<A NAME=\"ixBAA\"></A>\n");
    std::strcpy(parvane::idxlabel, "ixZZZ");
    EXPECT_EQ(scan(".IX\n"), "<A NAME=\"iyAAA\"></A>\n");
    std::strcpy(parvane::idxlabel, "i~ZZZ");
    EXPECT_EQ(scan(".IX\n"), "<A NAME=\"i~AAA\"></A>\n");  // the counter never leaves the letters' range
}

// A known title is ready-made HTML and goes out as it stands, tags included. An unknown
// abbreviation and the rest of the line come from the page, so they are escaped, and escapes such
// as \fB are left unread.
TEST(BookTitles, TXShowsTheTitleAndTheRest)
{
    const macro_case cases[] = {
        {"title and period", ".TX PROM .\n", "<I>PROM User's Manual</I>.\n" + end_of_body},
        {"unknown abbreviation", ".TX FOO\n", "<I>FOO</I>\n" + end_of_body},
        {"title with markup", ".TX TROFF ,\n", "<I>Using <B>nroff</B> and <B>troff</B></I>,\n" + end_of_body},
        {"trailing blank", ".TX PROM \n", "<I>PROM User's Manual</I>\n" + end_of_body},
        {"rest is not scanned, only written as text", ".TX KR \\fB<\n",
         "<I>The C Programming Language</I>\\fB&lt;\n" + end_of_body},
        {"unknown abbreviation written as text", ".TX <b>\n", "<I>&lt;b&gt;</I>\n" + end_of_body},
        {"no abbreviation", ".TX\n", "<I></I>\n" + end_of_body},
    };
    check(std::begin(cases), std::end(cases));
    parvane::reset_state();
    scan(".TX SARCH\n");
    // The title's HTML has 48 characters, though only 25 of them show, and the tail adds one.
    EXPECT_EQ(parvane::curpos, 49);  // the title's length, markup included, and the tail
}

// An abbreviation that is not found comes back as it was given, and null gives an empty string, so
// the caller always has text to write. Case and full length count: prom, PRO and PROMS do not find
// PROM. The titles already hold entities such as &amp; and must not be escaped again.
TEST(BookTitles, LookupComparesWholeWords)
{
    EXPECT_STREQ(parvane::lookup_abbrev(nullptr), "");
    EXPECT_STREQ(parvane::lookup_abbrev("GSBG"), "Getting Started ");
    EXPECT_STREQ(parvane::lookup_abbrev("GDBG"), "Games, Demos &amp; Other Pursuits");
    EXPECT_STREQ(parvane::lookup_abbrev("4ASSY"), "Sun-4 Assembly Language Reference");
    EXPECT_STREQ(parvane::lookup_abbrev("KR"), "The C Programming Language");
    EXPECT_STREQ(parvane::lookup_abbrev("SARCH"), "<FONT SIZE=\"-1\">SPARC</FONT> Architecture Manual");
    EXPECT_STREQ(parvane::lookup_abbrev("PRO"), "PRO");
    EXPECT_STREQ(parvane::lookup_abbrev("PROMS"), "PROMS");
    EXPECT_STREQ(parvane::lookup_abbrev("prom"), "prom");
    EXPECT_STREQ(parvane::lookup_abbrev(""), "");
}

TEST(BadInput, MacrosAtTheEndOfTheText)
{
    // Every macro as the very last characters of a text, with and without
    // its newline, ends inside the text.
    const char *names[] = {"SH", "SS", "TP", "IP", "HP", "PP", "LP", "RS", "RE", "DT", "PD", "B",  "I",
                           "BR", "BI", "IB", "IR", "RB", "RI", "OP", "SB", "SM", "IX", "TX", "Rs", "Re"};
    for (const char *name : names) {
        // The tails end the text at the name, behind its newline, at a blank, inside an unclosed
        // quote and behind two words without a newline. With 26 names that makes 130 texts.
        for (const char *tail : {"", "\n", " ", " \"", " a b"}) {
            std::string text = std::string(".") + name + tail;
            // The result is dropped because the scan only has to come to an end here. The
            // conversion below runs the same text as a whole page, where reaching </HTML> shows
            // that the closing steps ran too.
            scan_fresh(text);
            auto r = parvane::convert({}, ".TH A 1\n" + text);
            EXPECT_NE(r.out.find("</HTML>"), std::string::npos) << text;
        }
    }
}
