#include "page_dress.h"

#include <cstdint>

#include "html.h"

namespace darvaze {

std::string ascii_html(std::string_view html)
{
    std::string out;
    out.reserve(html.size());
    for (std::size_t i = 0; i < html.size();) {
        auto c = static_cast<unsigned char>(html[i]);
        std::size_t length = c < 0x80 ? 0 : utf8_sequence(html, i);
        if (length == 0) {
            out += c < 0x80 ? html[i] : '?';
            ++i;
            continue;
        }
        std::uint32_t code = c & (length == 2 ? 0x1f : length == 3 ? 0x0f : 0x07);
        for (std::size_t k = 1; k < length; ++k)
            code = code << 6 | (static_cast<unsigned char>(html[i + k]) & 0x3f);
        out += "&#" + std::to_string(code) + ";";
        i += length;
    }
    return out;
}

std::string dress_document(const std::string &document, const page_dressing &dressing)
{
    std::string answer = dress_page("Content-Type: text/html\n\n" + document, dressing);
    return answer.substr(answer.find("\n\n") + 2);
}

std::string dress_page(const std::string &answer, const page_dressing &dressing)
{
    std::size_t head_end = answer.find("\n\n");
    std::size_t body = answer.find("<BODY>");
    if (answer.rfind("Content-Type: text/html", 0) != 0 || head_end == std::string::npos ||
        body == std::string::npos || body > 4096 + head_end)
        return answer;
    // From the end to the start, so that each place found stays where it is.
    std::string out = answer;
    out.insert(body + 6, "\n" + ascii_html(dressing.bar));
    std::size_t close_head = out.rfind("</HEAD>", body);
    if (close_head != std::string::npos && close_head > head_end && !dressing.head.empty())
        out.insert(close_head, ascii_html(dressing.head));
    std::size_t html = out.find("<HTML>", head_end);
    if (html != std::string::npos && html < body && !dressing.language.empty())
        out.replace(html, 6, "<HTML LANG=\"" + escape(dressing.language) + "\">");
    if (dressing.varies_by_language)
        out.insert(head_end + 1, "Vary: Accept-Language\n");
    return out;
}

}  // namespace darvaze
