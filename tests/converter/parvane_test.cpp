/*
 * Runs pages through the converter and cuts its output down to what a test compares. run_parvane
 * starts the built binary as a process of its own, while the body helpers call parvane::convert
 * directly. title_block and trailer spell out the fixed parts around a page, and body_of returns
 * what stands between them, which converted_body, man_body and check_body_rows build on.
 */
#include "parvane_test.h"

#include <gtest/gtest.h>

#include "driver.h"
#include "markup_check.h"

namespace parvane_test {

test_support::program_result run_parvane(const std::string &input, const std::vector<std::string> &args,
                                         const std::string &directory)
{
    test_support::program_call call;
    call.program = PARVANE_BINARY;
    call.args = args;
    call.input = input;
    // Makes the signature's time equal fixed_time, which trailer expects. In-process helpers don't
    // need it, since body_of drops the signature.
    call.env = {{"SOURCE_DATE_EPOCH", fixed_epoch}};
    call.directory = directory;
    return test_support::run_program(call);
}

std::string title_block(const std::string &name, const std::string &section, const std::string &section_title)
{
    return "<HTML><HEAD><TITLE>Manpage of " + name + "</TITLE>\n</HEAD><BODY>\n<H1>" + name +
           "</H1>\nSection: " + section_title + " (" + section +
           ")<BR><A HREF=\"#index\">Index</A>\n"
           "<A HREF=\"http://localhost/cgi-bin/man/parvane\">Return to Main Contents</A><HR>\n";
}

std::string trailer(const std::string &index_entries, bool subsection_open)
{
    // An open subsection adds one more closing tag, for the inner list of the index.
    return "<HR>\n<A NAME=\"index\">&nbsp;</A><H2>Index</H2>\n<DL>\n" + index_entries +
           (subsection_open ? "</DL>\n" : "") +
           "</DL>\n<HR>\nThis document was created by\n"
           "<A HREF=\"http://localhost/cgi-bin/man/parvane\">parvane</A>,\n"
           "using the manual pages.<BR>\n" +
           fixed_time + "\n</BODY>\n</HTML>\n";
}

std::string body_of(const std::string &document)
{
    std::size_t start = document.find("<HR>\n");
    // Searched from the end, so rules inside the page's text stay in the body.
    std::size_t end = document.rfind("<HR>\n<A NAME=\"index\">");
    if (start == std::string::npos || end == std::string::npos || end < start)
        return {};
    start += 5;
    return document.substr(start, end - start);
}

std::string converted_body(const std::string &page) { return body_of(parvane::convert({}, page).out); }

std::string man_body(const std::string &text) { return converted_body(".TH X 1\n" + text); }

void check_body_rows(const std::vector<body_row> &rows)
{
    for (const body_row &r : rows) {
        std::string out = parvane::convert({}, std::string(".TH X 1\n") + r.input).out;
        EXPECT_EQ(body_of(out), r.expected) << r.what;
        EXPECT_EQ(markup_check::first_fault(out), "") << r.what;
    }
}

std::string framed(const std::string &middle) { return "\n" + middle + "<P>\n\n"; }

std::string repeat(const std::string &piece, int times)
{
    std::string text;
    for (int i = 0; i < times; i++)
        text += piece;
    return text;
}

std::string nbsp(int n) { return repeat("&nbsp;", n); }

int occurrences(const std::string &text, const std::string &piece)
{
    int n = 0;
    // Steps over the whole match: "aa" counts once in "aaa". `piece` must not be empty, or the
    // search would never advance.
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size()))
        n++;
    return n;
}

}  // namespace parvane_test
