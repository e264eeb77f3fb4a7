// The modern document of option -s: its head (character set, viewport,
// stylesheet), readable ids on headings, and the index of headings near
// the top; without the option the classic document is unchanged.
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
                      "<LINK REL=\"stylesheet\" HREF=\"/manual.css\">\n<TITLE>Manpage of LS</TITLE>"),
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

TEST(ModernPage, HeadingsHaveReadableIdsAndTheIndexComesFirst)
{
    std::string out = modern(".TH LS 1\n.SH NAME\nls\n.SH \"SEE ALSO\"\ncat(1)\n.SS \\fBSub\\fP &one\nx\n.SH NAME\nagain\n");
    for (const char *heading : {"<H2 ID=\"NAME\">NAME</H2>", "<H2 ID=\"SEE_ALSO\">SEE ALSO</H2>",
                                "<H3 ID=\"Sub_one\"><B>Sub</B> &amp;one</H3>", "<H2 ID=\"NAME_2\">NAME</H2>"})
        EXPECT_NE(at(out, heading), std::string::npos) << heading << "\n" << out;
    // The classic anchors stay beside the ids.
    EXPECT_NE(at(out, "<A NAME=\"lbAC\">&nbsp;</A>\n<H2 ID=\"SEE_ALSO\">"), std::string::npos);
    // The index stands behind the title block, before the first heading of
    // the body, and only there.
    std::size_t index = at(out, "<H2>Index</H2>");
    EXPECT_LT(at(out, "Return to Main Contents"), index);
    EXPECT_LT(index, at(out, "<H2 ID=\"NAME\">"));
    EXPECT_EQ(out.find("<H2>Index</H2>", index + 1), std::string::npos);
    EXPECT_NE(at(out, "</HTML>\n"), std::string::npos);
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
    EXPECT_NE(at(modern(".SH\n.TH A 1\n.TH B 1\ntext\n"), "<TITLE>Manpage of A</TITLE>"), std::string::npos);
}

TEST(ModernPage, WithoutTheOptionTheDocumentIsClassic)
{
    std::string out = parvane::convert({}, ".TH LS 1\n.SH NAME\nls\n").out;
    EXPECT_EQ(out.substr(0, header.size() + 19), header + "<HTML><HEAD><TITLE>");
    EXPECT_NE(at(out, "<A NAME=\"lbAB\">&nbsp;</A>\n<H2>NAME</H2>"), std::string::npos);
    EXPECT_LT(at(out, "<H2>NAME</H2>"), at(out, "<H2>Index</H2>"));
}
