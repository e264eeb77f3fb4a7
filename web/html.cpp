/*
 * Builds the HTML and CGI text that the front sends: escaped strings, links, the search form, page
 * frames and whole responses. Pages with the front's bar are opened by page_start and closed by
 * page_end, while two plainer bodies share a fixed head and need no link settings. A finished body
 * goes through response, which puts the header lines before it. The functions share no changing
 * state; each returns a new value.
 */
#include "html.h"

namespace darvaze {

namespace {

// Stops inside the open title element, so whoever uses it must add the title and close both title
// and head.
const char page_head[] = "<!DOCTYPE html>\n<HTML><HEAD><META CHARSET=\"utf-8\">\n"
                         "<META NAME=\"viewport\" CONTENT=\"width=device-width, initial-scale=1\">\n<TITLE>";

}  // namespace

// The result is printable ASCII, fit for element text and quoted attributes alike. Other bytes
// become \x and two hex digits: a newline turns into \x0A. A backslash passes unchanged, so the
// original cannot always be told from the result.
std::string escape(std::string_view text)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // A plain char may be negative, which would index before the start of the hex table.
        auto u = static_cast<unsigned char>(c);
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default:
            if (u < 0x20 || u >= 0x7f) {
                out += "\\x";
                out += hex[u >> 4];
                out += hex[u & 15];
            } else {
                out += c;
            }
        }
    }
    return out;
}

// The query must already be percent-encoded, since only HTML escaping is done here; a byte beyond
// ASCII would end up as literal \x text in the address.
std::string front_link(const link_style &links, std::string_view query, std::string_view text)
{
    std::string href = links.program;
    if (!query.empty())
        href += "?" + std::string(query);
    return "<A HREF=\"" + escape(href) + "\">" + escape_text(text) + "</A>";
}

// The position must lie inside the text, as its first byte is read unchecked. Gives 2 to 4 for a
// well-formed sequence and 0 for all else, plain ASCII included, so callers must step over such
// bytes themselves.
std::size_t utf8_sequence(std::string_view text, std::size_t at)
{
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[at + k]); };
    unsigned char c = byte(0);
    // Lead bytes c0 and c1 could only begin overlong forms, and those from f5 up would pass
    // U+10FFFF.
    std::size_t length = c >= 0xf0 && c < 0xf5 ? 4 : c >= 0xe0 && c < 0xf0 ? 3 : c >= 0xc2 && c < 0xe0 ? 2 : 0;
    if (length == 0 || at + length > text.size())
        return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(k) & 0xc0) != 0x80)
            return 0;
    }
    unsigned char second = byte(1);
    // Refuses what the lead byte alone does not show: overlong forms after e0 and f0, surrogates
    // after ed, and values above U+10FFFF after f4. For example ed a0 80 would be U+D800.
    if ((c == 0xe0 && second < 0xa0) || (c == 0xed && second >= 0xa0) || (c == 0xf0 && second < 0x90) ||
        (c == 0xf4 && second >= 0x90))
        return 0;
    return length;
}

// Well-formed characters beyond ASCII are copied whole and the rest is escaped byte by byte, so é
// stays as it is while a lone c3 byte shows as \xC3.
std::string escape_text(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t length = utf8_sequence(text, i);
        if (length > 0) {
            out.append(text.substr(i, length));
            i += length;
        } else {
            out += escape(text.substr(i, 1));
            ++i;
        }
    }
    return out;
}

// Leaves the body element open for the caller's content and page_end. The title is escaped here,
// so it is passed as plain text.
std::string page_start(const link_style &links, std::string_view title, std::string_view searched)
{
    std::string out = "<!DOCTYPE html>\n<HTML LANG=\"en\"><HEAD><META CHARSET=\"utf-8\">\n"
                      "<META NAME=\"viewport\" CONTENT=\"width=device-width, initial-scale=1\">\n<TITLE>" +
                      escape_text(title) + "</TITLE>\n";
    if (!links.stylesheet.empty())
        out += "<LINK REL=\"stylesheet\" HREF=\"" + escape(links.stylesheet) + "\">\n";
    out += "</HEAD>\n<BODY>\n<DIV CLASS=\"bar\">" + front_link(links, "", "Manual") + "\n" +
           search_form(links, searched) + "</DIV>\n";
    return out;
}

