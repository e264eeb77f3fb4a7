#include "html.h"

namespace darvaze {

namespace {

const char page_head[] = "<!DOCTYPE html>\n<HTML><HEAD><META CHARSET=\"utf-8\"><TITLE>";

std::string link(const link_style &links, std::string_view query, std::string_view text)
{
    std::string href = links.program;
    if (!query.empty())
        href += "?" + std::string(query);
    return "<A HREF=\"" + escape(href) + "\">" + escape(text) + "</A>";
}

}  // namespace

std::string escape(std::string_view text)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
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
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 503: return "Service Unavailable";
    default: return "Internal Server Error";
    }
}

std::string response(int status, std::string_view body)
{
    std::string head;
    if (status != 200)
        head = "Status: " + std::to_string(status) + " " + std::string(status_text(status)) + "\n";
    head += "Content-Type: text/html; charset=utf-8\n\n";
    return head + std::string(body);
}

std::string error_body(int status, std::string_view reason, std::string_view shown)
{
    std::string title = std::to_string(status) + " " + std::string(status_text(status));
    std::string body = page_head + title + "</TITLE></HEAD>\n<BODY>\n<H1>" + title + "</H1>\n<P>" +
                       escape(reason) + "</P>\n";
    if (!shown.empty())
        body += "<P>Received: <CODE>" + escape(shown) + "</CODE></P>\n";
    return body + "</BODY></HTML>\n";
}

std::string invalid_page_body(std::string_view shown)
{
    return std::string(page_head) + "Invalid Manpage</TITLE></HEAD>\n<BODY>\n<H1>Invalid Manpage</H1>\n<P>The requested file " +
           escape(shown) + " is not a valid (unformatted) man page.</P>\n</BODY></HTML>\n";
}

std::string_view section_title(std::string_view section)
{
    if (section.empty())
        return {};
    switch (section[0]) {
    case '1': return "User commands";
    case '2': return "System calls";
    case '3': return "Library functions";
    case '4': return "Devices and special files";
    case '5': return "File formats";
    case '6': return "Games";
    case '7': return "Overviews and conventions";
    case '8': return "System administration";
    case '9': return "Kernel routines";
    case 'n': return "New";
    case 'l': return "Local";
    default: return {};
    }
}

std::string contents_body(const link_style &links, const std::vector<std::string> &sections)
{
    std::string body = std::string(page_head) + "Manual pages</TITLE></HEAD>\n<BODY>\n<H1>Manual pages</H1>\n";
    // The form goes to the front's address without the separator; its
    // fields arrive as name=...&section=....
    body += "<FORM METHOD=\"GET\" ACTION=\"" + escape(links.program) + "\">\n";
    body += "<LABEL>Page <INPUT TYPE=\"text\" NAME=\"name\" SIZE=\"30\"></LABEL>\n";
    body += "<LABEL>Section <SELECT NAME=\"section\">\n<OPTION VALUE=\"\">any</OPTION>\n";
    for (const std::string &s : sections)
        body += "<OPTION VALUE=\"" + escape(s) + "\">" + escape(s) + "</OPTION>\n";
    body += "</SELECT></LABEL>\n<INPUT TYPE=\"submit\" VALUE=\"Show\">\n</FORM>\n";
    body += "<H2>Sections</H2>\n";
    if (sections.empty()) {
        body += "<P>The manual path holds no sections.</P>\n";
    } else {
        body += "<UL>\n";
        for (const std::string &s : sections) {
            body += "<LI>" + link(links, "section=" + form_value(s), "Section " + s);
            std::string_view title = section_title(s);
            if (!title.empty())
                body += ": " + escape(title);
            body += "</LI>\n";
        }
        body += "</UL>\n";
    }
    return body + "</BODY></HTML>\n";
}

std::string section_body(const link_style &links, std::string_view section,
                         const std::vector<std::string> &names)
{
    std::string title = "Section " + std::string(section);
    std::string_view subtitle = section_title(section);
    if (!subtitle.empty())
        title += ": " + std::string(subtitle);
    std::string body = std::string(page_head) + escape(title) + "</TITLE></HEAD>\n<BODY>\n<H1>" + escape(title) +
                       "</H1>\n<P>" + link(links, "", "Return to Main Contents") + "</P>\n";
    if (names.empty()) {
        body += "<P>No pages.</P>\n";
    } else {
        body += "<UL>\n";
        for (const std::string &name : names)
            body += "<LI>" + link(links, "name=" + form_value(name) + "&section=" + form_value(section), name) + "</LI>\n";
        body += "</UL>\n";
    }
    return body + "</BODY></HTML>\n";
}

}  // namespace darvaze
