// The mdoc macros: text macros with their markup, flags, arguments,
// names, cross-references, displays, lists and the title and headings.
#include <gtest/gtest.h>

#include <string>

#include "driver.h"
#include "parvane_test.h"
#include "state.h"

using namespace parvane_test;

namespace {

// What the title .Dt TEST 1 leaves at the start of the body.
const std::string mdoc_start = "<BR>BSD mandoc<BR>\n";
// The page's framing newline ends a page in fill mode with an empty line.
const std::string page_end = "<P>\n\n";

// The body of an mdoc page made of .Dt TEST 1 and `lines`, without the
// mark that .Dt leaves at its start.
std::string mdoc(const std::string &lines)
{
    // Each case gets its own conversion behind the same title line, so the input under test starts
    // on the second line of a page that .Dt has already marked as mdoc.
    std::string body = body_of(parvane::convert({}, ".Dt TEST 1\n" + lines).out);
    // A body shorter than the mark also compares as different, because compare clamps the length,
    // so the substr below is reached only when the whole prefix is present and cannot throw for a
    // position past the end. The returned label makes the caller's comparison fail with text that
    // tells the cause.
    if (body.compare(0, mdoc_start.size(), mdoc_start) != 0)
        return "(no mdoc title block) " + body;
    // Only the 19 characters of the mark are cut. Newlines that the tested macro writes at its
    // very start, such as the one before <BLOCKQUOTE> for .Dl, stay in the result and have to be
    // in the expected text.
    return body.substr(mdoc_start.size());
}

}  // namespace

// One row of the table below. The fields are plain pointers, which stay valid while the tests run
// because the rows are built from string literals.
struct macro_case {
    // Used only as the message of a failed comparison. The test's own name is made from the row's
    // index, so spaces are allowed here, and a row inserted in the middle renumbers those after
    // it.
    const char *name;
    // Input placed straight after the title line. It carries its own line ends, since a macro such
    // as .Em without arguments takes the following input line as its text.
    const char *lines;
    const char *body;  // before the page's end
};

// The fixture has no state of its own and only gives access to the row. The plain tests further
// down share its name but not the fixture: the rows are registered under the prefix Cases/, and
// GetParam works for them alone.
class MdocMacros : public testing::TestWithParam<macro_case> {};

// The comparison covers the whole body, so a stray or lost newline fails as surely as wrong
// markup. The rows also rely on conversions being independent: .Nm without a name has to write an
// empty <B></B> even after another row in the same process has set a name.
TEST_P(MdocMacros, WriteTheirMarkup)
{
    const macro_case &c = GetParam();
    // The row leaves the page's end out and it is added here, so .Em x is compared with
    // "<I>x</I>\n\n<P>\n\n", and .Sm off, whose expected body is empty, with the page's end alone.
    EXPECT_EQ(mdoc(c.lines), c.body + page_end) << c.name;
}

