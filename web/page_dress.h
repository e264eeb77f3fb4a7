// What the front adds to a converted page: the page's language on its
// <HTML> element, links to its other languages in its head, and the
// front's bar on top of its body. What is added is ASCII (other
// characters as references), so that it reads the same in a page of any
// character set.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace darvaze {

struct page_dressing {
    std::string language;          // for <HTML LANG>, as HTML writes it ("de", "pt-BR")
    std::string head;              // elements for the head (alternate links)
    std::string bar;               // the bar, behind <BODY>
    bool varies_by_language = false;  // the visitor's Accept-Language chose the page
};

// The converter's answer with the dressing, as pieces to send without
// joining them (a long page is not copied): views of the answer and of
// `added`, which holds what the dressing adds; the first piece holds the
// whole header block. An answer that is not the converter's document (an
// error page) is the one piece.
struct dressed_answer {
    std::vector<std::string> added;
    std::vector<std::string_view> pieces;
};
void dress_answer(std::string_view answer, const page_dressing &dressing, dressed_answer &out);

// The same, joined.
std::string dress_page(const std::string &answer, const page_dressing &dressing);

// The same for a document without the CGI header (a page of the static
// site).
std::string dress_document(const std::string &document, const page_dressing &dressing);

// HTML with every character beyond ASCII written as a numeric reference.
std::string ascii_html(std::string_view html);

}  // namespace darvaze
