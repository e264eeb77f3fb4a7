// The text of mdoc macro lines: arguments, callable macros, delimiters and
// the spaces between words (.Ns, .Pf, .Ap, .Sm), enclosures, and the
// macros that name systems and standards.
#include <gtest/gtest.h>

#include <string>

#include "driver.h"
#include "markup_check.h"
#include "parvane_test.h"

using namespace parvane_test;

namespace {

// body_of cuts the document behind the title block's first rule, so what it returns for an mdoc
// page still begins with this line. mdoc_body takes it off, and the expected bodies below don't
// repeat it.
const std::string mdoc_start = "<BR>BSD mandoc<BR>\n";
// Taken off only where it stands at the very end. A body that ends in another way stays whole, and
// the difference shows up in the comparison.
const std::string page_end = "<P>\n\n";

// The body of an mdoc page made of .Dt TEST 1 and `lines`, between the
// title block and the page's end; the markup must be the converter's own.
std::string mdoc_body(const std::string &lines)
{
    std::string out = parvane::convert({}, ".Dt TEST 1\n" + lines).out;
    // A non-fatal check, because gtest's ASSERT macros can't be used in a function that returns a
    // value. The caller still gets the body and makes its own comparison.
    EXPECT_EQ(markup_check::first_fault(out), "") << lines;
    std::string body = body_of(out);
    // A body shorter than the title line also compares unequal here. The marker put in front makes
    // an exact comparison fail with a readable reason.
    if (body.compare(0, mdoc_start.size(), mdoc_start) != 0)
        return "(no mdoc title block) " + body;
    body.erase(0, mdoc_start.size());
    // The size test has to come first: with a shorter body the subtraction would wrap round and
    // compare would throw std::out_of_range.
    if (body.size() >= page_end.size() && body.compare(body.size() - page_end.size(), page_end.size(), page_end) == 0)
        body.erase(body.size() - page_end.size());
    return body;
}

// `lines` goes behind .Dt TEST 1 and ends with its own newline; `body` is what remains once
// mdoc_body has cut both ends; `what` is shown only when a case fails.
struct line_case {
    const char *what;
    const char *lines;
    const char *body;
};

class MdocLines : public testing::TestWithParam<line_case> {};

TEST_P(MdocLines, GiveGroffsText)
{
    const line_case &c = GetParam();
    EXPECT_EQ(mdoc_body(c.lines), c.body) << c.what;
}

// The cases run as numbered tests in list order, so one inserted in the middle renumbers those
// behind it. Backslashes are doubled for C++: "\\&." reaches the converter as \&. and keeps the
// period from closing the line as punctuation would.
INSTANTIATE_TEST_SUITE_P(
    Delimiters, MdocLines,
    testing::Values(
        line_case{"closing punctuation stands against the word before", ".Ar sptr , ptr ) ,\n",
                  "<I>sptr</I>, <I>ptr</I>),\n\n"},
        line_case{"opening punctuation against the word after", ".Ar ( a )\n", "(<I>a</I>)\n\n"},
        line_case{"a flag for each word", ".Fl s v\n", "<B>-s -v</B>\n\n"},
        line_case{"a quoted macro name is a word", ".Ar \"Fl\" x\n", "<I>Fl x</I>\n\n"},
        line_case{"an escaped period is a word", ".Ar a \\&.\n", "<I>a .</I>\n\n"},
        line_case{"an escaped newline continues the line", ".Op Fl a \\\nAr b\n", "[<B>-a</B> <I>b</I>]\n\n"},
        line_case{"a backslash does not stand against a closing quote", ".Dq \\e\n", "``\\ ''\n\n"},
        line_case{"predefined strings", ".No a \\*(Pm b \\*(Gt c\n", "a &#177; b &gt; c\n\n"},
        line_case{"a web address is linked without the punctuation behind it", ".Lk https://a.example/x .\n",
                  "<B><A HREF=\"https://a.example/x\">https://a.example/x</A></B>.\n\n"},
        line_case{"a link's text, then the address; the delimiters close the line",
                  ".Lk https://a.example/x Site here ,\n",
                  "<I>Site here</I>: <B><A HREF=\"https://a.example/x\">https://a.example/x</A></B>,\n\n"},
        line_case{"an address of another scheme is left to the link detector", ".Lk javascript://x\\(dq .\n",
                  "<B>javascript://x&quot;</B>.\n\n"}));

// Two words normally get a space between them, as in .Op Fl a Ar b above; here .Ns removes it
// between -I and directory. In the .Sm off case a and b share one output line, and c starts its
// own after .Sm on.
INSTANTIATE_TEST_SUITE_P(
    Spacing, MdocLines,
    testing::Values(
        line_case{"Ns joins two macros", ".Op Fl I Ns Ar directory\n", "[<B>-I</B><I>directory</I>]\n\n"},
        line_case{"Ns keeps the text behind it", ".Ux Ns -domain\n", "UNIX-domain\n\n"},
        line_case{"Ns at the end joins the next macro line", ".Ar a Ns\n.Ar b\n", "<I>a</I><I>b</I>\n\n"},
        line_case{"Pf puts its word before the next", ".Pf ( Fa name2\n", "(<I>name2</I>\n\n"},
        line_case{"Ap writes an apostrophe between words", ".Em or Ap ing\n", "<I>or</I>'ing\n\n"},
        line_case{"Sm off joins words and lines", ".Sm off\n.Ar a\n.Ar b\n.Sm on\n.Ar c\n",
                  "<I>a</I><I>b</I>\n\n<I>c</I>\n\n"},
        line_case{"Sm off in an option", ".Sm off\n.Oo Ar bind_address : Oc Ar port\n.Sm on\n",
                  "[<I>bind_address</I>:]<I>port</I>\n\n"}));

// In the nested options the comma ends up behind both brackets, giving [objfil [corfil]], because
// closing punctuation at the line's end belongs to no enclosure. The .Xr link has the default
// address, as mdoc_body passes no options.
INSTANTIATE_TEST_SUITE_P(
    Enclosures, MdocLines,
    testing::Values(
        line_case{"trailing punctuation outside the marks", ".Aq Pa ctype.h ) ,\n",
                  "&lt;<I>ctype.h</I>&gt;),\n\n"},
        line_case{"nested options", ".Op Ar objfil Op Ar corfil ,\n", "[<I>objfil</I> [<I>corfil</I>]],\n\n"},
        line_case{"an open and a close over lines", ".Oo\n.Op Fl k\n.Oc\n", "[[<B>-k</B>]]\n\n"},
        line_case{"braces", ".Brq a\n", "{a}\n\n"},
        line_case{"straight quotes and brackets", ".Qq q Bq x\n", "&quot;q [x]&quot;\n\n"},
        line_case{"marks of the page's choice", ".Eo < a\n.Ec >\n", "&lt;a&gt;\n\n"},
        line_case{"a reference in quotes", ".Dq Xr ls 1 ,\n",
                  "``<A HREF=\"http://localhost/cgi-bin/man/parvane?1+ls\">ls</A>(1)'',\n\n"}));

// Each macro line ends with two newlines of its own. The unknown standard still leaves its pair,
// which is why that body ends in four.
INSTANTIATE_TEST_SUITE_P(
    Systems, MdocLines,
    testing::Values(
        line_case{"systems with versions", ".Ox 6.7 .\n.Nx 8\n.Fx .\n.Bsx 1.0\n.Dx\n",
                  "OpenBSD 6.7.\n\nNetBSD 8\n\nFreeBSD.\n\nBSD/OS 1.0\n\nDragonFly\n\n"},
        line_case{"BSD with version, release and stage", ".Bx\n.Bx 4.3 Reno\n.Bx -devel\n",
                  "BSD\n\n4.3BSD-Reno\n\nBSD (currently under development)\n\n"},
        line_case{"versions of AT&T UNIX", ".At v7 .\n.At V.4\n",
                  "Version 7 AT&amp;T UNIX.\n\nAT&amp;T System V Release 4 UNIX\n\n"},
        line_case{"standards; an unknown one shows nothing", ".St -p1003.1-2008 .\n.St -bogus\n",
                  "IEEE Std 1003.1-2008 (``POSIX.1'').\n\n\n\n"},
        line_case{"under development", ".Ud\n", "currently under development.\n\n"}));

// A line of thousands of nested enclosures, and of macro names only, is
// converted without exhausting the stack; the nesting goes as deep as the
// converter follows it and the rest are words.
TEST(MdocHostile, DeepNestingStaysBounded)
{
    // The line holds 20001 .Op names and a single argument x for the innermost one.
    std::string nested = ".Op";
    for (int i = 0; i < 20000; i++)
        nested += " Op";
    nested += " x\n";
    std::string body = mdoc_body(nested);
    // Two names side by side in the output show that the depth limit was reached and the remaining
    // names came out as words.
    EXPECT_NE(body.find("Op Op"), std::string::npos);
    // The limit itself isn't fixed here, only that each bracket opened is also closed.
    EXPECT_EQ(occurrences(body, "["), occurrences(body, "]"));

    // Nothing is open on this line, yet each Pc must still write its parenthesis, hence exactly
    // 20000 below.
    std::string closers = ".Oc";
    for (int i = 0; i < 20000; i++)
        closers += " Pc Ac Xc Ns Ap";
    closers += "\n";
    body = mdoc_body(closers);
    EXPECT_EQ(occurrences(body, ")"), 20000);
}

// An enclosure's opening macro at the end of a line and a run of spacing
// macros do not leave the output without its line ends for good.
TEST(MdocHostile, GluedLinesEnd)
{
    std::string lines;
    // Each round opens one more enclosure with spacing off and a pending .Ns, so the state builds
    // up over 3000 rounds.
    for (int i = 0; i < 3000; i++)
        lines += ".Ao\n.Sm off\n.Ns\n";
    // One .Ac stands against 3000 .Ao, so only the opening marks are counted.
    lines += ".Sm on\n.Ac\n.Pp\ntext\n";
    std::string body = mdoc_body(lines);
    EXPECT_EQ(occurrences(body, "&lt;"), 3000);
    EXPECT_NE(body.find("text"), std::string::npos);
}

}  // namespace
