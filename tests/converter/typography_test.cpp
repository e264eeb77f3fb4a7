// Typography: bold italic and the other font names, the marks of the
// modern document (quotes, dashes and named characters as a UTF-8
// terminal shows them) beside the classic document's typewriter marks,
// the title's words with their escapes interpreted, and the option groups
// of a synopsis kept on one line.
#include <gtest/gtest.h>

#include <string>

#include "driver.h"
#include "markup_check.h"
#include "parvane_test.h"

using namespace parvane_test;

namespace {

// The text of a line of the page between NAME's heading and the end of
// the body, in the classic or the modern document.
std::string classic(const std::string &page) { return parvane::convert({}, page).out; }
std::string modern(const std::string &page) { return parvane::convert({"-s", ""}, page).out; }

bool holds(const std::string &text, const std::string &piece) { return text.find(piece) != std::string::npos; }

}  // namespace

TEST(Fonts, BoldItalicAndNamedFonts)
{
    check_body_rows({
        {"bold italic by two-letter name", "\\f(BIx\\fR \\f[BI]y\\fP\n", "\n<B><I>x</I></B> <B><I>y</I></B>\n<P>\n\n"},
        {"from bold italic to bold and italic", "\\f(BIa\\fBb\\fIc\\fRd\n",
         "\n<B><I>a</I></B><B>b</B><I>c</I>d\n<P>\n\n"},
        {"the request takes the whole name", ".ft BI\nx\n.ft R\n", "\n<B><I>\nx\n</I></B>\n<P>\n\n"},
        {"other names by their letters", "\\f[TB]b\\f[HI]i\\f(CWw\\f[CBI]bi\\fR\n",
         "\n<B>b</B><I>i</I><TT>w</TT><B><I>bi</I></B>\n<P>\n\n"},
        {"a size change keeps bold italic open", "\\f(BIa\\s-1b\\s0c\\fR\n",
         "\n<B><I>a</I></B><FONT SIZE=\"-1\"><B><I>b</I></B></FONT><B><I>c</I></B>\n<P>\n\n"},
        {"the font register gives bold italic back", ".ft BI\n.nr F \\n(.f\n.ft R\n\\f\\nFx\\fR\n",
         "\n<B><I>\n\n</I></B>\n<B><I>x</I></B>\n<P>\n\n"},
    });
}

TEST(Tables, EscapedSeparatorAndCellFonts)
{
    check_body_rows({
        {"an escaped separator is the character", ".TS\ntab(:);\nl l.\na\\:b:c\n.TE\n",
         "\n<TABLE>\n<TR VALIGN=top><TD>a:b</TD><TD>c<BR></TD></TR>\n</TABLE>\n\n<P>\n\n"},
        {"a separator whose escape means something keeps that meaning", ".TS\ntab(&);\nl l.\na\\&b&c\n.TE\n",
         "\n<TABLE>\n<TR VALIGN=top><TD>ab</TD><TD>c<BR></TD></TR>\n</TABLE>\n\n<P>\n\n"},
        {"italic inside a bold cell is italic", ".TS\nlb l.\n\\fIx\\fR y\tz\n.TE\n",
         "\n<TABLE>\n<TR VALIGN=top><TD><I>x</I> y<B></B></TD><TD>z<BR></TD></TR>\n</TABLE>\n\n<P>\n\n"},
        {"a bold italic cell", ".TS\nlfBI l.\nx\ty\n.TE\n",
         "\n<TABLE>\n<TR VALIGN=top><TD><B><I>x</I></B></TD><TD>y<BR></TD></TR>\n</TABLE>\n\n<P>\n\n"},
    });
}

TEST(Title, EscapesOfTheTitleWordsAreInterpreted)
{
    std::string out = classic(".TH APT\\-GET 8 2024 \"APT 2.0\" \"APT \\fBmanual\\fP & <x>\"\n.SH NAME\nx\n");
    EXPECT_TRUE(holds(out, "<TITLE>Manpage of APT-GET</TITLE>")) << out;
    EXPECT_TRUE(holds(out, "<H1>APT-GET</H1>\nSection: APT manual &amp; &lt;x&gt; (8)")) << out;
    EXPECT_EQ(markup_check::first_fault(out), "");
    // A font the title leaves open is no font of the text.
    out = classic(".TH \\fBLS 1\n.SH NAME\nls\n");
    EXPECT_TRUE(holds(out, "<TITLE>Manpage of LS</TITLE>")) << out;
    EXPECT_TRUE(holds(out, "<H2>NAME</H2>\n\nls\n")) << out;
    EXPECT_EQ(markup_check::first_fault(out), "");
}

