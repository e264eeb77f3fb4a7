/*
 * Splits the configured section list into names and decides whether an argument is a section.
 * get_section_list cuts the text at ";" and hands each piece to add_names, which cuts it again at
 * blanks. is_section tests against opt.section_list, which browse fills from get_section_list once
 * the options are read; before that only the digit rule can match.
 */
#include "sections.h"

#include "config.h"
#include "options.h"
#include "platform.h"

#include <algorithm>

namespace tovik {

namespace {

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

// The names of one ";"-separated piece: its blank-separated words, or the
// piece itself (an empty name) when it holds none.
void add_names(std::string_view piece, std::vector<std::string> &sections)
{
    bool any = false;
    std::size_t i = 0;
    while (i < piece.size() && sections.size() < section_list_limit) {
        while (i < piece.size() && is_blank(piece[i]))
            ++i;
        std::size_t start = i;
        while (i < piece.size() && !is_blank(piece[i]))
            ++i;
        if (i > start) {
            sections.emplace_back(piece.substr(start, i - start));
            any = true;
        }
    }
    // "1;;3" gives "1", "" and "3", and an empty list gives one empty name.
    if (!any && sections.size() < section_list_limit)
        sections.emplace_back();
}

} // namespace

std::vector<std::string> get_section_list()
{
    // The text found is kept in opt, so a later call does not look it up again.
    if (!opt.colon_sep_section_list) {
        if (auto value = platform::getenv("MANSECT"))
            opt.colon_sep_section_list = *value;
        else
            opt.colon_sep_section_list = getval("MANSECT");
    }
    const std::string_view list = *opt.colon_sep_section_list;
    std::vector<std::string> sections;
    std::size_t start = 0;
    while (sections.size() < section_list_limit) {
        std::size_t end = list.find(';', start);
        add_names(list.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start), sections);
        if (end == std::string_view::npos)
            break;
        // After a trailing ";" start equals the size, which substr accepts.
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
    // "3pm" passes, "10" fails on its second digit and "3perl" on its length.
    bool numbered = !name.empty() && is_digit(name[0]) && (name.size() < 2 || !is_digit(name[1])) &&
                    name.size() <= 4;
    if (numbered || std::find(opt.section_list.begin(), opt.section_list.end(), name) != opt.section_list.end())
        return name;
    return std::nullopt;
}

} // namespace tovik
