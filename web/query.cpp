#include "query.h"

#include <algorithm>

namespace darvaze {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_alnum(char c) { return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

int hex_value(char c)
{
    if (is_digit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

request refuse(std::string reason, std::string_view shown)
{
    request r;
    r.kind = request_kind::refused;
    r.reason = std::move(reason);
    r.shown = std::string(shown);
    return r;
}

// A section and a name, both decoded, become a page request, a section
// index or a refusal.
request checked(std::string section, std::string name, const std::vector<std::string> &sections)
{
    if (!section.empty()) {
        if (std::string why = section_problem(section); !why.empty())
            return refuse(why, section);
    }
    if (name.empty()) {
        request r;
        r.kind = section.empty() ? request_kind::contents : request_kind::section_index;
        r.section = std::move(section);
        return r;
    }
    if (std::string why = name_problem(name); !why.empty())
        return refuse(why, name);
    if (section.empty() && read_as_section(name, sections)) {
        request r;
        r.kind = request_kind::section_index;
        r.section = std::move(name);
        return r;
    }
    request r;
    r.kind = request_kind::page;
    r.section = std::move(section);
    r.name = std::move(name);
    return r;
}

// A search or keyword query: its text checked and its blanks trimmed.
request text_request(request_kind kind, std::string text)
{
    if (std::string why = search_problem(text); !why.empty())
        return refuse(why, text);
    std::size_t first = text.find_first_not_of(' ');
    std::size_t last = text.find_last_not_of(' ');
    request r;
    r.kind = kind;
    r.text = text.substr(first, last - first + 1);
    return r;
}

bool letter_ok(const std::string &letter)
{
    return letter.size() == 1 && ((letter[0] >= 'a' && letter[0] <= 'z') || letter[0] == '0');
}

request parse_form(std::string_view query, const std::vector<std::string> &sections)
{
    const std::string query_text(query);
    std::string name, section, letter, text, asset;
    bool have_name = false, have_section = false, have_letter = false, have_q = false, have_k = false,
         have_asset = false;
    while (!query.empty()) {
        std::size_t amp = query.find('&');
        std::string_view field = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        if (field.empty())
            continue;
        std::size_t eq = field.find('=');
        if (eq == std::string_view::npos)
            return refuse("a form field without a value", field);
        std::string_view key = field.substr(0, eq);
        std::string value;
        if (!percent_decode(field.substr(eq + 1), true, value))
            return refuse("a malformed %-escape", field);
        if (key == "name" && !have_name) {
            name = std::move(value);
            have_name = true;
        } else if (key == "section" && !have_section) {
            section = std::move(value);
            have_section = true;
        } else if (key == "letter" && !have_letter) {
            letter = std::move(value);
            have_letter = true;
        } else if ((key == "q" && !have_q) || (key == "k" && !have_k)) {
            (key == "q" ? have_q : have_k) = true;
            text = std::move(value);
        } else if (key == "asset" && !have_asset) {
            asset = std::move(value);
            have_asset = true;
        } else {
            return refuse("an unknown or repeated form field", key);
        }
    }
    int kinds = (have_name || have_section || have_letter) + have_q + have_k + have_asset;
    if (kinds > 1)
        return refuse("form fields that do not go together", query_text);
    if (have_asset) {
        if (asset != "manual.css")
            return refuse("no such file of the front", asset);
        request r;
        r.kind = request_kind::stylesheet;
        return r;
    }
    if (have_q || have_k)
        return text_request(have_q ? request_kind::search : request_kind::keywords, std::move(text));
    if (have_letter) {
        if (!letter_ok(letter))
            return refuse("a letter is one of a to z, or 0 for the rest", letter);
        if (section.empty() || !name.empty())
            return refuse("a letter goes with a section alone", query_text);
    }
    request r = checked(std::move(section), std::move(name), sections);
    if (r.kind == request_kind::section_index)
        r.letter = std::move(letter);
    return r;
}

// "SECTION+NAME", "NAME" or "SECTION"; `decode` for the raw query string.
request parse_words(std::string_view text, bool decode, const std::vector<std::string> &sections)
{
    auto decoded = [&](std::string_view part, std::string &out) {
        if (!decode) {
            out = std::string(part);
            return true;
        }
        return percent_decode(part, false, out);
    };
    std::size_t plus = text.find('+');
    if (plus != std::string_view::npos && plus > 0) {
        std::string head;
        if (!decoded(text.substr(0, plus), head))
            return refuse("a malformed %-escape", text);
        if (section_problem(head).empty() && (is_digit(head[0]) || read_as_section(head, sections))) {
            std::string name;
            if (!decoded(text.substr(plus + 1), name))
                return refuse("a malformed %-escape", text);
            if (name.empty())
                return refuse("a section without a page name", text);
            return checked(std::move(head), std::move(name), sections);
        }
    }
    std::string name;
    if (!decoded(text, name))
        return refuse("a malformed %-escape", text);
    if (name.empty())
        return refuse("an empty page name", text);
    return checked(std::string(), std::move(name), sections);
}

}  // namespace

bool percent_decode(std::string_view text, bool plus_is_blank, std::string &out)
{
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            if (i + 2 >= text.size())
                return false;
            int hi = hex_value(text[i + 1]), lo = hex_value(text[i + 2]);
            if (hi < 0 || lo < 0)
                return false;
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else if (c == '+' && plus_is_blank) {
            out += ' ';
        } else {
            out += c;
        }
    }
    return true;
}

std::string name_problem(std::string_view name)
{
    if (name.empty())
        return "an empty page name";
    if (name.size() > max_name)
        return "a page name longer than " + std::to_string(max_name) + " bytes";
    for (char c : name) {
        bool allowed = is_alnum(c) || c == '.' || c == '_' || c == '-' || c == '+' || c == ':' || c == '@';
        if (!allowed)
            return "a page name may hold only letters, digits and . _ - + : @";
    }
    if (name.front() == '.' || name.front() == '-')
        return "a page name may not begin with \".\" or \"-\"";
    if (name.find("..") != std::string_view::npos)
        return "a page name may not hold \"..\"";
    return {};
}

std::string search_problem(std::string_view text)
{
    if (text.size() > max_name)
        return "a search longer than " + std::to_string(max_name) + " bytes";
    for (char c : text) {
        auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u >= 0x7f || c == '<' || c == '>' || c == '"' || c == '\'' || c == '&' || c == '\\')
            return "a search may hold only printable ASCII characters other than < > \" ' & \\";
    }
    if (text.find_first_not_of(' ') == std::string_view::npos)
        return "an empty search";
    return {};
}

std::string section_problem(std::string_view section)
{
    if (section.empty())
        return "an empty section";
    if (section.size() > max_section)
        return "a section longer than " + std::to_string(max_section) + " bytes";
    if (!std::all_of(section.begin(), section.end(), is_alnum))
        return "a section may hold only letters and digits";
    return {};
}

bool read_as_section(std::string_view word, const std::vector<std::string> &sections)
{
    if (word.size() >= 1 && word.size() <= 4 && is_digit(word[0]) && (word.size() == 1 || !is_digit(word[1])))
        return true;
    return std::find(sections.begin(), sections.end(), word) != sections.end();
}

request parse_request(const query_source &source, const std::vector<std::string> &sections)
{
    const std::string &info = source.path_info;
    if (!info.empty() && info != "/") {
        if (info.size() > max_query)
            return refuse("a query longer than " + std::to_string(max_query) + " bytes", info.substr(0, 64));
        std::string_view rest(info);
        if (rest.front() == '/')
            rest.remove_prefix(1);
        if (rest.find('/') != std::string_view::npos)
            return refuse("a query may not hold \"/\"", info);
        return parse_words(rest, false, sections);
    }
    const std::string &query = source.query_string;
    if (query.empty())
        return request{};
    if (query.size() > max_query)
        return refuse("a query longer than " + std::to_string(max_query) + " bytes", query.substr(0, 64));
    if (query.find('=') != std::string::npos)
        return parse_form(query, sections);
    return parse_words(query, true, sections);
}

}  // namespace darvaze
