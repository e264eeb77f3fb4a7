// The words of a converted page, for the full-text index: the text of its
// section headings and of its body, read from the converter's HTML
// (tags dropped, character references decoded, blanks collapsed), without
// the title block, the index of headings and the signature.
#pragma once

#include <string>
#include <string_view>

namespace darvaze {

struct page_text {
    std::string headings;  // the headings, " | " between them
    std::string body;      // everything else
};

// `charset` is the one the document declares ("UTF-8", "ISO-8859-1"):
// the result is UTF-8 either way, without control characters.
page_text text_of_page(std::string_view html, std::string_view charset);

// A text as valid UTF-8: ISO-8859-1 bytes converted when `latin1`,
// otherwise bytes that form no character dropped; control characters
// become blanks.
std::string as_utf8(std::string_view text, bool latin1);

}  // namespace darvaze
