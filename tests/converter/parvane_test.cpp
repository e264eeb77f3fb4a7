#include "parvane_test.h"

namespace parvane_test {

test_support::program_result run_parvane(const std::string &input, const std::vector<std::string> &args,
                                         const std::string &directory)
{
    test_support::program_call call;
    call.program = PARVANE_BINARY;
    call.args = args;
    call.input = input;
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
    std::size_t end = document.rfind("<HR>\n<A NAME=\"index\">");
    if (start == std::string::npos || end == std::string::npos || end < start)
        return {};
    start += 5;
    return document.substr(start, end - start);
}

}  // namespace parvane_test