// A row fixes the line ends as well as the markup: text macros leave an empty line behind them,
// while the reference macros %A, %T and %B end with a single newline. In ".Fl Fl long Fl Ar x" a
// flag directly before another macro writes a bare dash and no space, so the first two join to
// --long and the last two to -x, with one space between the pairs. Some rows pair a closing macro
// with no opening one, such as .Ed, .El and .Xc, to fix what is written then.
INSTANTIATE_TEST_SUITE_P(
    Cases, MdocMacros,
    testing::Values(
        // text macros
        macro_case{"Nd", ".Nd do things\n", " - do things\n\n"},
        macro_case{"Dq", ".Dq word\n", "``word''\n\n"},
        macro_case{"Dq before a period", ".Dq word .\n", "``word''.\n\n"},
        macro_case{"Sq", ".Sq x\n", "`x'\n\n"},
        macro_case{"Pq", ".Pq x\n", "(x)\n\n"},
        macro_case{"Op", ".Op x\n", "[x]\n\n"},
        macro_case{"Op with flag and argument", ".Op Fl a Ar file\n", "[<B>-a</B> <I>file</I>]\n\n"},
        macro_case{"Oo and Oc", ".Oo\nx\n.Oc\n", "[x]\n\n"},
        macro_case{"Bx", ".Bx 4.4\n", "4.4BSD\n\n"},
        macro_case{"Em", ".Em x\n", "<I>x</I>\n\n"},
        macro_case{"Va", ".Va x\n", "<I>x</I>\n\n"},
        macro_case{"Ad", ".Ad x\n", "<I>x</I>\n\n"},
        macro_case{"Sy", ".Sy x\n", "<B>x</B>\n\n"},
        macro_case{"Cm", ".Cm x\n", "<B>x</B>\n\n"},
        macro_case{"Ev", ".Ev HOME\n", "HOME\n\n"},
        macro_case{"nN", ".nN x\n", "<B>x</B>\n\n"},
        macro_case{"Pa", ".Pa file\n", "<I>file</I>\n\n"},
        macro_case{"Os", ".Os System\n", "\n\n"},
        // the fonts a terminal shows: constants, literals and names of
        // things in the text's font, names that stand for something in
        // italics, names to type or look for in bold
        macro_case{"Dv", ".Dv O_RDONLY\n", "O_RDONLY\n\n"},
        macro_case{"Li", ".Li literal\n", "literal\n\n"},
        macro_case{"Tn", ".Tn ASCII\n", "ASCII\n\n"},
        macro_case{"Fr", ".Fr 0\n", "<I>0</I>\n\n"},
        macro_case{"Mt", ".Mt joe@example.org\n",
                   "<I><A HREF=\"mailto:joe@example.org\">joe@example.org</A></I>\n\n"},
        macro_case{"Me", ".Me x\n", "<B>x</B>\n\n"},
        macro_case{"Pa alone", ".Pa\n", "<I>~</I>\n\n"},
        macro_case{"quotes dropped", ".Sy \"two words\"\n", "<B>two words</B>\n\n"},
        macro_case{"next line", ".Em\nnext line\n", "<I>next line</I>\n\n"},
        macro_case{"reference author", ".%A \"A. Author\"\n", "&quot;A. Author&quot;\n"},
        macro_case{"reference title", ".%T Title\n", "<I>Title</I>\n"},
        macro_case{"reference next line", ".%B\nBook\n", "<I>Book</I>\n"},
        // macros of their own kind
        macro_case{"Ar", ".Ar name\n", "<I>name</I>\n\n"},
        macro_case{"Ar alone", ".Ar\n", "<I>file ...</I>\n\n"},
        macro_case{"Fl", ".Fl x\n", "<B>-x</B>\n\n"},
        macro_case{"Fl alone", ".Fl\n", "<B>-</B>\n\n"},
        macro_case{"Fl before a macro", ".Fl Fl long Fl Ar x\n", "<B>-</B><B>-long</B> <B>-</B><I>x</I>\n\n"},
        macro_case{"Ql", ".Ql foo bar\n", "`foo' bar\n\n"},
        macro_case{"Ql with a macro", ".Ql Fl x\n", "`<B>-x</B>'\n\n"},
        macro_case{"Dl", ".Dl ls -l\n", "\n<BLOCKQUOTE><TT>ls -l</TT></BLOCKQUOTE>\n"},
        macro_case{"Nm outside a synopsis", ".Nm foo\n", "<B>foo</B>\n\n"},
        macro_case{"Nm without a name first", ".Nm\n", "<B></B>\n\n"},
        macro_case{"Xr", ".Xr ls 1 ,\n",
                   "<A HREF=\"http://localhost/cgi-bin/man/parvane?1+ls\">ls</A>(1),\n\n"},
        macro_case{"Xr without section", ".Xr ls\n", "ls\n\n"},
        macro_case{"Xr on the next line", ".Xr\ncat 1\n",
                   "<A HREF=\"http://localhost/cgi-bin/man/parvane?1+cat\">cat</A>(1)\n\n"},
        // fixed texts
        macro_case{"Ux", ".Ux ignored\n", "UNIX\n\n"},
        macro_case{"At", ".At 4.3\n", "AT&amp;T System\n4.3\n\n"},
        macro_case{"Bt", ".Bt\n", " is currently in beta test.\n\n"},
        // paragraphs and displays
        macro_case{"Pp", "a\n.Pp\nb\n", "a\n<P>\n\nb\n"},
        macro_case{"Be", ".Be\n", "<P>\n"},
        macro_case{"Sm", ".Sm off\n", ""},
        macro_case{"Bd literal", ".Bd -literal -offset indent\na  b\n.Ed\n",
                   "\n<BLOCKQUOTE>\n<PRE>\na  b\n</PRE>\n</BLOCKQUOTE>\n\n"},
        macro_case{"Bd unfilled", ".Bd -unfilled\nx\n.Ed\n", "\n<PRE>\nx\n</PRE>\n\n"},
        macro_case{"Bd filled", ".Bd -filled\nx\n.Ed\n", "\n\nx\n\n"},
        macro_case{"Ed without Bd", ".Ed\n", "\n"},
        macro_case{"Ed twice", ".Bd -offset indent\nx\n.Ed\n.Ed\n", "\n<BLOCKQUOTE>\n\nx\n</BLOCKQUOTE>\n\n\n"},
        // lists
        macro_case{"bullet list", ".Bl -bullet\n.It first\n.It second\n.El\n",
                   "<UL><P>\n\n<LI>first\n\n<LI>second\n\n</UL><P>\n\n"},
        macro_case{"enumerated list", ".Bl -enum\n.It one\n.El\n", "<OL><P>\n\n<LI>one\n\n</OL><P>\n\n"},
        macro_case{"tag list", ".Bl -tag -width Ds\n.It Fl v\nverbose\n.El\n",
                   "<DL COMPACT>\n<P>\n\n<DT><B>-v</B>\n<DD>\nverbose\n</DL>\n<P>\n\n"},
        macro_case{"tag on the next line", ".Bl -tag\n.It\nterm\ntext\n.El\n",
                   "<DL COMPACT>\n<P>\n\n<DT>term\n<DD>\ntext\n</DL>\n<P>\n\n"},
        macro_case{"term over several lines", ".Bl -tag\n.It Xo\n.Fl a\n.Ar b\n.Xc\ntext\n.El\n",
                   "<DL COMPACT>\n<P>\n\n<DT>\n\n<B>-a</B>\n\n<I>b</I>\n\n<DD>\n\n<DD>text\n"
                   "</DL>\n<P>\n\n"},
        macro_case{"a plain tag is in the text's font", ".Bl -tag\n.It word\ntext\n.El\n",
                   "<DL COMPACT>\n<P>\n\n<DT>word\n<DD>\ntext\n</DL>\n<P>\n\n"},
        macro_case{"a constant as a tag", ".Bl -ohang\n.It Dv X\ntext\n.El\n",
                   "<DL COMPACT>\n<P>\n\n<DT>X\n<DD>\ntext\n</DL>\n<P>\n\n"},
        macro_case{"diagnostics are bold", ".Bl -diag\n.It word\ntext\n.El\n",
                   "<DL COMPACT>\n<P>\n\n<DT><B>word</B>\n<DD>\ntext\n</DL>\n<P>\n\n"},
        macro_case{"files named as tags", ".Sh FILES\n.Bl -tag\n.It Pa /etc/x\ntext\n.El\n.Pa /etc/y\n",
                   "<A NAME=\"lbAB\">&nbsp;</A>\n<H2>FILES</H2>\n\n<DL COMPACT>\n<P>\n\n<DT>/etc/x\n<DD>\ntext\n"
                   "</DL>\n<P>\n\n<I>/etc/y</I>\n\n"},
        macro_case{"It outside a list", ".It word\n", "word\n\n"},
        macro_case{"El without Bl", ".El\n", "<P>\n\n"},
        macro_case{"Xc without Xo", ".Xc\n", "\n\n"},
        macro_case{"Xo leaves the rest as text", ".Xo rest\n", "rest\n\n"}));

