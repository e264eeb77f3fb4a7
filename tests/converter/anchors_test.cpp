// The ids of the modern document: made of a heading's or a term's text
// (fonts, escapes and entities stripped), unique in the page, repeats
// numbered; every one with its permalink, and the contents linking them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "anchors.h"
#include "driver.h"
#include "markup_check.h"
#include "parvane_test.h"

namespace {

std::string modern(const std::string &page) { return parvane::convert({"-s", "/manual.css"}, page).out; }

// The ids of a converted page, in their order.
std::vector<std::string> ids_of(const std::string &out)
{
    std::vector<std::string> ids;
    for (std::size_t at = 0; (at = out.find(" ID=\"", at)) != std::string::npos;) {
        at += 5;
        ids.push_back(out.substr(at, out.find('"', at) - at));
    }
    return ids;
}

struct term_case {
    const char *html;
    std::vector<std::string> ids;
};

}  // namespace

TEST(Anchors, TermsAreNamedByTheirOptionsOrTheirFirstWords)
{
    const term_case cases[] = {
        // Options: each named without its dashes and what follows the name.
        {"<B>-a</B>, <B>--all</B>", {"a", "all"}},
        {"<B>--block-size</B>=<I>SIZE</I>", {"block-size"}},
        {"<B>--color</B>[=<I>WHEN</I>]", {"color"}},
        {"-<B>J</B> <I>destination</I>", {"J"}},
        {"<B>-1</B>", {"1"}},
        {"<B>-o</B> <I>opt</I> | <B>+o</B>", {"o"}},
        // A command and its arguments: the first font run.
        {"<B>set</B> [<B>-abefh</B>] [<B>-o</B> <I>option-name</I>] [<I>arg</I> ...]", {"set"}},
        {"<I>name</I>=[<I>value</I>]", {"name"}},
        {"<B>bell-style (audible)</B>", {"bell-style"}},
        {"<B>Exit status:</B>", {"Exit_status"}},
        // No run of letters in front: all the words.
        {"SIGINT handling", {"SIGINT_handling"}},
        {"<B>${</B><I>parameter</I><B>:-</B><I>word</I><B>}</B>", {"parameter_word"}},
        {"&lt;<I>file</I>&gt;", {"file"}},
        {"<B>\\C-</B>", {"C"}},
        {"<B>:</B> [<I>arguments</I>]", {"arguments"}},
        // Letters beyond ASCII join the id; a bullet, a dash or a number alone asks for none.
        {"caf\xc3\xa9 cr\xc3\xa8me", {"caf\xc3\xa9_cr\xc3\xa8me"}},
        {"\xe2\x80\xa2", {}},
        {"&bull;", {}},
        {"*", {}},
        {"1.", {}},
        {"<B>--</B>", {}},
        {"", {}},
    };
    for (const term_case &c : cases)
        EXPECT_EQ(parvane::term_ids(c.html, true), c.ids) << c.html;
    // In a page of ISO-8859-1, its letters are letters and its signs are not.
    EXPECT_EQ(parvane::term_ids("caf\xe9 \xb7", false), std::vector<std::string>{"caf\xe9"});
    // A long term gives an id of at most 64 bytes, cut at a word.
    std::string words;
    for (int i = 0; i < 30; i++)
        words += "word ";
    std::vector<std::string> ids = parvane::term_ids(words, true);
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_LE(ids[0].size(), 64u);
    EXPECT_NE(ids[0].back(), '_');
}

TEST(Anchors, HeadingsAreNamedByAllTheirWords)
{
    EXPECT_EQ(parvane::heading_id("SEE ALSO", true), "SEE_ALSO");
    EXPECT_EQ(parvane::heading_id("<B>Sub</B> &amp;one", true), "Sub_one");
    EXPECT_EQ(parvane::heading_id("SSH-BASED VIRTUAL PRIVATE NETWORKS", true), "SSH-BASED_VIRTUAL_PRIVATE_NETWORKS");
    EXPECT_EQ(parvane::heading_id("&nbsp;", true), "section");
}

TEST(Anchors, RepeatsAreNumberedPastIdsTheyMeet)
{
    parvane::page_ids ids;
    std::vector<std::string> given;
    for (const char *base : {"a", "a_3", "a", "a", "a", "b"})
        given.push_back(parvane::unique_id(ids, base));
    EXPECT_EQ(given, (std::vector<std::string>{"a", "a_3", "a_2", "a_4", "a_5", "b"}));
}

