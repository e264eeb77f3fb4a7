// The modern document of option -s: its head (character set, viewport,
// stylesheet, title), the frame of a printed manual page (head and foot
// lines), the contents before the text, readable ids on headings; without
// the option the classic document is unchanged.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver.h"
#include "markup_check.h"
#include "parvane_test.h"

using namespace parvane_test;

namespace {

std::string modern(const std::string &page, const std::string &stylesheet = "/manual.css")
{
    return parvane::convert({"-s", stylesheet}, page).out;
}

std::size_t at(const std::string &text, const std::string &piece) { return text.find(piece); }

}  // namespace

TEST(ModernPage, HeadDeclaresCharacterSetViewportAndStylesheet)
{
    std::string out = modern(".TH LS 1\n.SH NAME\nls\n");
    EXPECT_EQ(out.substr(0, header.size() + 16), header + "<!DOCTYPE html>\n");
    EXPECT_NE(at(out, "<HTML><HEAD><META CHARSET=\"UTF-8\">\n"
                      "<META NAME=\"viewport\" CONTENT=\"width=device-width, initial-scale=1\">\n"
                      "<LINK REL=\"stylesheet\" HREF=\"/manual.css\">\n<TITLE>ls(1)</TITLE>"),
              std::string::npos)
        << out;
    EXPECT_EQ(markup_check::first_fault(out), "");

    // Bytes that are no UTF-8 are taken as ISO-8859-1.
    EXPECT_NE(at(modern(".TH X 1\ncaf\xe9\n"), "<META CHARSET=\"ISO-8859-1\">"), std::string::npos);
    EXPECT_NE(at(modern(".TH X 1\ncaf\xc3\xa9\n"), "<META CHARSET=\"UTF-8\">"), std::string::npos);
    // A stylesheet address is text of the command line: escaped; an empty
    // one links none.
    EXPECT_NE(at(modern(".TH X 1\n", "/a\"><b>.css"), "HREF=\"/a&quot;&gt;&lt;b&gt;.css\""), std::string::npos);
    EXPECT_EQ(at(modern(".TH X 1\n", ""), "<LINK"), std::string::npos);
}

TEST(ModernPage, HeadingsHaveReadableIdsAndTheContentsComeFirst)
{
    std::string out = modern(".TH LS 1\n.SH NAME\nls\n.SH \"SEE ALSO\"\ncat(1)\n.SS \\fBSub\\fP &one\nx\n.SH NAME\nagain\n");
    for (const char *heading : {"<H2 ID=\"NAME\">", "<H2 ID=\"SEE_ALSO\">", "<H3 ID=\"Sub_one\">", "<H2 ID=\"NAME_2\">"})
        EXPECT_NE(at(out, heading), std::string::npos) << heading << "\n" << out;
    EXPECT_NE(at(out, "<H3 ID=\"Sub_one\"><A CLASS=\"permalink\" HREF=\"#Sub_one\">#</A><B>Sub</B> &amp;one</H3>"),
              std::string::npos);
    // The classic anchors stay beside the ids.
    EXPECT_NE(at(out, "<A NAME=\"lbAC\">&nbsp;</A>\n<H2 ID=\"SEE_ALSO\">"), std::string::npos);
    // The frame: the head line and the page's name, the contents, the
    // text, the foot line; no index at the end, no way back of its own
    // (the front's bar leads back).
    std::size_t head = at(out, "<DIV CLASS=\"manual\">\n<HEADER>\n<DIV CLASS=\"head\">");
    std::size_t contents = at(out, "<NAV CLASS=\"contents\">");
    std::size_t text = at(out, "<MAIN>");
    std::size_t foot = at(out, "</MAIN>\n<FOOTER CLASS=\"foot\">");
    EXPECT_LT(head, at(out, "<H1>LS</H1>\n</HEADER>"));
    EXPECT_LT(at(out, "</HEADER>"), contents);
    EXPECT_LT(contents, text);
    EXPECT_LT(text, at(out, "<H2 ID=\"NAME\">"));
    EXPECT_NE(foot, std::string::npos);
    EXPECT_LT(foot, at(out, "<DIV CLASS=\"signature\"><HR>\nThis document was created by"));
    for (const char *gone : {"Index", "Return to Main Contents", "Section: ", "Manpage of"})
        EXPECT_EQ(at(out, gone), std::string::npos) << gone;
    EXPECT_NE(at(out, "</BODY>\n</HTML>\n"), std::string::npos);
    EXPECT_EQ(markup_check::first_fault(out), "");
}