// Inside <PRE> a newline already shows as a line break, so paragraph macros write bare newlines
// there and lists come without the <P> they have in fill mode.
TEST(MdocMacros, NoFillModeWritesNewlinesForParagraphs)
{
    // After "\n<PRE>\n" the .Pp and the .Be add one newline each, then the list writes "<UL>\n"
    // and "</UL>\n". In fill mode the same list would start with "<UL><P>\n\n". The .Ed restores
    // fill mode, which is why the usual page end with its <P> follows.
    EXPECT_EQ(mdoc(".Bd -literal\n.Pp\n.Be\n.Bl -bullet\n.El\n.Ed\n"),
              "\n<PRE>\n\n\n<UL>\n</UL>\n</PRE>\n\n" + page_end);
}

// The name is set by the .Nm that has an argument and outlives the section it was set in.
TEST(MdocMacros, SynopsisRemembersTheFirstName)
{
    std::string body = mdoc(".Sh SYNOPSIS\n.Nm foo\n.Op Fl x\n.Nm\n.Sh DESCRIPTION\n.Nm\nis a tool.\n");
    // Inside the synopsis a repeated .Nm starts a new line with <BR>, so that each form of the
    // command stands by itself. The first one in the section has no break before it.
    std::string synopsis = "<H2>SYNOPSIS</H2>\n\n<B>foo</B>\n\n[<B>-x</B>]\n\n<BR><B>foo</B>\n\n";
    // The same bare .Nm outside the synopsis runs on with the sentence, so no <BR> may appear
    // here.
    std::string description = "<H2>DESCRIPTION</H2>\n\n<B>foo</B>\n\nis a tool.\n";
    EXPECT_NE(body.find(synopsis), std::string::npos) << body;
    EXPECT_NE(body.find(description), std::string::npos) << body;
}