std::string search_form(const link_style &links, std::string_view searched)
{
    std::string out = "<FORM METHOD=\"GET\" ACTION=\"" + escape(links.program) + "\" ROLE=\"search\">"
                      "<INPUT TYPE=\"search\" NAME=\"q\" VALUE=\"" + escape_text(searched) +
                      "\" PLACEHOLDER=\"ls, printf(3), ssh_config.5\" ARIA-LABEL=\"Page name or words\">";
    if (!links.language.empty())
        out += "<INPUT TYPE=\"hidden\" NAME=\"lang\" VALUE=\"" + escape(links.language) + "\">";
    // The order of the buttons matters: Enter in the field acts as the first one, which sends no
    // "in" value, while the second adds in=text.
    return out + "<BUTTON TYPE=\"submit\">Find</BUTTON>"
                 "<BUTTON TYPE=\"submit\" NAME=\"in\" VALUE=\"text\">Search text</BUTTON></FORM>";
}

std::string page_end() { return "</BODY></HTML>\n"; }

// A space becomes %20 rather than a plus sign, and & and = are encoded too, so a value cannot run
// into the next parameter.
std::string form_value(std::string_view text)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : text) {
        auto u = static_cast<unsigned char>(c);
        bool plain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' ||
                     c == '_' || c == '-' || c == ':' || c == '@';
        if (plain) {
            out += c;
        } else {
            out += '%';
            out += hex[u >> 4];
            out += hex[u & 15];
        }
    }
    return out;
}

std::string_view status_text(int status)
{
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 302: return "Found";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 503: return "Service Unavailable";
    // Covers 500 and every status not listed, so a new status needs its own case.
    default: return "Internal Server Error";
    }
}

std::string response(int status, std::string_view type, std::string_view headers, std::string_view body)
{
    std::string out;
    // CGI servers take a missing Status line as 200.
    if (status != 200)
        out = "Status: " + std::to_string(status) + " " + std::string(status_text(status)) + "\n";
    out += "Content-Type: " + std::string(type) + "\n";
    // Each extra header must end in its own newline, or the one added next would end that header
    // instead of making the blank line before the body.
    out += headers;
    out += "\n";
    out += body;
    return out;
}

std::string response(int status, std::string_view body)
{
    return response(status, "text/html; charset=utf-8", {}, body);
}

// Works without link settings, so serve() can use it when the settings themselves could not be
// read.
std::string error_body(int status, std::string_view reason, std::string_view shown)
{
    std::string title = std::to_string(status) + " " + std::string(status_text(status));
    std::string body = page_head + title + "</TITLE></HEAD>\n<BODY>\n<H1>" + title + "</H1>\n<P>" +
                       escape(reason) + "</P>\n";
    if (!shown.empty())
        body += "<P>Received: <CODE>" + escape(shown) + "</CODE></P>\n";
    return body + "</BODY></HTML>\n";
}

std::string error_body(const link_style &links, int status, std::string_view reason, std::string_view shown)
{
    std::string title = std::to_string(status) + " " + std::string(status_text(status));
    std::string body = page_start(links, title) + "<H1>" + title + "</H1>\n<P>" + escape(reason) + "</P>\n";
    if (!shown.empty())
        body += "<P>Received: <CODE>" + escape(shown) + "</CODE></P>\n";
    return body + page_end();
}

std::string invalid_page_body(std::string_view shown)
{
    // The array is made a string first because two character arrays cannot be joined with a plus.
    return std::string(page_head) + "Invalid Manpage</TITLE></HEAD>\n<BODY>\n<H1>Invalid Manpage</H1>\n<P>The requested file " +
           escape(shown) + " is not a valid (unformatted) man page.</P>\n</BODY></HTML>\n";
}

}  // namespace darvaze
