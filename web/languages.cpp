/*
 * Reads, checks and compares the names of languages, which come in three spellings: the tree's
 * directories (pt_BR), HTML (pt-BR) and whatever a visitor sends. Comparisons pass both sides
 * through comparable(), so that case and the choice of "-" or "_" don't count. preferred_language
 * has accepted_ranges take the header apart and sort it, then tries the ranges in turn on the
 * languages at hand. Letters are tested as ASCII, so the locale plays no part, and no state is
 * kept between calls.
 */
#include "languages.h"

#include <algorithm>

namespace darvaze {

namespace {

bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return is_lower(c) || is_upper(c); }
char lower(char c) { return is_upper(c) ? static_cast<char>(c - 'A' + 'a') : c; }

// A language written for comparing: lower case, "-" between its parts.
std::string comparable(std::string_view text)
{
    std::string out;
    for (char c : text)
        out += c == '_' ? '-' : lower(c);
    return out;
}

struct accepted_range {
    std::string range;  // comparable form, or "*"
    // Thousandths, so that qualities compare as integers: q=0.85 is 850, and a range without a q
    // has 1000.
    int quality;        // 0 to 1000
};

// "de-DE,de;q=0.9,en;q=0.8" -> its ranges, best first; malformed items
// are left out.
std::vector<accepted_range> accepted_ranges(std::string_view header)
{
    std::vector<accepted_range> out;
    // The cut to 1024 bytes and the limit of 32 ranges bound the work a long header can cause.
    header = header.substr(0, 1024);
    while (!header.empty() && out.size() < 32) {
        std::size_t comma = header.find(',');
        std::string_view item = header.substr(0, comma);
        // The header moves on before the item is examined, so that a "continue" below goes to the
        // next item instead of meeting the same one again. Without a comma the rest becomes empty
        // and the loop ends.
        header = comma == std::string_view::npos ? std::string_view() : header.substr(comma + 1);
        auto trim = [](std::string_view s) {
            while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
                s.remove_prefix(1);
            while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
                s.remove_suffix(1);
            return s;
        };
        std::size_t semi = item.find(';');
        std::string_view range = trim(item.substr(0, semi));
        int quality = 1000;
        if (semi != std::string_view::npos) {
            // Whatever stands behind the first semicolon is taken as one parameter, so an item
            // with something other than a single q there is left out as a whole.
            std::string_view parameter = trim(item.substr(semi + 1));
            if (parameter.size() < 3 || lower(parameter[0]) != 'q' || parameter[1] != '=')
                continue;
            std::string_view value = parameter.substr(2);
            if (value.empty() || (value[0] != '0' && value[0] != '1'))
                continue;
            quality = (value[0] - '0') * 1000;
            if (value.size() > 1) {
                if (value[1] != '.' || value.size() > 5)
                    continue;
                // The digits add up with falling weight: "0.85" gives 0 + 8 * 100 + 5 * 10 = 850.
                // The size limit of 5 above allows three digits, so the scale is still 1 at the
                // last one. "1.5" comes to 1500 and is dropped below.
                int scale = 100;
                bool ok = true;
                for (char c : value.substr(2)) {
                    ok = ok && is_digit(c);
                    quality += (c - '0') * scale;
                    scale /= 10;
                }
                if (!ok || quality > 1000)
                    continue;
            }
        }
        if (range != "*" && !well_formed_language(range))
            continue;
        if (quality > 0)
            out.push_back({comparable(range), quality});
    }
    // The sort is stable so that ranges of equal quality stay in the header's order.
    std::stable_sort(out.begin(), out.end(),
                     [](const accepted_range &a, const accepted_range &b) { return a.quality > b.quality; });
    return out;
}

}  // namespace

std::string language_of_directory(std::string_view name)
{
    // i moves over one part after another, and a name is accepted when nothing is left at the end.
    // "man1" passes the first test with its three letters, but the "1" fits no later part, so it
    // is no language.
    std::size_t i = 0;
    while (i < name.size() && is_lower(name[i]))
        ++i;
    if (i < 2 || i > 3)
        return {};
    if (i < name.size() && name[i] == '_') {
        // The length is checked first, as the two letters behind the "_" are read directly.
        if (i + 3 > name.size() || !is_upper(name[i + 1]) || !is_upper(name[i + 2]))
            return {};
        i += 3;
    }
    // The key ends before the character set, which is checked for its form and then left out. The
    // modifier is put back on behind it: "sr_RS.UTF-8@latin" gives "sr_RS@latin".
    std::size_t key_end = i;
    if (i < name.size() && name[i] == '.') {
        std::size_t start = ++i;
        while (i < name.size() && (is_letter(name[i]) || is_digit(name[i]) || name[i] == '-'))
            ++i;
        if (i == start)
            return {};
    }
    std::string key(name.substr(0, key_end));
    if (i < name.size() && name[i] == '@') {
        std::size_t start = ++i;
        while (i < name.size() && is_lower(name[i]))
            ++i;
        if (i == start)
            return {};
        key += "@" + std::string(name.substr(start, i - start));
    }
    if (i != name.size())
        return {};
    return key;
}

