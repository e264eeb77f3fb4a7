// The snippet of a full-text hit: the piece of the page's text where the
// words searched for stand closest together, with those words marked.
// Found in the text itself, word by word as the index's tokenizer splits
// it, which costs far less on a long page than the index's own snippets.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace darvaze {

// What a query looks for: a word, or the words of a phrase in a row; the
// last one may be only the beginning of a word.
struct snippet_term {
    std::vector<std::string> words;  // lower case
    bool prefix = false;
};

// The words of a text as the index splits them: runs of letters, digits
// and characters beyond ASCII, ASCII letters lowered.
std::vector<std::string> words_of_text(std::string_view text);

// Up to `length` words of `text` around the place where the most of the
// terms occur, every occurrence in it between the bytes 1 and 2, and
// "…" where the text goes on; empty when no term occurs at all.
std::string snippet_of(std::string_view text, const std::vector<snippet_term> &terms, std::size_t length = 28);

}  // namespace darvaze
