#include "web_tree.h"

#include <stdexcept>

namespace web_test {

namespace {

void gzip(const std::string &path)
{
    test_support::program_call call;
    call.program = "/bin/gzip";
    call.args = {"-n", "-f", path};
    test_support::program_result r = test_support::run_program(call);
    if (r.status != 0)
        throw std::runtime_error("gzip failed on " + path + ": " + r.err);
}

}  // namespace

std::string write_tree(const test_support::temp_dir &dir)
{
    dir.write("man/man1/greet.1",
              ".TH GREET 1 \"2024-01-01\"\n"
              ".SH NAME\ngreet \\- say hello to the world\n"
              ".SH SYNOPSIS\n.B greet\n[\\fIname\\fR]\n"
              ".SH DESCRIPTION\n.B greet\nwrites a greeting.\n"
              ".SH \"SEE ALSO\"\n.BR farewell (1),\n.BR hello (3),\n.BR alias (1),\n.BR xtra (3x)\n");
    dir.write("man/man1/farewell.1",
              ".TH FAREWELL 1\n.SH NAME\nfarewell \\- say goodbye\n.SH DESCRIPTION\nSee\n.BR greet (1).\n");
    gzip(dir.path() + "/man/man1/farewell.1");
    dir.write("man/man1/alias.1", ".so man1/greet.1\n");
    dir.write("man/man3/hello.3",
              ".TH HELLO 3\n.SH NAME\nhello \\- the greeting function\n.SH DESCRIPTION\n"
              "The function greets.\n.so man3/shared.3\n.SH \"SEE ALSO\"\n.BR greet (1)\n");
    gzip(dir.path() + "/man/man3/hello.3");
    dir.write("man/man3/shared.3", ".PP\nShared text from an included file.\n");
    gzip(dir.path() + "/man/man3/shared.3");
    dir.write("man/man3/xtra.3x", ".TH XTRA 3x\n.SH NAME\nxtra \\- an extra function\n");
    dir.write("tovik.conf",
              "NROFF nroff -mandoc\nMANSECT 1;3\n.gz gzip -dc\n.bz2 bzip2 -dc\n.xz xz -dc\n");
    return dir.path() + "/man";
}

int cgi_status(const std::string &answer)
{
    std::size_t end = answer.find("\n\n");
    std::string head = answer.substr(0, end);
    std::size_t at = head.find("Status: ");
    if (at == std::string::npos || (at != 0 && head[at - 1] != '\n'))
        return 200;
    return std::stoi(head.substr(at + 8, 3));
}

std::vector<std::string> hrefs(const std::string &html)
{
    std::vector<std::string> out;
    for (std::size_t at = 0; (at = html.find("HREF=\"", at)) != std::string::npos;) {
        at += 6;
        std::size_t end = html.find('"', at);
        if (end == std::string::npos)
            break;
        out.push_back(html.substr(at, end - at));
        at = end;
    }
    return out;
}

}  // namespace web_test
