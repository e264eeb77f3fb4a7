// What the search of every page's source looks for (-K): the word, taken as
// grep's basic pattern, in any case unless the exact case is asked for. A
// word that holds none of the pattern's special characters is searched for
// by the browser itself; any other goes to the system's matcher. A word of
// several lines stands for each of its lines, as grep takes it.
#pragma once

#include "platform.h"

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tovik {

class page_matcher {
public:
    page_matcher(const std::string &word, bool ignore_case);
    // True when one of the lines of text holds the word.
    bool search(std::string_view text) const;

private:
    // A word searched for as it is (Horspool's search, the bytes folded to
    // lower case when the case does not count).
    struct literal {
        std::string text;
        std::array<std::size_t, 256> shift{};
    };
    bool search_literal(const literal &word, std::string_view text) const;

    bool ignore_case_;
    std::vector<literal> literals_;
    std::vector<std::unique_ptr<platform::basic_pattern>> patterns_;
};

// True when word holds none of the special characters of grep's basic
// patterns.
bool is_plain_word(std::string_view word);

} // namespace tovik
