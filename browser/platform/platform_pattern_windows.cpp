// Patterns through the C++ library's regular expressions in their basic
// grammar, the system having no matcher of grep's syntax: line by line.
#include "platform.h"

#include <regex>

namespace tovik::platform {

struct basic_pattern::compiled {
    std::regex expression;
};

basic_pattern::basic_pattern(const std::string &pattern, bool ignore_case)
{
    try {
        auto flags = std::regex::basic | std::regex::nosubs;
        if (ignore_case)
            flags |= std::regex::icase;
        compiled_ = std::make_unique<compiled>(compiled{std::regex(pattern, flags)});
    } catch (const std::regex_error &) {
        compiled_.reset();
    }
}

basic_pattern::~basic_pattern() = default;

bool basic_pattern::search(std::string_view text) const
{
    if (!compiled_)
        return false;
    try {
        while (!text.empty()) {
            std::size_t end = text.find('\n');
            std::string_view line = text.substr(0, end);
            if (std::regex_search(line.begin(), line.end(), compiled_->expression))
                return true;
            if (end == std::string_view::npos)
                break;
            text.remove_prefix(end + 1);
        }
    } catch (const std::regex_error &) {
    }
    return false;
}

} // namespace tovik::platform
