/*
 * Turns a converted HTML page into two plain UTF-8 strings, one of its headings and one of its
 * remaining text. text_of_page first lets body_region cut away the title block, index and foot,
 * then converts the character set, then walks the result once, dropping tags and decoding
 * references, and finally collapses the blanks. The cut must come before the conversion, because
 * as_utf8 turns newlines into spaces and the classic foot is recognised by a newline.
 */
#include "page_text.h"

#include <cctype>
#include <cstdint>

#include "html.h"

namespace darvaze {

namespace {

bool iequal(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // toupper is undefined for negative values, which a plain char beyond ASCII may have.
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

void append_code_point(std::string &out, std::uint32_t c)
{
    // Control characters, surrogates and values past the Unicode range become a space, so that a
    // numeric reference cannot put invalid UTF-8 into the output.
    if (c < 0x20 || c == 0x7f || (c >= 0x80 && c < 0xa0) || (c >= 0xd800 && c < 0xe000) || c > 0x10ffff) {
        out += ' ';
    } else if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xc0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3f));
    } else if (c < 0x10000) {
        // For 0x2014, the dash of "&mdash;", the three bytes are E2 80 94.
        out += static_cast<char>(0xe0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (c & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (c & 0x3f));
    }
}

// A character reference at `at` ("&amp;", "&#169;", "&#xA9;"): appends
// what it stands for and returns its length; 0 when there is none.
std::size_t decode_reference(std::string_view text, std::size_t at, std::string &out)
{
    std::size_t semi = text.find(';', at);
    // The limit of 12 keeps a stray ampersand from pairing with a semicolon far behind it.
    if (semi == std::string_view::npos || semi - at > 12)
        return 0;
    std::string_view name = text.substr(at + 1, semi - at - 1);
    static const std::pair<std::string_view, std::uint32_t> named[] = {
        {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}, {"nbsp", ' '},
        {"copy", 0xa9}, {"reg", 0xae}, {"shy", 0xad}, {"mdash", 0x2014}, {"ndash", 0x2013}, {"hellip", 0x2026},
    };
    for (const auto &[key, code] : named) {
        if (name == key) {
            // A named soft hyphen becomes a space, as nbsp does by its table entry.
            append_code_point(out, code == 0xad ? 0x20 : code);
            return semi - at + 1;
        }
    }
    if (name.size() < 2 || name[0] != '#')
        return 0;
    bool hex = name[1] == 'x' || name[1] == 'X';
    std::string_view digits = name.substr(hex ? 2 : 1);
    // Eight digits cannot overflow 32 bits, neither as hexadecimal (FFFFFFFF) nor as decimal
    // (99999999).
    if (digits.empty() || digits.size() > 8)
        return 0;
    std::uint32_t value = 0;
    for (char c : digits) {
        int d = c >= '0' && c <= '9' ? c - '0'
                : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                              : -1;
        if (d < 0)
            return 0;
        value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(d);
    }
    append_code_point(out, value);
    return semi - at + 1;
}

// Tags in this list separate words, so "<P>one<P>two" does not become "onetwo"; other tags such as
// <B> add nothing, since they may stand inside a word.
bool is_block(std::string_view tag)
{
    static const std::string_view blocks[] = {"P",  "BR", "DT", "DD",    "DL",  "LI",  "UL",  "OL",
                                              "TR", "TD", "TH", "TABLE", "PRE", "DIV", "HR",  "BLOCKQUOTE",
                                              "H1", "H2", "H3", "H4",    "H5",  "H6",  "NAV", "CENTER"};
    for (std::string_view b : blocks) {
        if (iequal(tag, b))
            return true;
    }
    return false;
}

// H1 is left out, so its text goes to the body and not to the headings.
bool is_heading(std::string_view tag) { return iequal(tag, "H2") || iequal(tag, "H3") || iequal(tag, "H4"); }

std::string collapsed(const std::string &text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == ' ' || c == '\n' || c == '\t' || c == '\r') {
            // Testing out for emptiness drops leading blanks; the loop behind drops the trailing
            // one.
            if (!out.empty() && out.back() != ' ')
                out += ' ';
        } else {
            out += c;
        }
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

// The part of the document that holds the page's own text: the modern
// document's MAIN (its head, contents and foot around it), else what lies
// between the classic document's title block and its index.
std::string_view body_region(std::string_view html, std::string &without_index)
{
    std::size_t main = html.find("<MAIN>");
    std::size_t main_end = html.rfind("</MAIN>");
    // The result may be a view of html or of without_index, so the caller must keep both alive
    // while using it.
    if (main != std::string_view::npos && main_end != std::string_view::npos && main_end > main)
        return html.substr(main + 6, main_end - main - 6);
    std::size_t body = html.find("<BODY>");
    std::size_t start = body == std::string_view::npos ? 0 : body + 6;
    // The title block ends at the first rule.
    std::size_t rule = html.find("<HR>", start);
    if (rule != std::string_view::npos)
        start = rule + 4;
    std::size_t end = html.rfind("<HR>\nThis document was created by");
    // Each fallback is taken only when the end found so far lies before start, so the length
    // computed below cannot wrap.
    if (end == std::string_view::npos || end < start)
        end = html.rfind("</BODY>");
    if (end == std::string_view::npos || end < start)
        end = html.size();
    std::string_view region = html.substr(start, end - start);
    // The index of headings, up to the rule behind it.
    std::size_t index = region.find("<A NAME=\"index\">");
    if (index == std::string_view::npos)
        return region;
    std::size_t after = region.find("<HR>", index);
    without_index = std::string(region.substr(0, index));
    // If no rule follows the index, everything from the index on is dropped.
    if (after != std::string_view::npos)
        without_index += region.substr(after + 4);
    return without_index;
}

}  // namespace

