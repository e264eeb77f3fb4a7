/*
 * Tells whether a page's text holds a word, with the work split between construction and search.
 * The constructor cuts the word at its newlines and makes each line either a literal with a shift
 * table or a pattern object of the platform. A search tries the literals first, then the patterns,
 * and the first hit ends it.
 */
#include "page_match.h"

namespace tovik {

namespace {

unsigned char fold(unsigned char c, bool ignore_case)
{
    return ignore_case && c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

} // namespace

bool is_plain_word(std::string_view word)
{
    return word.find_first_of("\\.[]*^$") == std::string_view::npos;
}

page_matcher::page_matcher(const std::string &word, bool ignore_case) : ignore_case_(ignore_case)
{
    std::size_t start = 0;
    for (;;) {
        std::size_t end = word.find('\n', start);
        const std::string line = word.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (is_plain_word(line)) {
            literal plain;
            for (char c : line)
                plain.text += static_cast<char>(fold(static_cast<unsigned char>(c), ignore_case));
            const std::size_t m = plain.text.size();
            plain.shift.fill(m);
            // The last byte is left out, since its shift would be 0 and the search could stand
            // still. For "page" the shifts are p 3, a 2, g 1 and 4 for any other byte.
            for (std::size_t i = 0; i + 1 < m; ++i)
                plain.shift[static_cast<unsigned char>(plain.text[i])] = m - 1 - i;
            literals_.push_back(std::move(plain));
        } else {
            patterns_.push_back(std::make_unique<platform::basic_pattern>(line, ignore_case));
        }
        // A word that ends in a newline yields one more, empty line, which matches any text that
        // is not empty.
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
}

bool page_matcher::search_literal(const literal &word, std::string_view text) const
{
    const std::size_t m = word.text.size();
    // An empty word matches every line.
    if (m == 0)
        return true;
    const unsigned char *t = reinterpret_cast<const unsigned char *>(text.data());
    const unsigned char *p = reinterpret_cast<const unsigned char *>(word.text.data());
    for (std::size_t at = 0; at + m <= text.size();) {
        std::size_t i = m;
        while (i > 0 && fold(t[at + i - 1], ignore_case_) == p[i - 1])
            --i;
        if (i == 0)
            return true;
        // With "page" in "a page", the first window "a pa" ends in a, so the search moves on 2
        // bytes and matches there.
        at += word.shift[fold(t[at + m - 1], ignore_case_)];
    }
    return false;
}

bool page_matcher::search(std::string_view text) const
{
    // A text of no lines holds nothing; the newline that ends the last line
    // ends it, and leaves no empty line behind it.
    if (text.empty())
        return false;
    if (text.back() == '\n')
        text.remove_suffix(1);
    for (const literal &word : literals_)
        if (search_literal(word, text))
            return true;
    for (const auto &pattern : patterns_)
        if (pattern->search(text))
            return true;
    return false;
}

} // namespace tovik
