// Patterns through the C library's regular expressions, which read grep's
// basic syntax (and the GNU extensions where the library has them).
#include "platform.h"

#include <regex.h>

namespace tovik::platform {

struct basic_pattern::compiled {
    regex_t expression;
};

// REG_NEWLINE: "^", "$" and the lists that do not name a newline work line
// by line, so the whole text is searched at once.
basic_pattern::basic_pattern(const std::string &pattern, bool ignore_case)
{
    auto made = std::make_unique<compiled>();
    int flags = REG_NOSUB | REG_NEWLINE | (ignore_case ? REG_ICASE : 0);
    if (::regcomp(&made->expression, pattern.c_str(), flags) == 0)
        compiled_ = std::move(made);
}

basic_pattern::~basic_pattern()
{
    if (compiled_)
        ::regfree(&compiled_->expression);
}

// REG_STARTEND: the text is the bytes given, null bytes included.
bool basic_pattern::search(std::string_view text) const
{
    if (!compiled_)
        return false;
    regmatch_t range[1];
    range[0].rm_so = 0;
    range[0].rm_eo = static_cast<regoff_t>(text.size());
    return ::regexec(&compiled_->expression, text.data(), 1, range, REG_STARTEND) == 0;
}

} // namespace tovik::platform