// Repeated headings count on from the last number given, past an id that a
// heading of the page already holds.
TEST(ModernPage, RepeatedHeadingsGetUniqueIds)
{
    std::string out = modern(".TH X 1\n.SH A\n.SH A_3\n.SH A\n.SH A\n.SH A\n");
    std::size_t from = 0;
    for (const char *id : {"\"A\"", "\"A_3\"", "\"A_2\"", "\"A_4\"", "\"A_5\""}) {
        std::size_t found = out.find(std::string("<H2 ID=") + id, from);
        ASSERT_NE(found, std::string::npos) << id << "\n" << out;
        from = found;
    }
}

TEST(ModernPage, ARunThatEndsEarlyKeepsItsBody)
{
    std::string out = modern(".TH X 1\nbefore the end\n.ex\nnever\n");
    EXPECT_NE(at(out, "before the end"), std::string::npos) << out;
    EXPECT_EQ(at(out, "never"), std::string::npos);
}

// A title request that a heading took as its text (the heading's line
// ended at its name) opens no document inside the index entry the heading
// gathers: the document's head stands once, at the top.
TEST(ModernPage, ATitleInsideAHeadingOpensNothing)
{
    for (const std::string &page : {std::string(".Sh\n.TH A 1\n"), std::string(".SH\n.TH A 1\n.TH B 1\ntext\n")}) {
        for (const std::vector<std::string> &options : {std::vector<std::string>{"-s", "/m.css"}, std::vector<std::string>{}}) {
            std::string out = parvane::convert(options, page).out;
            EXPECT_EQ(markup_check::first_fault(out), "") << out;
            std::size_t head = at(out, "<HTML><HEAD>");
            EXPECT_EQ(head, at(out, "\n\n") + 2 + (options.empty() ? 0 : 16)) << out;
            EXPECT_EQ(out.find("<HTML>", head + 1), std::string::npos) << out;
        }
    }
    EXPECT_NE(at(modern(".SH\n.TH A 1\n.TH B 1\ntext\n"), "<H1>A</H1>"), std::string::npos);
}

TEST(ModernPage, WithoutTheOptionTheDocumentIsClassic)
{
    std::string out = parvane::convert({}, ".TH LS 1\n.SH NAME\nls\n").out;
    EXPECT_EQ(out.substr(0, header.size() + 19), header + "<HTML><HEAD><TITLE>");
    EXPECT_NE(at(out, "<A NAME=\"lbAB\">&nbsp;</A>\n<H2>NAME</H2>"), std::string::npos);
    EXPECT_LT(at(out, "<H2>NAME</H2>"), at(out, "<H2>Index</H2>"));
}

