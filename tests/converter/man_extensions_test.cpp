// The man macros of today's pages beyond the classic package (.UR/.UE,
// .MT/.ME, .SY/.YS, .EX/.EE, .TQ, .MR), and real pages whose classic
// reading printed troff into the text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver.h"
#include "markup_check.h"
#include "parvane_test.h"

using namespace parvane_test;

TEST(ManExtensions, LinksShowTheirTextAndTheirAddress)
{
    check_body_rows({
        {"a link with text and a trailer", "See\n.UR https://www.gnu.org/\\:software/\nthe GNU site\n.UE .\n",
         "\nSee\n<A HREF=\"https://www.gnu.org/software/\">\nthe GNU site\n &lt;https://www.gnu.org/software/&gt;</A>.\n\n"
         "<P>\n\n"},
        {"a link without text shows its address", ".UR https://x.org\n.UE\n",
         "\n<A HREF=\"https://x.org\">\nhttps://x.org</A>\n\n<P>\n\n"},
        {"a mail address", ".MT bug@gnu.org\nthe list\n.ME ,\n",
         "\n<A HREF=\"mailto:bug@gnu.org\">\nthe list\n &lt;bug@gnu.org&gt;</A>,\n\n<P>\n\n"},
        // No link inside the link: the address in its text stays text.
        {"an address inside the link's text", ".UR http://a.org\nsee also http://b.org and\nmore\n.UE\n",
         "\n<A HREF=\"http://a.org\">\nsee also http://b.org and\nmore\n &lt;http://a.org&gt;</A>\n\n<P>\n\n"},
        {"a link left open ends at the next heading", ".UR http://open.org\nnever closed\n.SH NEXT\ntext\n",
         "\n<A HREF=\"http://open.org\">\nnever closed\n &lt;http://open.org&gt;</A><A NAME=\"lbAB\">&nbsp;</A>\n"
         "<H2>NEXT</H2>\n\ntext\n<P>\n\n"},
    });
}

TEST(ManExtensions, AddressesOfOtherSchemesAreNoLinks)
{
    std::string out = parvane::convert({}, ".TH X 1\n.UR javascript:alert(1)\nclick\n.UE\n"
                                           ".UR data://text/html,x\nhere\n.UE\n").out;
    EXPECT_EQ(markup_check::first_fault(out), "");
    EXPECT_NE(out.find("click\n &lt;javascript:"), std::string::npos) << out;
    EXPECT_EQ(out.find("HREF=\"javascript"), std::string::npos);
    EXPECT_EQ(out.find("HREF=\"data"), std::string::npos);
}

TEST(ManExtensions, SynopsesExamplesTagsAndReferences)
{
    check_body_rows({
        {"synopses", ".SY ls\n.OP \\-a\n.RI [ file ...]\n.YS\n.SY cp\n.I src dst\n.YS\n",
         "\n<B>ls</B> \n[ <B>-a</B> ]\n\n[<I>file</I>...]\n\n<BR>\n\n<B>cp</B> \n<I>src dst</I>\n\n<BR>\n\n<P>\n\n"},
        {"an example", ".EX\ncode  here\n.EE\nafter\n", "\n<PRE>\ncode  here\n</PRE>\n\nafter\n<P>\n\n"},
        {"a further tag", ".TP\n.B \\-a\n.TQ\n.B \\-\\-all\nall entries\n",
         "\n<DL COMPACT>\n<DT><B>-a</B>\n\n<DD>\n<DT><B>--all</B>\n\n<DD>\nall entries\n<P>\n</DL>\n\n"},
        {"references to pages", "See\n.MR ls 1 ,\nand\n.MR printf 3\n.MR intro\n",
         "\nSee\n<I><A HREF=\"http://localhost/cgi-bin/man/parvane?1+ls\">ls</A></I>(1),\n\nand\n"
         "<I><A HREF=\"http://localhost/cgi-bin/man/parvane?3+printf\">printf</A></I>(3)\n\n<I>intro</I>\n\n<P>\n\n"},
    });
}

TEST(RealPages, AlternatingFontsAloneBeforeARequest)
{
    // xkeyboard-config(7): ".BR" alone on its line, then a table.
    check_body_rows({
        {"a table behind a bare .BR", ".BR\n.TS\nl.\ncell\n.TE\n",
         "\n\n\n<TABLE>\n<TR VALIGN=top><TD>cell<BR></TD></TR>\n</TABLE>\n\n<P>\n\n"},
    });
}

TEST(RealPages, ATitleGivenThroughAString)
{
    // rpcgen(1): ".TH \*(x}" with the words in the string.
    std::string out = parvane::convert({}, ".ds x} rpcgen 1 \"\" \"\\&\"\n.TH \\*(x}\n.SH NAME\nx\n").out;
    EXPECT_NE(out.find("<TITLE>Manpage of rpcgen</TITLE>"), std::string::npos) << out;
    EXPECT_NE(out.find("Section: User Commands  (1)"), std::string::npos);
    EXPECT_EQ(markup_check::first_fault(out), "");
}

// A string named by a character of several bytes: the whole character is
// the name, so that no byte of it is left behind to break the text.
TEST(RealPages, AStringNamedByAMultibyteCharacter)
{
    std::string out = parvane::convert({}, ".TH X 1\n\\*\xd0\x94\xd0\xb8\xd0\xb2. \\z\xd0\x94x\n").out;
    EXPECT_NE(out.find("\xd0\xb8\xd0\xb2. x"), std::string::npos) << out;
    EXPECT_EQ(out.find("\x94\xd0\xb8"), std::string::npos);
}

TEST(RealPages, ATitleCutByACommentInsideItsQuotes)
{
    // git-update-server-info(1): the title's closing quote is escaped.
    std::string out = parvane::convert({}, ".TH \"GIT\\-UPDATE\\-SERVER\\\" \"1\" \"10/07/2025\"\n.SH NAME\nx\n").out;
    EXPECT_NE(out.find("<TITLE>Manpage of GIT-UPDATE-SERVER</TITLE>"), std::string::npos) << out;
    EXPECT_NE(out.find("<H2>NAME</H2>"), std::string::npos);
    // A title request of one word is still no title.
    EXPECT_NE(parvane::convert({}, ".TH X\n.SH NAME\n").out.find("Invalid Manpage"), std::string::npos);
}
