// The structure of mdoc pages: the title with its date, the page's name,
// sections and the links to them, cross-references, column lists,
// references, authors, displays and the macros that write nothing.
#include <gtest/gtest.h>

#include <string>

#include "driver.h"
#include "markup_check.h"
#include "parvane_test.h"

using namespace parvane_test;

namespace {

const std::string mdoc_start = "<BR>BSD mandoc<BR>\n";

std::string mdoc_body(const std::string &lines)
{
    std::string out = parvane::convert({}, ".Dt TEST 1\n" + lines).out;
    EXPECT_EQ(markup_check::first_fault(out), "") << lines;
    std::string body = body_of(out);
    if (body.compare(0, mdoc_start.size(), mdoc_start) != 0)
        return "(no mdoc title block) " + body;
    return body.substr(mdoc_start.size());
}

std::string link_to(const std::string &section, const std::string &name)
{
    return "<A HREF=\"http://localhost/cgi-bin/man/parvane?" + section + "+" + name + "\">" + name + "</A>(" +
           section + ")";
}

}  // namespace

TEST(MdocStructure, DateOfTheTitle)
{
    std::string out = parvane::convert({}, ".Dd March 1, 2024\n.Dt X 1\n.Os Example\n").out;
    EXPECT_NE(out.find("Section: User Commands  (1)<BR>Updated: March 1, 2024<BR>"), std::string::npos) << out;
    out = parvane::convert({}, ".Dd $Mdocdate: May 1 2020 $\n.Dt X 1\n").out;
    EXPECT_NE(out.find("<BR>Updated: May 1 2020<BR>"), std::string::npos) << out;
    // A title line with a volume keeps the title request's reading of it.
    out = parvane::convert({}, ".Dd May 1, 2020\n.Dt X 1 i386\n").out;
    EXPECT_NE(out.find("<BR>Updated: i386<BR>"), std::string::npos) << out;
    // The operating system is not part of the body.
    EXPECT_EQ(body_of(parvane::convert({}, ".Dd May 1, 2020\n.Dt X 1\n.Os Example\n").out).find("Example"),
              std::string::npos);
}

TEST(MdocStructure, NameWithoutArgumentRepeatsThePagesName)
{
    std::string body = mdoc_body(".Sh NAME\n.Nm ssh\n.Nd client\n.Sh DESCRIPTION\n.Nm\nconnects.\n");
    EXPECT_NE(body.find("<H2>DESCRIPTION</H2>\n\n<B>ssh</B>\n\nconnects."), std::string::npos) << body;
}

TEST(MdocStructure, CrossReferencesLinkWholeNames)
{
    std::string body = mdoc_body(".Xr ssh-keygen 1 ,\n.Xr ssh_config 5 ,\n.Xr ld.so 8 ,\n.Xr editline 3edit\n");
    EXPECT_EQ(body, link_to("1", "ssh-keygen") + ",\n\n" + link_to("5", "ssh_config") + ",\n\n" +
                        link_to("8", "ld.so") + ",\n\n" + link_to("3edit", "editline") + "\n\n<P>\n\n");
}

// A section reference links to the anchor of the heading it names, before
// or after it; a name no heading has stays text.
TEST(MdocStructure, SectionReferencesLinkToHeadings)
{
    std::string body = mdoc_body(".Sh NAME\nsee\n.Sx FILES\nand\n.Sx SEE ALSO ,\n.Sx NOWHERE\n"
                                 ".Sh FILES\n.Ss Sub\n.Sx NAME\n.Sh \"SEE ALSO\"\n");
    EXPECT_EQ(body,
              "<A NAME=\"lbAB\">&nbsp;</A>\n<H2>NAME</H2>\n\nsee\n<A HREF=\"#lbAC\"><I>FILES</I></A>\n\nand\n"
              "<A HREF=\"#lbAE\"><I>SEE ALSO</I></A>,\n\n<I>NOWHERE</I>\n\n"
              "<A NAME=\"lbAC\">&nbsp;</A>\n<H2>FILES</H2>\n\n<A NAME=\"lbAD\">&nbsp;</A>\n<H3>Sub</H3>\n\n"
              "<A HREF=\"#lbAB\"><I>NAME</I></A>\n\n<A NAME=\"lbAE\">&nbsp;</A>\n<H2>SEE ALSO</H2>\n\n<P>\n\n");
}

// A column list is a table: .Ta and tabs separate the cells; a macro name
// behind a tab is text.
TEST(MdocStructure, ColumnListsAreTables)
{
    std::string body = mdoc_body(".Bl -column \"xx\" \"yy\"\n.It Sy a Ta b\n.It c\td\n.It Sy A\tSy B\n.El\n");
    EXPECT_EQ(body, "<P>\n<TABLE>\n\n"
                    "<TR VALIGN=top><TD><B>a</B></TD><TD>b\n\n"
                    "</TD></TR>\n<TR VALIGN=top><TD>c</TD><TD>d\n\n"
                    "</TD></TR>\n<TR VALIGN=top><TD><B>A</B></TD><TD>Sy B\n\n"
                    "</TD></TR>\n</TABLE>\n<P>\n\n<P>\n\n");
}

TEST(MdocStructure, ReferencesAreOneSentence)
{
    std::string body = mdoc_body(".Sh SEE ALSO\n.Rs\n.%A \"A One\"\n.%A \"B Two\"\n.%A \"C Three\"\n"
                                 ".%T \"The Title\"\n.%J \"Journal\"\n.%D \"May 1990\"\n.Re\n"
                                 ".Rs\n.%A \"A One\"\n.%A \"B Two\"\n.%T Title\n.Re\n");
    EXPECT_NE(body.find("A One, B Two, and C Three, ``The Title'', <I>Journal</I>, May 1990.\n"),
              std::string::npos)
        << body;
    EXPECT_NE(body.find("A One and B Two, <I>Title</I>.\n"), std::string::npos) << body;
    body = mdoc_body(".Rs\n.%T Site\n.%U https://a.example/x\n.Re\n");
    EXPECT_NE(body.find("<I>Site</I>, <A HREF=\"https://a.example/x\">https://a.example/x</A>.\n"), std::string::npos)
        << body;
}

// In a page that is not mdoc, .Rs and .Re are the indentation macros.
TEST(MdocStructure, ReferenceMacrosOutsideMdocIndent)
{
    std::string body = body_of(parvane::convert({}, ".TH X 1\n.Rs\ntext\n.Re\n").out);
    EXPECT_NE(body.find("<DL COMPACT><DT><DD>"), std::string::npos) << body;
    EXPECT_NE(body.find("</DL>"), std::string::npos) << body;
}

TEST(MdocStructure, AuthorsStartLinesUnlessTold)
{
    EXPECT_NE(mdoc_body(".Sh AUTHORS\n.An A\n.An B\n").find("A\n\n<BR>\nB"), std::string::npos);
    std::string body = mdoc_body(".Sh AUTHORS\n.An -nosplit\n.An A B\nand\n.An C D .\n");
    EXPECT_NE(body.find("A B\n\nand\nC D."), std::string::npos) << body;
    EXPECT_EQ(body.find("split"), std::string::npos) << body;
}

TEST(MdocStructure, DisplaysAndSilentMacros)
{
    EXPECT_EQ(mdoc_body(".D1 Fl x\n.Bf -symbolic\nbold\n.Ef\n.Tg word\n.Bk -words\n.Op Fl a\n.Ek\n"),
              "\n<BLOCKQUOTE><B>-x</B></BLOCKQUOTE>\n<B>\nbold\n</B>\n\n\n\n\n[<B>-a</B>]\n\n\n\n<P>\n\n");
}
