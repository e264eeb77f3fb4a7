#include "markup_check.h"

#include <array>
#include <cstddef>

namespace markup_check {

namespace {

constexpr std::string_view header = "Content-type: text/html\n\n";

constexpr std::array<std::string_view, 29> tags = {
    "HTML", "HEAD", "TITLE", "BODY", "H1", "H2", "H3", "A", "B", "I", "TT", "FONT", "BR",
    "P", "HR", "DL", "DT", "DD", "PRE", "BLOCKQUOTE", "CENTER", "TABLE", "TR", "TD", "LI", "UL", "OL",
    "META", "LINK",  // the head of the modern document
};

constexpr std::array<std::string_view, 14> attributes = {
    "NAME", "HREF", "SIZE", "ALIGN", "VALIGN", "COLSPAN", "ROWSPAN", "BORDER", "WIDTH", "COMPACT",
    "ID", "CHARSET", "CONTENT", "REL",
};

constexpr std::string_view doctype = "<!DOCTYPE html>\n";

// The beginnings a link target may have: the schemes of manual pages
// (the web, file transfer, mail, include files), the CGI program's
// bases, and anchors of the page itself; and a path on the page's own
// server (acceptable_link).
constexpr std::array<std::string_view, 7> link_starts = {
    "http://", "https://", "ftp://", "mailto:", "file:", "lynxcgi:", "#",
};

template <std::size_t n>
bool one_of(std::string_view word, const std::array<std::string_view, n> &words)
{
    for (std::string_view w : words)
        if (w == word)
            return true;
    return false;
}

bool is_name_char(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Unquoted attribute values the converter writes: alignments, numbers,
// sizes and a percentage.
bool plain_value_char(char c) { return is_name_char(c) || c == '%' || c == '+' || c == '-'; }

std::string describe(std::string_view what, std::string_view output, std::size_t at)
{
    std::size_t from = at > 40 ? at - 40 : 0;
    std::string around(output.substr(from, 100));
    for (char &c : around)
        if (c == '\n')
            c = ' ';
    return std::string(what) + " at byte " + std::to_string(at) + ": ..." + around + "...";
}

bool acceptable_link(std::string_view target)
{
    for (std::string_view start : link_starts)
        if (target.substr(0, start.size()) == start)
            return true;
    // The CGI program's address on the page's own server (a base without
    // host), but never "//host", which would name another server.
    return target.size() > 1 && target[0] == '/' && target[1] != '/';
}

// The stylesheet of the modern document: an address given on the command
// line, relative or of the web.
bool acceptable_stylesheet(std::string_view target)
{
    std::size_t colon = target.find(':');
    return colon == std::string_view::npos || target.find('/') < colon || acceptable_link(target);
}

// Reads one tag from the '<' at `at`; returns the position behind it, or
// npos with `fault` set.
std::size_t read_tag(std::string_view out, std::size_t at, std::string &fault)
{
    std::size_t p = at + 1;
    if (p < out.size() && out[p] == '/')
        ++p;
    std::size_t name_start = p;
    while (p < out.size() && is_name_char(out[p]))
        ++p;
    std::string_view tag = out.substr(name_start, p - name_start);
    if (!one_of(tag, tags)) {
        fault = describe("a tag not of the converter's own", out, at);
        return std::string_view::npos;
    }
    for (;;) {
        while (p < out.size() && is_blank(out[p]))
            ++p;
        if (p >= out.size()) {
            fault = describe("a tag that never ends", out, at);
            return std::string_view::npos;
        }
        if (out[p] == '>')
            return p + 1;
        std::size_t attr_start = p;
        while (p < out.size() && is_name_char(out[p]))
            ++p;
        std::string_view attr = out.substr(attr_start, p - attr_start);
        if (!one_of(attr, attributes)) {
            fault = describe("an attribute not of the converter's own", out, attr_start);
            return std::string_view::npos;
        }
        if (p >= out.size() || out[p] != '=')
            continue;
        ++p;
        std::string_view value;
        if (p < out.size() && out[p] == '"') {
            std::size_t close = out.find('"', p + 1);
            if (close == std::string_view::npos) {
                fault = describe("an attribute value that never ends", out, p);
                return std::string_view::npos;
            }
            value = out.substr(p + 1, close - p - 1);
            p = close + 1;
            if (value.find('<') != std::string_view::npos || value.find('>') != std::string_view::npos) {
                fault = describe("markup inside an attribute value", out, attr_start);
                return std::string_view::npos;
            }
        } else {
            std::size_t value_start = p;
            while (p < out.size() && plain_value_char(out[p]))
                ++p;
            value = out.substr(value_start, p - value_start);
            if (value.empty()) {
                fault = describe("an attribute without its value", out, attr_start);
                return std::string_view::npos;
            }
        }
        if (attr == "HREF" && !(tag == "LINK" ? acceptable_stylesheet(value) : acceptable_link(value))) {
            fault = describe("a link to a scheme no manual page means", out, attr_start);
            return std::string_view::npos;
        }
    }
}

}  // namespace

std::string first_fault(std::string_view output)
{
    if (output.substr(0, header.size()) != header)
        return "the output does not begin with the CGI header";
    std::string_view out = output.substr(header.size());
    if (out.substr(0, doctype.size()) == doctype)
        out = out.substr(doctype.size());
    std::size_t p = 0;
    for (;;) {
        p = out.find('<', p);
        if (p == std::string_view::npos)
            return {};
        std::string fault;
        p = read_tag(out, p, fault);
        if (p == std::string_view::npos)
            return fault;
    }
}

}  // namespace markup_check
