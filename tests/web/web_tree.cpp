/*
 * Builds a small manual tree for the web tests to convert, and takes apart the HTML and CGI
 * answers that come back. The link check loads every page of a site, collects the links of each,
 * sorts them by scheme and resolves the relative ones to files and anchors. Schemes are read after
 * character references are decoded, and paths after percent-decoding. Nothing is kept between
 * calls, so each result depends on the arguments and the files on disk.
 */
#include "web_tree.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

namespace web_test {

namespace {

// gzip replaces the file with path.gz, so callers pass the uncompressed name and must have written
// it first. -n leaves name and time out of the archive, and -f overwrites an earlier one.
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

// The result is the man directory, not the root of the tree; tovik.conf lies beside it. Compressed
// and plain pages are mixed on purpose of coverage: hello.3 includes shared.3 by its plain name
// though both are stored compressed, and alias.1 is nothing but an include of greet.1.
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
    // The field counts only at the start of a line, so "X-Status: 404" does not match. An answer
    // without it means 200, as CGI has it. For "Status: 404 Not Found" at 0, the three characters
    // from 8 give 404.
    if (at == std::string::npos || (at != 0 && head[at - 1] != '\n'))
        return 200;
    return std::stoi(head.substr(at + 8, 3));
}

// Matches the attribute in capitals only and returns the values as written, with character
// references undecoded. An unclosed quote ends the search.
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

namespace {

// One character reference at `at` ("&#58;", "&#x3A;", "&colon;"...):
// its character and its length; length 0 when there is none.
std::pair<char, std::size_t> reference_at(const std::string &text, std::size_t at)
{
    std::size_t semi = text.find(';', at);
    // The limit of 10 leaves at most 8 decimal or 7 hex digits, so stol below cannot overflow.
    if (text[at] != '&' || semi == std::string::npos || semi - at > 10)
        return {0, 0};
    std::string name = text.substr(at + 1, semi - at - 1);
    std::size_t length = semi - at + 1;
    if (name == "colon")
        return {':', length};
    if (name == "amp")
        return {'&', length};
    if (name.size() > 1 && name[0] == '#') {
        bool hex = name[1] == 'x' || name[1] == 'X';
        std::string digits = name.substr(hex ? 2 : 1);
        if (digits.empty() || digits.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789") != std::string::npos)
            return {0, 0};
        long value = std::stol(digits, nullptr, hex ? 16 : 10);
        // "&#x3A;" has the digits 3A, 58, and gives ':' with length 6. Zero and values beyond
        // ASCII come back as '?'.
        return {value > 0 && value < 128 ? static_cast<char>(value) : '?', length};
    }
    return {0, 0};
}

}  // namespace

std::string percent_decoded(const std::string &text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A '%' without two hex digits after it stays as it is. "Locale%3A%3AMaketext" becomes
        // "Locale::Maketext"; decoded text is not scanned again.
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

namespace {

std::string slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string lowered(std::string s)
{
    for (char &c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string amp_decoded(std::string s)
{
    for (std::size_t at; (at = s.find("&amp;")) != std::string::npos;)
        s.replace(at, 5, "&");
    return s;
}

// Every href="..." of a page, whatever the case of the attribute.
std::vector<std::string> any_hrefs(const std::string &html)
{
    std::vector<std::string> out;
    // Lowering works byte by byte and keeps the length, so positions found in the copy hold in
    // html, whose values keep their case.
    std::string lower = lowered(html);
    for (std::size_t at = 0; (at = lower.find("href=\"", at)) != std::string::npos;) {
        at += 6;
        std::size_t end = html.find('"', at);
        if (end == std::string::npos)
            break;
        out.push_back(amp_decoded(html.substr(at, end - at)));
        at = end;
    }
    return out;
}

bool defines_fragment(const std::string &html, const std::string &fragment)
{
    std::string lower = lowered(html);
    std::string f = lowered(fragment);
    return lower.find("id=\"" + f + "\"") != std::string::npos || lower.find("name=\"" + f + "\"") != std::string::npos;
}

}  // namespace

// dir should be in normal form: targets are normalised before they are looked up among the paths
// found under it. checked counts every link, also those that lead out of the site.
std::vector<std::string> broken_site_links(const std::string &dir, std::size_t &checked)
{
    namespace fs = std::filesystem;
    std::vector<std::string> problems;
    std::map<std::string, std::string> pages;
    checked = 0;
    for (const auto &entry : fs::recursive_directory_iterator(dir)) {
        if (entry.is_regular_file() && entry.path().extension() == ".html")
            pages[entry.path().string()] = slurp(entry.path().string());
    }
    for (const auto &[file, html] : pages) {
        for (const std::string &link : any_hrefs(html)) {
            ++checked;
            std::string scheme = href_scheme(link);
            if (link.find("static.invalid") != std::string::npos || scheme == "file") {
                problems.push_back(file + ": " + link);
                continue;
            }
            if (!scheme.empty())
                continue;  // http:, https:, ftp:, mailto: lead out of the site
            std::string path = link.substr(0, link.find('#'));
            std::string fragment = link.find('#') == std::string::npos ? "" : link.substr(link.find('#') + 1);
            // A link such as "#top" has no path and means the page itself. From man3/hello.3.html,
            // "../man1/greet.1.html" resolves to man1/greet.1.html under dir.
            std::string target = path.empty() ? file
                                              : (fs::path(file).parent_path() / percent_decoded(path)).lexically_normal().string();
            if (fs::is_directory(target))
                target += "/index.html";
            auto it = pages.find(target);
            bool exists = it != pages.end() || fs::is_regular_file(target);
            // Other files, such as a style sheet, need only exist, but a fragment can be looked up
            // only in a loaded page.
            if (!exists || (!fragment.empty() && (it == pages.end() || !defines_fragment(it->second, fragment))))
                problems.push_back(file + ": " + link);
        }
    }
    return problems;
}

// Reads the scheme with references decoded, spaces and control characters dropped and letters
// lowered: "HT&#84;P&colon;//x" gives "http". Percent codes stay, so "Locale%3A%3AMaketext.3.html"
// has no scheme.
std::string href_scheme(const std::string &href)
{
    std::string link;
    for (std::size_t i = 0; i < href.size(); ++i) {
        auto [c, length] = reference_at(href, i);
        if (length == 0)
            c = href[i];
        else
            i += length - 1;
        auto u = static_cast<unsigned char>(c);
        if (u > ' ' && u != 0x7f)
            link += static_cast<char>(std::tolower(u));
    }
    std::size_t colon = link.find(':');
    // A '/', '?' or '#' before the colon makes it part of a path, query or fragment: "a/b:c" has
    // no scheme.
    if (colon == std::string::npos || colon == 0 || link.find_first_of("/?#") < colon)
        return {};
    return link.substr(0, colon);
}

}  // namespace web_test
