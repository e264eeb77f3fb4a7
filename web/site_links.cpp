/*
 * Rewrites the anchors of converted HTML in one pass from front to back, copying everything
 * between them unchanged. rewrite_links takes each address that starts with the program's address,
 * decodes what follows it, and asks the caller's resolver for the page's place in the site. The
 * answer decides whether the anchor gets a new address or is reduced to its text. address_of_file
 * works the other way round: it turns a plain file name into text fit for an address.
 */
#include "site_links.h"

#include "html.h"

namespace darvaze {

namespace {

// Decodes the character references the converter writes into addresses
// (&amp; and friends), so that the name can be looked up.
std::string unreferenced(std::string_view text)
{
    static const std::pair<std::string_view, char> names[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}};
    std::string out;
    // The text is read once, and what a reference gives is not looked at again: "&amp;lt;" becomes
    // "&lt;" and not "<". A "&" that starts none of the listed names is copied as it is.
    for (std::size_t i = 0; i < text.size(); ++i) {
        bool replaced = false;
        if (text[i] == '&') {
            for (const auto &[name, c] : names) {
                if (text.substr(i, name.size()) == name) {
                    out += c;
                    // One less than the name's length, since the loop's own step adds the last
                    // one.
                    i += name.size() - 1;
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced)
            out += text[i];
    }
    return out;
}

}  // namespace

// Works on bytes, so a character of several bytes becomes several escapes: "é" in UTF-8 gives
// "%C3%A9". "/" stays, which lets a whole relative path be passed. "%" is itself encoded, so a
// name must go through here only once.
std::string address_of_file(std::string_view file)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : file) {
        // Where char is signed, bytes from 128 up are negative and would index outside `hex`.
        auto u = static_cast<unsigned char>(c);
        bool plain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' ||
                     c == '_' || c == '-' || c == '~' || c == '/' || c == '+' || c == '@';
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

// `at` is the first character of `html` not yet copied, and each branch moves it past what it
// wrote or dropped. The search is for the exact spelling of the converter's anchors, so an anchor
// written otherwise is copied like ordinary text.
std::string rewrite_links(std::string_view html, std::string_view program, std::string_view contents,
                          const page_resolver &resolve)
{
    static const std::string_view open = "<A HREF=\"";
    std::string out;
    out.reserve(html.size() + html.size() / 16);
    std::size_t at = 0;
    for (;;) {
        std::size_t start = html.find(open, at);
        if (start == std::string_view::npos)
            break;
        std::size_t href = start + open.size();
        std::size_t quote = html.find('"', href);
        std::size_t tag_end = quote == std::string_view::npos ? quote : html.find('>', quote);
        // An anchor cut off before its quote or its ">" ends the pass; the append after the loop
        // copies it unchanged.
        if (tag_end == std::string_view::npos)
            break;
        std::string_view address = html.substr(href, quote - href);
        out.append(html.substr(at, start - at));
        at = start;
        std::optional<std::string> target;
        bool unwrap = false;
        if (address.substr(0, program.size()) == program) {
            std::string_view rest = address.substr(program.size());
            if (rest.empty()) {
                target = std::string(contents);
            } else if (rest[0] == '?' || rest[0] == '/') {
                std::string query = unreferenced(rest.substr(1));
                // The first "+" divides section and name, so "1+g++" asks for "g++" in section
                // "1". Without a "+", or with one at the very start, the whole text is the name
                // and the section is empty.
                std::size_t plus = query.find('+');
                if (plus != std::string::npos && plus > 0)
                    target = resolve(std::string_view(query).substr(0, plus), std::string_view(query).substr(plus + 1));
                else
                    target = resolve({}, query);
                unwrap = !target;
            } else {
                // The address merely begins with the same letters, as "/man/x2" does for the
                // program "/man/x".
                unwrap = true;
            }
        } else if (address.substr(0, 5) == "file:") {
            unwrap = true;
        }
        if (unwrap) {
            // The anchor's text without the anchor.
            std::size_t close = html.find("</A>", tag_end + 1);
            if (close == std::string_view::npos)
                close = html.size();
            out.append(html.substr(tag_end + 1, close - tag_end - 1));
            // 4 is the length of "</A>"; when the closing tag is missing there is nothing to skip.
            at = close == html.size() ? close : close + 4;
            continue;
        }
        if (target) {
            out += "<A HREF=\"" + escape(*target) + "\"";
            // Only the start of the tag up to the closing quote is replaced. Any further
            // attributes, the ">" and the text are copied by the next round.
            at = quote + 1;
            continue;
        }
        out.append(html.substr(start, tag_end + 1 - start));
        at = tag_end + 1;
    }
    out.append(html.substr(at));
    return out;
}

}  // namespace darvaze
