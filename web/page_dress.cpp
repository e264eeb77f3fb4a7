/*
 * Inserts the language, head links and bar into a converted page without copying the page.
 * dress_answer finds the insertion points, sorts them by position and emits alternating views of
 * the original answer and of the added texts; dress_page joins these, and dress_document wraps a
 * bare document in a header so that it can take the same path. The pieces point into both the
 * answer and out.added, so both must stay alive and unchanged until the pieces are sent.
 */
#include "page_dress.h"

#include <algorithm>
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
        // The lead byte gives its low bits, each following byte six more: C3 A9 gives 3, then 3 *
        // 64 + 41 = 233, written "&#233;".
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
    // The first blank line ends the header block even when a Vary line was added, so exactly the
    // document remains.
    return answer.substr(answer.find("\n\n") + 2);
}

void dress_answer(std::string_view answer, const page_dressing &dressing, dressed_answer &out)
{
    out.added.clear();
    out.pieces.clear();
    std::size_t head_end = answer.find("\n\n");
    std::size_t body = answer.find("<BODY>");
    // Without the expected header, or with no <BODY> within about 4096 bytes of it, the answer
    // goes out untouched.
    if (answer.rfind("Content-Type: text/html", 0) != 0 || head_end == std::string_view::npos ||
        body == std::string_view::npos || body > 4096 + head_end) {
        out.pieces.push_back(answer);
        return;
    }
    // What is added, each at its place in the answer (all behind the
    // header block), in the order of the places.
    struct edit {
        std::size_t at, replaced;
        std::string text;
    };
    std::vector<edit> edits;
    std::size_t html = answer.find("<HTML>", head_end);
    if (html != std::string_view::npos && html < body && !dressing.language.empty())
        edits.push_back({html, 6, "<HTML LANG=\"" + escape(dressing.language) + "\">"});
    std::size_t close_head = answer.rfind("</HEAD>", body);
    if (close_head != std::string_view::npos && close_head > head_end && !dressing.head.empty())
        edits.push_back({close_head, 0, ascii_html(dressing.head)});
    edits.push_back({body + 6, 0, "\n" + ascii_html(dressing.bar)});
    std::stable_sort(edits.begin(), edits.end(), [](const edit &a, const edit &b) { return a.at < b.at; });
    // Views into `added` stay where they are: it is not grown beyond this.
    out.added.reserve(edits.size() + 1);
    // Takes the header up to its last line's newline, so a Vary line can go in before the blank
    // line is put back.
    out.added.push_back(std::string(answer.substr(0, head_end + 1)) +
                        (dressing.varies_by_language ? "Vary: Accept-Language\n" : "") + "\n");
    out.pieces.push_back(out.added.back());
    // Skips the two newlines that the first piece already holds.
    std::size_t from = head_end + 2;
    for (edit &e : edits) {
        out.pieces.push_back(answer.substr(from, e.at - from));
        out.added.push_back(std::move(e.text));
        out.pieces.push_back(out.added.back());
        // Skips what the edit replaces: 6 characters for "<HTML>", none for pure insertions.
        from = e.at + e.replaced;
    }
    out.pieces.push_back(answer.substr(from));
}

std::string dress_page(const std::string &answer, const page_dressing &dressing)
{
    dressed_answer dressed;
    dress_answer(answer, dressing, dressed);
    std::string out;
    for (std::string_view p : dressed.pieces)
        out += p;
    return out;
}

}  // namespace darvaze