// The flag is global and keeps its value after convert returns, which lets the test read it
// between conversions. The .TH title alone does not make these pages mdoc; the spelling of the
// heading decides, .Sh and .Ss against .SH.
TEST(MdocMacros, TitleAndHeadingsSwitchToMdoc)
{
    parvane::convert({}, ".TH X 1\n.Sh NAME\n");
    EXPECT_EQ(parvane::mandoc_command, 1);
    parvane::convert({}, ".TH X 1\n.Ss Sub\n");
    EXPECT_EQ(parvane::mandoc_command, 1);
    // This has to come after a conversion that left the flag at 1: the 0 below then also shows
    // that a new page does not inherit the mode of the one before.
    parvane::convert({}, ".TH X 1\n.SH NAME\n");
    EXPECT_EQ(parvane::mandoc_command, 0);
    auto r = parvane::convert({}, ".Dt X 1\n");
    // The mark follows directly on the rule that closes the page's head, which is the position the
    // mdoc helper relies on when it cuts the prefix.
    EXPECT_NE(r.out.find("<HR>\n<BR>BSD mandoc<BR>"), std::string::npos);
    // A title with one word leaves the page invalid, as the title request does.
    EXPECT_NE(parvane::convert({}, ".Dt X\n").out.find("Invalid Manpage"), std::string::npos);
}

// The words of a heading go through the same macro scan as those of a text line. Without it the
// heading would read "Fl x" in place of a bold -x.
TEST(MdocMacros, HeadingsAreScannedForMacros)
{
    std::string body = mdoc(".Sh NAME\n.Ss Fl x\n");
    EXPECT_NE(body.find("<H3><B>-x</B>"), std::string::npos) << body;
}

// Opening and closing tags have to match in number even when the input nests deeper than the
// converter keeps track of, and also when it closes more lists than it opened.
TEST(MdocMacros, ListsNestedBeyondTheTrackedLevelsStayBalanced)
{
    std::string lines;
    for (int i = 0; i < 35; i++)
        lines += ".Bl -bullet\n";
    // This item sits at level 35, below the deepest list that gets a tag, and its text must still
    // reach the page.
    lines += ".It deep\n";
    for (int i = 0; i < 40; i++)  // more closings than openings
        lines += ".El\n";
    // The 40 closings exceed the 35 openings by five. A list opened afterwards has to work as on a
    // fresh page, so the surplus must not leave the nesting level below its start.
    lines += ".Bl -enum\n.It after\n.El\n";
    std::string body = mdoc(lines);
    // Of the 35 openings only 29 write a tag and the six deeper ones write none. The number
    // follows the converter's limit on levels, so it changes when that limit does.
    EXPECT_EQ(occurrences(body, "<UL>"), 29);
    EXPECT_EQ(occurrences(body, "</UL>"), 29);
    EXPECT_EQ(occurrences(body, "<OL>"), 1);
    EXPECT_EQ(occurrences(body, "</OL>"), 1);
    EXPECT_NE(body.find("deep"), std::string::npos);
    EXPECT_NE(body.find("<LI>after"), std::string::npos);
}

TEST(MdocMacros, XrKeepsLongArgumentsWhole)
{
    // A name of any length is one word: the reference keeps all of it.
    std::string name(500, 'a');
    // The 500 characters are meant to exceed what a short fixed buffer would hold; the name must
    // come out uncut both in the link's target and in its text.
    std::string body = mdoc(".Xr " + name + " 1\n");
    EXPECT_NE(body.find("?1+" + name + "\">" + name + "</A>(1)"), std::string::npos) << body;

    // A section too long for a reference is shown, not linked.
    std::string section(500, '1');
    // The whole body is compared here, so a leftover piece of a link would fail the test too.
    EXPECT_EQ(mdoc(".Xr ls " + section + "\n"), "ls(" + section + ")\n\n" + page_end);

    // A word of punctuation behind the section is a word of its own.
    std::string rest(500, ',');
    body = mdoc(".Xr ls 1 " + rest + "\n");
    // The run of commas keeps the space before it, unlike the single comma in the row ".Xr ls 1
    // ,", which is taken as closing punctuation and joined to the reference as "(1),".
    EXPECT_NE(body.find("</A>(1) " + rest + "\n"), std::string::npos) << body;
}