// The head and foot lines of a printed page: man pages from the title
// request's words (the manual its fifth, or the section's manual; the
// source its fourth; the date its third, escapes interpreted), mdoc pages
// from .Dt, .Dd and .Os.
TEST(ModernPage, HeadAndFootLinesOfManAndMdocPages)
{
    auto line = [](const std::vector<std::string> &parts) {
        std::string l;
        for (const std::string &p : parts)
            l += (l.empty() ? "" : "<SPAN CLASS=\"sep\"> &middot; </SPAN>") + ("<SPAN>" + p + "</SPAN>");
        return l;
    };
    struct frame_case {
        std::string page;
        std::vector<std::string> head, foot;
    };
    const frame_case cases[] = {
        {".TH LS 1 \"September 2022\" \"GNU coreutils 9.1\" \"User Commands\"\n",
         {"LS(1)", "User Commands", "LS(1)"}, {"GNU coreutils 9.1", "September 2022", "LS(1)"}},
        {".TH printf 3 2023\\-04\\-30 \"Linux man-pages 6.04\"\n",
         {"printf(3)", "Library Functions Manual", "printf(3)"}, {"Linux man-pages 6.04", "2023-04-30", "printf(3)"}},
        {".TH ascii 7\n", {"ascii(7)", "Miscellaneous Information Manual", "ascii(7)"}, {"ascii(7)"}},
        {".TH X 1x \"\" \"\" \"\\fBBold\\fP <manual>\"\n", {"X(1x)", "<B>Bold</B> &lt;manual&gt;", "X(1x)"}, {"X(1x)"}},
        {".TH \"A<B\" 1\n", {"A&lt;B(1)", "General Commands Manual", "A&lt;B(1)"}, {"A&lt;B(1)"}},
        {".TH APT\\-GET 8 \"\" \"\" APT\n", {"APT-GET(8)", "APT", "APT-GET(8)"}, {"APT-GET(8)"}},
        {".Dd $Mdocdate: May 8 2025 $\n.Dt SSH 1\n.Os\n",
         {"SSH(1)", "General Commands Manual", "SSH(1)"}, {"May 8, 2025", "SSH(1)"}},
        {".Dd May 1, 2020\n.Dt FOO 8 amd64\n.Os OpenBSD 7.1\n",
         {"FOO(8)", "System Manager's Manual (amd64)", "FOO(8)"}, {"OpenBSD 7.1", "May 1, 2020", "FOO(8)"}},
        {".Dd May 1, 2020\n.Dt FOO 1 LOCAL\n.Os Debian\n", {"FOO(1)", "Local Manual", "FOO(1)"},
         {"Debian", "May 1, 2020", "FOO(1)"}},
    };
    for (const frame_case &c : cases) {
        std::string out = modern(c.page + ".SH NAME\nx\n");
        EXPECT_NE(at(out, "<DIV CLASS=\"head\">" + line(c.head) + "</DIV>\n"), std::string::npos) << c.page << out;
        EXPECT_NE(at(out, "<FOOTER CLASS=\"foot\">" + line(c.foot) + "</FOOTER>\n"), std::string::npos) << c.page << out;
        // The system and the date stand in the foot only, and no line
        // names the package.
        EXPECT_EQ(at(out, "BSD mandoc"), std::string::npos);
        EXPECT_EQ(out.find("OpenBSD"), out.rfind("OpenBSD")) << out;
        EXPECT_EQ(markup_check::first_fault(out), "") << out;
    }
    // The classic document keeps its title block.
    std::string classic = parvane::convert({}, ".Dd May 1, 2020\n.Dt FOO 1\n.Os\n.Sh NAME\n").out;
    EXPECT_NE(at(classic, "<BR>BSD mandoc<BR>"), std::string::npos);
    EXPECT_EQ(at(classic, "CLASS="), std::string::npos);
}

// The title names the page by its NAME line: its first name, the section,
// and what it says behind the dash; a page without one by its title
// request.
TEST(ModernPage, TheTitleNamesThePageAndWhatItIs)
{
    const std::pair<std::string, std::string> cases[] = {
        {".TH LS 1\n.SH NAME\nls \\- list directory contents\n.SH SYNOPSIS\n",
         "ls(1) &mdash; list directory contents"},
        {".TH GZIP 1\n.SH NAME\ngzip, gunzip, zcat \\- compress or expand files\n",
         "gzip(1) &mdash; compress or expand files"},
        {".TH X 3\n.SH NAME\n\\fBa<b\\fP \\- x & y\n", "a&lt;b(3) &mdash; x &amp; y"},
        {".TH LS 1\n.SH BEZEICHNUNG\nls \\- Verzeichnisinhalte auflisten\n",
         "ls(1) &mdash; Verzeichnisinhalte auflisten"},
        {".TH LS 1\n.SH DESCRIPTION\nLists files.\n", "LS(1)"},
        {".TH LS 1\ntext\n", "LS(1)"},
        {".Dd May 1, 2020\n.Dt FOO 1\n.Os\n.Sh NAME\n.Nm foo ,\n.Nm bar\n.Nd does foo\n.Sh DESCRIPTION\nx\n",
         "foo(1) &mdash; does foo"},
    };
    for (const auto &[page, title] : cases) {
        std::string out = modern(page);
        EXPECT_NE(at(out, "<TITLE>" + title + "</TITLE>"), std::string::npos) << page << "\n" << out;
    }
}