std::string as_utf8(std::string_view text, bool latin1)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out += c < 0x20 || c == 0x7f ? ' ' : static_cast<char>(c);
            ++i;
        } else if (latin1) {
            // A Latin-1 byte equals its code point: E9 becomes C3 A9. Bytes 80 to 9F are control
            // characters there and become spaces.
            append_code_point(out, c);
            ++i;
        } else {
            std::size_t length = utf8_sequence(text, i);
            if (length > 0)
                out.append(text.substr(i, length));
            // A byte that starts no valid sequence is skipped alone, so reading resumes at the
            // next byte.
            i += length > 0 ? length : 1;
        }
    }
    return out;
}

page_text text_of_page(std::string_view html, std::string_view charset)
{
    std::string without_index;
    std::string_view region = body_region(html, without_index);
    std::string text = as_utf8(region, iequal(charset, "ISO-8859-1"));
    std::string headings, body;
    bool in_heading = false;
    for (std::size_t i = 0; i < text.size();) {
        char c = text[i];
        std::string &into = in_heading ? headings : body;
        if (c == '<') {
            std::size_t close = text.find('>', i);
            // An unfinished tag ends the walk; the text gathered before it is kept.
            if (close == std::string::npos)
                break;
            std::string_view tag(text.data() + i + 1, close - i - 1);
            // This has to be tested while the tag still has its attributes, which are cut off
            // further down.
            if (tag.rfind("A CLASS=\"permalink\"", 0) == 0) {
                // A heading's or term's permalink sign is not its text.
                std::size_t behind = text.find("</A>", close);
                i = behind == std::string::npos ? text.size() : behind + 4;
                continue;
            }
            bool ending = !tag.empty() && tag[0] == '/';
            if (ending)
                tag.remove_prefix(1);
            tag = tag.substr(0, tag.find_first_of(" \n\t"));
            if (is_heading(tag)) {
                // "<H2>NAME</H2><H2>SYNOPSIS</H2>" gives "NAME | SYNOPSIS |" after collapsing, and
                // the last separator is removed at the end. An end tag without an open heading
                // adds none.
                if (ending && in_heading)
                    headings += " | ";
                in_heading = !ending;
            }
            // in_heading may just have changed, so the target is chosen anew instead of using
            // into.
            if (is_block(tag))
                (in_heading ? headings : body) += ' ';
            i = close + 1;
        } else if (c == '&') {
            std::size_t length = decode_reference(text, i, into);
            // An ampersand that starts no known reference is kept as it stands. Decoded text is
            // not scanned again, so "&lt;" cannot open a tag.
            if (length == 0) {
                into += '&';
                ++i;
            } else {
                i += length;
            }
        } else {
            into += c;
            ++i;
        }
    }
    page_text out;
    out.headings = collapsed(headings);
    // Loops because empty headings at the end leave several separators in a row.
    while (out.headings.size() >= 2 && out.headings.compare(out.headings.size() - 2, 2, " |") == 0)
        out.headings.resize(out.headings.size() - 2);
    out.body = collapsed(body);
    return out;
}

}  // namespace darvaze