// Runs a complete page and compares the output byte for byte, so it covers what the single rows
// cannot: the head, the anchors, the index and the empty lines between neighbouring macros.
TEST(MdocPage, ConvertsTheMdocPage)
{
    // The name given once under NAME serves the bare .Nm in both later sections, .Ar without an
    // argument becomes "file ...", and the two spaces in the literal display must survive.
    std::string page = ".Dd March 1, 2024\n"
                       ".Dt FROB 1\n"
                       ".Os Example\n"
                       ".Sh NAME\n"
                       ".Nm frob\n"
                       ".Nd frobnicate files\n"
                       ".Sh SYNOPSIS\n"
                       ".Nm\n"
                       ".Op Fl v\n"
                       ".Ar\n"
                       ".Sh DESCRIPTION\n"
                       "The\n"
                       ".Nm\n"
                       "utility reads\n"
                       ".Pa input .\n"
                       ".Bl -tag -width Ds\n"
                       ".It Fl v\n"
                       "Be verbose.\n"
                       ".El\n"
                       ".Bd -literal -offset indent\n"
                       "frob -v a  b\n"
                       ".Ed\n"
                       ".Sh SEE ALSO\n"
                       ".Xr cat 1 ,\n"
                       ".Xr ls 1\n";
    // Unlike the other tests, this one goes through a helper that also reports an exit status and
    // an error text, so a warning on a correct page would be noticed.
    auto r = run_parvane(page);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // Anchors are lettered in the order of the headings, from lbAB for NAME to lbAE for SEE ALSO,
    // and the index passed to trailer has to list the same four. A heading added to the page
    // shifts the letters after it in both places.
    EXPECT_EQ(r.out,
              header +
                  "<HTML><HEAD><TITLE>Manpage of FROB</TITLE>\n</HEAD><BODY>\n<H1>FROB</H1>\n"
                  "Section: User Commands  (1)<BR>Updated: March 1, 2024<BR><A HREF=\"#index\">Index</A>\n"
                  "<A HREF=\"http://localhost/cgi-bin/man/parvane\">Return to Main Contents</A><HR>\n"
                  "<BR>BSD mandoc<BR>\n"
                  "\n"
                  "\n"
                  "<A NAME=\"lbAB\">&nbsp;</A>\n<H2>NAME</H2>\n"
                  "\n"
                  "<B>frob</B>\n"
                  "\n"
                  " - frobnicate files\n"
                  "\n"
                  "<A NAME=\"lbAC\">&nbsp;</A>\n<H2>SYNOPSIS</H2>\n"
                  "\n"
                  "<B>frob</B>\n"
                  "\n"
                  "[<B>-v</B>]\n"
                  "\n"
                  "<I>file ...</I>\n"
                  "\n"
                  "<A NAME=\"lbAD\">&nbsp;</A>\n<H2>DESCRIPTION</H2>\n"
                  "\n"
                  "The\n"
                  "<B>frob</B>\n"
                  "\n"
                  "utility reads\n"
                  "<I>input</I>.\n"
                  "\n"
                  "<DL COMPACT>\n<P>\n"
                  "\n"
                  "<DT><B>-v</B>\n"
                  "<DD>\n"
                  "Be verbose.\n"
                  "</DL>\n<P>\n"
                  "\n"
                  "\n"
                  "<BLOCKQUOTE>\n"
                  "<PRE>\n"
                  "frob -v a  b\n"
                  "</PRE>\n"
                  "</BLOCKQUOTE>\n"
                  "\n"
                  "<A NAME=\"lbAE\">&nbsp;</A>\n<H2>SEE ALSO</H2>\n"
                  "\n"
                  "<A HREF=\"http://localhost/cgi-bin/man/parvane?1+cat\">cat</A>(1),\n"
                  "\n"
                  "<A HREF=\"http://localhost/cgi-bin/man/parvane?1+ls\">ls</A>(1)\n"
                  "\n"
                  "<P>\n"
                  "\n" +
                  trailer("<DT><A HREF=\"#lbAB\">NAME</A><DD>\n"
                          "<DT><A HREF=\"#lbAC\">SYNOPSIS</A><DD>\n"
                          "<DT><A HREF=\"#lbAD\">DESCRIPTION</A><DD>\n"
                          "<DT><A HREF=\"#lbAE\">SEE ALSO</A><DD>\n"));
}
