/*
 * Gives names of three or more characters integer codes and finds the name again from its code.
 * Definitions add entries, references only look them up, and shorter names bypass both tables
 * through name_code.
 */
#include "long_names.h"

#include <string>
#include <unordered_map>
#include <vector>

#include "state.h"

namespace parvane {

namespace {

std::unordered_map<std::string, int> codes;
std::vector<std::string> names;  // names[code - first_long_name_code]

// A name ends at white space, the end of the text or an escape (names hold
// no escapes: in ".IP\(bu" the name is IP).
bool ends_name(char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == 0 || (escapesym && ch == escapesym); }

int short_name_code(std::string_view name)
{
    // A lone character is paired with a blank, as read_defined_name pairs the X of "X 5".
    return name.size() == 1 ? name_code(name[0], ' ') : name_code(name[0], name[1]);
}

}  // namespace

int define_name_code(std::string_view name)
{
    if (name.empty())
        return 0;
    if (name.size() <= 2)
        return short_name_code(name);
    std::string key(name);
    auto it = codes.find(key);
    if (it != codes.end())
        return it->second;
    // The code follows the index in names: the third long name gets 65536 + 2 = 65538.
    int code = first_long_name_code + static_cast<int>(names.size());
    names.push_back(key);
    codes.emplace(std::move(key), code);
    return code;
}

int find_name_code(std::string_view name)
{
    if (name.empty())
        return 0;
    if (name.size() <= 2)
        return short_name_code(name);
    auto it = codes.find(std::string(name));
    return it == codes.end() ? 0 : it->second;
}

std::string_view long_name_of(int code)
{
    if (code < first_long_name_code)
        return {};
    std::size_t i = static_cast<std::size_t>(code - first_long_name_code);
    // The view points into names, so a later definition or reset can invalidate it.
    return i < names.size() ? std::string_view(names[i]) : std::string_view();
}

char *name_end(char *name)
{
    while (!ends_name(*name))
        name++;
    return name;
}

char *read_defined_name(char *c, int *code)
{
    char *end = name_end(c);
    if (end - c >= 3) {
        *code = define_name_code(std::string_view(c, static_cast<std::size_t>(end - c)));
        return end;
    }
    if (*c == 0 || *c == '\n') {
        *code = 0;
        return c;
    }
    *code = name_code(c[0], c[1]);
    // A newline or terminator behind a single character stays unread; a blank there is passed.
    return c[1] == 0 || c[1] == '\n' ? c + 1 : c + 2;
}

void reset_long_names()
{
    // Both tables empty together, because numbering restarts at 65536.
    codes.clear();
    names.clear();
}

}  // namespace parvane
