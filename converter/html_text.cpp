/*
 * Copies text character by character into a new string, writing markup characters as entities.
 * Both public functions share one switch for this, but the second also passes over whole tags.
 */
#include "html_text.h"

namespace parvane {

namespace {

void append_entity_or_char(std::string &out, char c)
{
    switch (c) {
    case '&': out += "&amp;"; break;
    case '<': out += "&lt;"; break;
    case '>': out += "&gt;"; break;
    case '"': out += "&quot;"; break;
    default: out += c;
    }
}

bool is_tag_name_start(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '/'; }

}  // namespace

std::string html_text(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        append_entity_or_char(out, c);
    return out;
}

std::string attribute_text(std::string_view html)
{
    std::string out;
    out.reserve(html.size());
    for (std::size_t i = 0; i < html.size(); i++) {
        char c = html[i];
        // A '<' not followed by a letter or slash, as in "a < b", or one with no later '>', is no
        // tag and becomes an entity below.
        if (c == '<' && i + 1 < html.size() && is_tag_name_start(html[i + 1])) {
            std::size_t close = html.find('>', i);
            if (close != std::string_view::npos) {
                i = close;
                continue;
            }
        }
        // '&' passes through unchanged, since encoding it again would spoil entities already
        // present.
        if (c == '<' || c == '>' || c == '"')
            append_entity_or_char(out, c);
        else
            out += c;
    }
    return out;
}

}  // namespace parvane