// The marks the converter writes itself and the predefined characters:
// the classic document keeps the typewriter's, the modern one has the
// characters a UTF-8 terminal shows.
struct mark_case {
    const char *what;
    const char *lines;
    const char *classic;
    const char *modern;
};

TEST(Marks, ClassicAndModern)
{
    const mark_case cases[] = {
        {"double quotes", ".Dq word", "``word''", "&#8220;word&#8221;"},
        {"single quotes", ".Sq word", "`word'", "&#8216;word&#8217;"},
        {"quoted literal", ".Ql word", "`word'", "&#8216;word&#8217;"},
        {"quotes over lines", ".Do\nword\n.Dc", "``word\n''", "&#8220;word\n&#8221;"},
        {"angle brackets", ".Aq word", "&lt;word&gt;", "&#10216;word&#10217;"},
        {"the description's dash", ".Nd does things", " - does things", " &#8212; does things"},
        {"a standard", ".St -p1003.1", "IEEE Std 1003.1 (``POSIX.1'')", "IEEE Std 1003.1 (&#8220;POSIX.1&#8221;)"},
        {"the package's strings", "\\*(Lqa\\*(Rq \\*(Le \\*(>= \\*(Ne \\*(Pi \\*(If",
         "``a'' &lt;= &gt;= != pi infinity", "&#8220;a&#8221; &#8804; &#8805; &#8800; &#960; &#8734;"},
        {"the predefined characters", "\\(em \\[em] \\(bu \\(mu \\(<= \\(>= \\(*a \\(co \\(if",
         "--- --- * &#215; &lt; &gt; alpha &#169; Infinity",
         "&#8212; &#8212; &#8226; &#215; &#8804; &#8805; &#945; &#169; &#8734;"},
        {"the predefined quote strings", "\\*(lqa\\*(rq", "``a''", "&#8220;a&#8221;"},
        {"quotes of the page stay as written", "``a'' `b'", "``a'' `b'", "``a'' `b'"},
    };
    for (const mark_case &c : cases) {
        std::string page = ".Dd May 1, 2024\n.Dt TEST 1\n.Sh NAME\n" + std::string(c.lines) + "\n";
        std::string old_style = classic(page);
        std::string new_style = modern(page);
        EXPECT_TRUE(holds(old_style, c.classic)) << c.what << "\n" << old_style;
        EXPECT_TRUE(holds(new_style, c.modern)) << c.what << "\n" << new_style;
        EXPECT_EQ(markup_check::first_fault(new_style), "") << c.what;
    }
}

TEST(Marks, AReferenceQuotesTheTitleOfAnArticle)
{
    std::string page = ".Dd May 1, 2024\n.Dt TEST 1\n.Sh NAME\n"
                       ".Rs\n.%A Ann\n.%T Article\n.%J Journal\n.Re\n"
                       ".Rs\n.%T Book\n.%I Press\n.%R Report\n.Re\n";
    EXPECT_TRUE(holds(classic(page), "Ann, ``Article'', <I>Journal</I>."));
    EXPECT_TRUE(holds(modern(page), "Ann, &#8220;Article&#8221;, <I>Journal</I>."));
    EXPECT_TRUE(holds(classic(page), "<I>Book</I>, <I>Press</I>, Report."));
}

// A line may break between the option groups of a synopsis, never inside
// one: the spaces inside a group, also over the lines of .Oo ... .Oc,
// are spaces that do not break.
TEST(Synopsis, OptionGroupsStayTogether)
{
    std::string page = ".Dd May 1, 2024\n.Dt SSH 1\n.Sh SYNOPSIS\n.Nm ssh\n"
                       ".Op Fl c Ar cipher_spec\n.Op Fl D Oo Ar bind_address : Oc Ar port\n"
                       ".Oo\n.Fl o\n.Ar option\n.Oc\n"
                       ".Sh DESCRIPTION\n.Op Fl c Ar cipher\n";
    for (const std::string &out : {classic(page), modern(page)}) {
        EXPECT_TRUE(holds(out, "[<B>-c</B>&nbsp;<I>cipher_spec</I>]")) << out;
        EXPECT_TRUE(holds(out, "[<B>-D</B>&nbsp;[<I>bind_address</I>:]&nbsp;<I>port</I>]")) << out;
        EXPECT_TRUE(holds(out, "[<B>-o</B>&nbsp;<I>option</I>]")) << out;
        // between the groups the line may break
        EXPECT_TRUE(holds(out, "<I>cipher_spec</I>]\n")) << out;
        // outside the synopsis nothing changes
        EXPECT_TRUE(holds(out, "[<B>-c</B> <I>cipher</I>]")) << out;
    }
}