// Through the converter: man and mdoc terms, fonts and escapes stripped,
// one namespace for headings and terms, a permalink for each, and the
// short terms marked.
TEST(Anchors, EveryHeadingAndTermOfAPageHasItsId)
{
    std::string out = modern(".TH LS 1\n.SH NAME\nls \\- list\n.SH OPTIONS\n"
                             ".TP\n\\fB\\-a\\fR, \\fB\\-\\-all\\fR\nall of them\n"
                             ".TP\n.B \\-\\-author\nthe author\n"
                             ".IP \\(bu 2\na bullet\n"
                             ".IP \\fIname\\fP 4\nnamed\n"
                             ".TP\n.B \\-a\nagain\n"
                             ".SS a\nsubsection\n");
    EXPECT_EQ(ids_of(out), (std::vector<std::string>{"NAME", "OPTIONS", "a", "all", "author", "name", "a_2", "a_3"}))
        << out;
    for (const char *piece : {
             "<DT ID=\"a\"><A CLASS=\"permalink\" HREF=\"#a\">#</A><A ID=\"all\"></A><B>-a</B>, <B>--all</B><DD>",
             "<DT ID=\"a_2\" CLASS=\"short\">",
             "<DT ID=\"author\"><A CLASS=\"permalink\" HREF=\"#author\">#</A><B>--author</B>",
             "<DT CLASS=\"short\">",  // the bullet: short, no id
             "<H2 ID=\"OPTIONS\"><A CLASS=\"permalink\" HREF=\"#OPTIONS\">#</A>OPTIONS</H2>",
             "<H3 ID=\"a_3\"><A CLASS=\"permalink\" HREF=\"#a_3\">#</A>a</H3>",
         })
        EXPECT_NE(out.find(piece), std::string::npos) << piece << "\n" << out;
    EXPECT_EQ(markup_check::first_fault(out), "");

    std::string mdoc = modern(".Dd May 1, 2020\n.Dt FOO 1\n.Os\n.Sh NAME\n.Nm foo\n.Nd does foo\n"
                              ".Sh DESCRIPTION\n.Bl -tag -width Ds\n.It Fl v\nverbose\n"
                              ".It Fl q , Fl \\-quiet\nquiet\n.It Cm set Ar name\nsets\n.El\n"
                              ".Bl -ohang\n.It Sy Overhanging tag\ntext\n.El\n"
                              ".Bl -inset\n.It Em Inset\ntext\n.El\n");
    EXPECT_EQ(ids_of(mdoc), (std::vector<std::string>{"NAME", "DESCRIPTION", "v", "q", "quiet", "set",
                                                      "Overhanging_tag", "Inset"}))
        << mdoc;
    // Lists whose tags overhang their text or run into it say so; the
    // classic document has no classes.
    EXPECT_NE(mdoc.find("<DL COMPACT CLASS=\"ohang\">"), std::string::npos);
    EXPECT_NE(mdoc.find("<DL COMPACT CLASS=\"inset\">"), std::string::npos);
    EXPECT_EQ(markup_check::first_fault(mdoc), "");
}

// An id is an attribute: what the link detector makes of text (an address,
// a page reference) never reaches it.
TEST(Anchors, IdsHoldNoLinks)
{
    std::string out = modern(".TH X 1\n.SH www.example.org\n.TP\nftp.example.org\nx\n.TP\nuser@example.org\ny\n");
    EXPECT_EQ(ids_of(out), (std::vector<std::string>{"www.example.org", "ftp.example.org", "user_example.org"}))
        << out;
    EXPECT_EQ(markup_check::first_fault(out), "") << out;
}

TEST(Anchors, TheContentsLinkEveryHeading)
{
    std::string out = modern(".TH X 1\n.SH NAME\nx \\- y\n.SH \"SEE \\fBALSO\\fP\"\nls(1)\n.SS \"Sub ls(1)\"\nz\n");
    std::size_t nav = out.find("<NAV CLASS=\"contents\"><DETAILS><SUMMARY>Contents</SUMMARY>\n<UL>\n");
    ASSERT_NE(nav, std::string::npos) << out;
    EXPECT_NE(out.find("<LI><A HREF=\"#NAME\">NAME</A></LI>\n"
                       "<LI><A HREF=\"#SEE_ALSO\">SEE <B>ALSO</B></A></LI>\n"
                       "<LI CLASS=\"sub\"><A HREF=\"#Sub_ls_1\">Sub ls(1)</A></LI>\n</UL></DETAILS></NAV>\n",
                       nav),
              std::string::npos)
        << out;
    EXPECT_LT(nav, out.find("<MAIN>"));
    // A heading that leaves its font open, or holds a heading of its own,
    // gives an entry of balanced fonts and nothing else.
    std::string open_font = modern(".TH X 1\n.SH \\fBbold\n.SH\n.SH inner\ntext\n");
    EXPECT_NE(open_font.find("<LI><A HREF=\"#bold\">bold</A></LI>"), std::string::npos) << open_font;
    EXPECT_EQ(markup_check::first_fault(open_font), "");
    EXPECT_NE(modern(".TH X 1\n.SH \"\\fBopen \\fIfonts\"\ntext\n").find("<A HREF=\"#open_fonts\"><B>open </B><I>fonts</I></A>"),
              std::string::npos);
    std::size_t contents_end = open_font.find("</NAV>");
    EXPECT_EQ(open_font.substr(0, contents_end).find("<H2"), std::string::npos) << open_font;
    // A page without headings has no contents.
    EXPECT_EQ(modern(".TH X 1\ntext\n").find("<NAV"), std::string::npos);
}
