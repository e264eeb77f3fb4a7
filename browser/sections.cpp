#include "sections.h"

#include "config.h"
#include "options.h"
#include "platform.h"

#include <algorithm>

namespace tovik {

std::vector<std::string> get_section_list()
{
    if (!opt.colon_sep_section_list) {
        if (auto value = platform::getenv("MANSECT"))
            opt.colon_sep_section_list = *value;
        else
            opt.colon_sep_section_list = getval("MANSECT");
    }
    const std::string &list = *opt.colon_sep_section_list;
    std::vector<std::string> sections;
    std::size_t start = 0;
    while (sections.size() < section_list_limit) {
        std::size_t end = list.find(';', start);
        sections.push_back(list.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return sections;
}

namespace {

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

std::optional<std::string> is_section(const std::string &name)
{
    bool numbered = !name.empty() && is_digit(name[0]) && (name.size() < 2 || !is_digit(name[1])) &&
                    name.size() <= 4;
    if (numbered || std::find(opt.section_list.begin(), opt.section_list.end(), name) != opt.section_list.end())
        return name;
    return std::nullopt;
}

} // namespace tovik
