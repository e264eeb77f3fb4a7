// The mdoc macros of C interfaces: functions with their arguments, types,
// headers and declarations in the SYNOPSIS section and in the text, the
// library, and the standard sentences on return values and exit status.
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
    std::string out = parvane::convert({}, ".Dt TEST 3\n" + lines).out;
    EXPECT_EQ(markup_check::first_fault(out), "") << lines;
    std::string body = body_of(out);
    if (body.compare(0, mdoc_start.size(), mdoc_start) != 0)
        return "(no mdoc title block) " + body;
    return body.substr(mdoc_start.size());
}

const std::string stdio_link = "<A HREF=\"file:/usr/include/stdio.h\">stdio.h</A>";

}  // namespace

// In the synopsis every header, type and function stands on a line of its
// own, and a function ends as a declaration does.
TEST(MdocFunctions, SynopsisDeclaresFunctions)
{
    std::string body = mdoc_body(".Sh SYNOPSIS\n"
                                 ".In stdio.h\n"
                                 ".Ft int\n"
                                 ".Fn printf \"const char *fmt\" ...\n"
                                 ".Ft int\n"
                                 ".Fo res_query\n"
                                 ".Fa \"int op\"\n"
                                 ".Fa \"char *d\"\n"
                                 ".Fc\n"
                                 ".Fd #define X 1\n"
                                 ".Vt extern int x ;\n");
    const std::string expected = "<B>#include &lt;" + stdio_link + "&gt;</B><BR>\n\n\n"
                                 "<I>int</I><BR>\n\n\n"
                                 "<B>printf</B>(<I>const char *fmt</I>, <I>...</I>);<BR>\n\n\n"
                                 "<I>int</I><BR>\n\n\n"
                                 "<B>res_query</B>(<I>int op</I>, <I>char *d</I>);<BR>\n\n\n"
                                 "<B>#define X 1</B><BR>\n\n\n"
                                 "<I>extern int x</I>;<BR>\n\n\n";
    EXPECT_NE(body.find("<H2>SYNOPSIS</H2>\n\n" + expected), std::string::npos) << body;
}

// In the text a function is written where it stands: a delimiter ends its
// arguments, and a header is named in angle brackets.
TEST(MdocFunctions, TextNamesFunctions)
{
    std::string body = mdoc_body(".Fn foo a b ) ,\nThe\n.Fa x\nand\n.Fo bar\n.Fa y\n.Fc\n.In stdio.h\n");
    EXPECT_EQ(body, "<B>foo</B>(<I>a</I>, <I>b</I>)),\n\nThe\n<I>x</I>\n\nand\n<B>bar</B>(<I>y</I>)\n\n<I>&lt;" +
                        stdio_link + "&gt;</I>\n\n<P>\n\n");
}

struct sentence_case {
    const char *lines;
    const char *sentence;
};

class MdocSentences : public testing::TestWithParam<sentence_case> {};

TEST_P(MdocSentences, AreWritten)
{
    const sentence_case &c = GetParam();
    std::string body = mdoc_body(std::string(".Sh NAME\n.Nm frob\n.Sh DESCRIPTION\n") + c.lines);
    EXPECT_NE(body.find(std::string("<H2>DESCRIPTION</H2>\n\n") + c.sentence + "\n\n"), std::string::npos) << body;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MdocSentences,
    testing::Values(
        sentence_case{".Rv -std a\n",
                      "The <B>a</B>() function returns the value 0 if successful; otherwise the value -1 is "
                      "returned and the global variable <I>errno</I> is set to indicate the error."},
        sentence_case{".Rv -std a b c\n",
                      "The <B>a</B>(), <B>b</B>(), and <B>c</B>() functions return the value 0 if successful; "
                      "otherwise the value -1 is returned and the global variable <I>errno</I> is set to "
                      "indicate the error."},
        sentence_case{".Rv -std\n",
                      "Upon successful completion, the value 0 is returned; otherwise the value -1 is returned "
                      "and the global variable <I>errno</I> is set to indicate the error."},
        sentence_case{".Ex -std\n", "The <B>frob</B> utility exits 0 on success, and &gt;0 if an error occurs."},
        sentence_case{".Ex -std a b\n",
                      "The <B>a</B> and <B>b</B> utilities exit 0 on success, and &gt;0 if an error occurs."},
        sentence_case{".Lb libcrypt\n", "Crypt Library (libcrypt, -lcrypt)"},
        sentence_case{".Lb libfoo\n", "library ``libfoo''"}));