std::string html_language(std::string_view language)
{
    std::size_t at = language.find('@');
    std::string out(language.substr(0, at));
    std::replace(out.begin(), out.end(), '_', '-');
    if (at != std::string_view::npos) {
        std::string_view modifier = language.substr(at + 1);
        if (modifier == "latin")
            out += "-Latn";
        else if (modifier == "cyrillic")
            out += "-Cyrl";
        else if (modifier.size() >= 5 && modifier.size() <= 8)
            out += "-" + std::string(modifier);
    }
    return out;
}

std::string language_name(std::string_view language)
{
    static const std::pair<std::string_view, std::string_view> names[] = {
        {"ar", "العربية"},
        {"bg", "Български"},
        {"ca", "Català"},
        {"cs", "Čeština"},
        {"da", "Dansk"},
        {"de", "Deutsch"},
        {"el", "Ελληνικά"},
        {"en", "English"},
        {"eo", "Esperanto"},
        {"es", "Español"},
        {"et", "Eesti"},
        {"eu", "Euskara"},
        {"fa", "فارسی"},
        {"fi", "Suomi"},
        {"fr", "Français"},
        {"gl", "Galego"},
        {"he", "עברית"},
        {"hr", "Hrvatski"},
        {"hu", "Magyar"},
        {"id", "Bahasa Indonesia"},
        {"it", "Italiano"},
        {"ja", "日本語"},
        {"ko", "한국어"},
        {"lt", "Lietuvių"},
        {"lv", "Latviešu"},
        {"mk", "Македонски"},
        {"nb", "Norsk bokmål"},
        {"nl", "Nederlands"},
        {"nn", "Norsk nynorsk"},
        {"pl", "Polski"},
        {"pt", "Português"},
        {"pt_BR", "Português (Brasil)"},
        {"ro", "Română"},
        {"ru", "Русский"},
        {"sk", "Slovenčina"},
        {"sl", "Slovenščina"},
        {"sr", "Српски"},
        {"sr@latin", "Srpski"},
        {"sv", "Svenska"},
        {"ta", "தமிழ்"},
        {"th", "ไทย"},
        {"tr", "Türkçe"},
        {"uk", "Українська"},
        {"vi", "Tiếng Việt"},
        {"zh_CN", "中文（简体）"},
        {"zh_TW", "中文（繁體）"},
    };
    // The key must match exactly, region and modifier included: "de_AT" has no entry and comes
    // back as "de_AT", not as the name of "de".
    for (const auto &[key, name] : names) {
        if (key == language)
            return std::string(name);
    }
    return std::string(language);
}

bool names_language(std::string_view language, std::string_view asked)
{
    // Both spellings are tried, since a modifier differs between them: "sr-Latn" matches the HTML
    // form of "sr@latin", and "sr@latin" the directory's own.
    return !asked.empty() && (comparable(html_language(language)) == comparable(asked) ||
                              comparable(language) == comparable(asked));
}

bool well_formed_language(std::string_view asked)
{
    if (asked.empty() || asked.size() > 24)
        return false;
    std::size_t i = 0;
    while (i < asked.size() && is_letter(asked[i]))
        ++i;
    if (i < 1 || i > 8)
        return false;
    while (i < asked.size() && (asked[i] == '-' || asked[i] == '_')) {
        std::size_t start = ++i;
        while (i < asked.size() && (is_letter(asked[i]) || is_digit(asked[i])))
            ++i;
        // A group has 1 to 8 characters: "zh-Hans-CN" passes, while "de-" fails on its empty last
        // group.
        if (i == start || i - start > 8)
            return false;
    }
    if (i < asked.size() && asked[i] == '@') {
        std::size_t start = ++i;
        while (i < asked.size() && is_lower(asked[i]))
            ++i;
        if (i == start)
            return false;
    }
    // A byte that fits none of the parts, such as a slash or a quote, stops the loops early and is
    // refused here.
    return i == asked.size();
}

std::string preferred_language(std::string_view accept_language, const std::vector<std::string> &available)
{
    // A range goes through all its passes, the cut to its language included, before the next one
    // has its turn: with "de-AT,fr;q=0.9" and the languages fr and de the answer is de.
    for (const accepted_range &r : accepted_ranges(accept_language)) {
        if (r.range == "*") {
            for (const std::string &language : available) {
                if (language == default_language)
                    return language;
            }
            return available.empty() ? std::string() : available.front();
        }
        // The range itself, then the languages it is a prefix of, then
        // the range cut down to its language.
        for (const std::string &language : available) {
            if (comparable(html_language(language)) == r.range)
                return language;
        }
        for (const std::string &language : available) {
            std::string l = comparable(html_language(language));
            // The "-" must follow the prefix directly, so that a range matches whole parts: "pt"
            // takes "pt-br", but "e" doesn't take "en". The size test comes first because that
            // byte is read by its index.
            if (l.size() > r.range.size() && l.compare(0, r.range.size(), r.range) == 0 && l[r.range.size()] == '-')
                return language;
        }
        // A range without a "-" is its own cut, so this pass then repeats the first one and finds
        // nothing new.
        std::string cut = r.range.substr(0, r.range.find('-'));
        for (const std::string &language : available) {
            if (comparable(html_language(language)) == cut)
                return language;
        }
    }
    return {};
}

}  // namespace darvaze
