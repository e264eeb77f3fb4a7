/*
 * Turns the path or the query string of a call into one request, or into a refused request that
 * holds a reason and the text to show. parse_request chooses the source, then sends plain words to
 * request_words and anything with "=" or "&" to parse_form. Text is split while still encoded,
 * decoded once, and only then checked, so the checks see the final bytes. The two ways meet in
 * checked for names and sections, while searches go through text_request. The problem functions
 * return an empty string for good text and otherwise the reason.
 */
#include "query.h"

#include <algorithm>
#include <map>

#include "html.h"
#include "languages.h"

namespace darvaze {

namespace {

// Plain ASCII ranges, independent of the locale. Bytes from 0x80 up are neither digit nor letter,
// whether char is signed or not.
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
    // No digit has a negative value, so percent_decode can test both halves of an escape for less
    // than zero.
    return -1;
}

// Refusals are ordinary return values, so a caller that goes on working with a request has to look
// at its kind first, as parse_form does.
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
    // The section is checked before the name, so when both are bad the reason given is the
    // section's.
    if (!section.empty()) {
        if (std::string why = section_problem(section); !why.empty())
            return refuse(why, section);
    }
    // Without a name the request is for the contents, or for the index of the section if there is
    // one.
    if (name.empty()) {
        request r;
        r.kind = section.empty() ? request_kind::contents : request_kind::section_index;
        r.section = std::move(section);
        return r;
    }
    if (std::string why = name_problem(name); !why.empty())
        return refuse(why, name);
    // A lone word can mean a section: "name=3" opens the index of section 3. With a section given
    // this is skipped, so "3+3" asks for a page named "3" in section 3.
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
    // Full text has its own check, which admits UTF-8; the other searches are held to ASCII.
    std::string why = kind == request_kind::full_text ? text_problem(text) : search_problem(text);
    if (!why.empty())
        return refuse(why, text);
    // Both checks refuse text that is empty or all blanks, so a character is found from either
    // end. For "  ls  " first is 2 and last is 3, which makes a length of 2.
    std::size_t first = text.find_first_not_of(' ');
    std::size_t last = text.find_last_not_of(' ');
    request r;
    r.kind = kind;
    r.text = text.substr(first, last - first + 1);
    return r;
}

bool is_initial(char c) { return (c >= 'a' && c <= 'z') || c == '0'; }

// "a" to "z" and "0"; within a letter, "aa" to "az" and "a0".
bool letter_ok(const std::string &letter)
{
    // "g", "ga" and "g0" pass. "0a" does not, because the group "0" has no second letter.
    if (letter.empty() || letter.size() > 2 || !is_initial(letter[0]))
        return false;
    return letter.size() == 1 || (letter[0] != '0' && is_initial(letter[1]));
}

// The fields of a query "a=1&b=2", each at most once; a field without
// "=" is the page's words (first) or the flag "source".
struct form_fields {
    std::map<std::string, std::string> values;
    std::string words;
    bool have_words = false, source = false;
};

// Declared ahead because parse_form hands its words to this function, which is defined after it.
request request_words(std::string_view text, bool decode, const std::vector<std::string> &sections);

// Works in three steps: split and decode the fields, refuse combinations that make no sense, then
// build the request for the one kind that is left.
request parse_form(std::string_view query, const std::vector<std::string> &sections)
{
    static const char *const known[] = {"name", "section", "letter", "q", "k", "t", "asset", "lang", "in", "page"};
    // The loop eats up the view, so the whole query is kept for the refusals that come later.
    const std::string query_text(query);
    form_fields f;
    bool first = true;
    while (!query.empty()) {
        std::size_t amp = query.find('&');
        std::string_view field = query.substr(0, amp);
        // The last field needs its own case: npos + 1 wraps to 0, substr would return the whole
        // query again, and the loop would not end.
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        // Empty fields do not clear "first", so in "&ls" the word is still the page's words.
        if (field.empty())
            continue;
        std::size_t eq = field.find('=');
        if (eq == std::string_view::npos) {
            // "source" is the flag even in first place. A second one is refused, since "first" is
            // false by then.
            if (field == "source" && !f.source) {
                f.source = true;
            } else if (first) {
                f.words = std::string(field);
                f.have_words = true;
            } else {
                return refuse("a form field without a value", field);
            }
            first = false;
            continue;
        }
        first = false;
        std::string key(field.substr(0, eq));
        std::string value;
        // The split at "&" came before this, so an encoded "&" stays inside its value. In values
        // "+" means a blank, whereas the words above stay raw because their "+" separates section
        // and name.
        if (!percent_decode(field.substr(eq + 1), true, value))
            return refuse("a malformed %-escape", field);
        bool is_known = std::find(std::begin(known), std::end(known), key) != std::end(known);
        // The key is compared as it was sent, without decoding. A repeated field is refused
        // instead of letting one value win.
        if (!is_known || f.values.count(key))
            return refuse("an unknown or repeated form field", key);
        f.values[key] = std::move(value);
    }
    auto has = [&](const char *key) { return f.values.count(key) > 0; };
    // A missing field and an empty one both read as an empty string here; where the difference
    // matters, has is asked as well.
    auto value = [&](const char *key) { return has(key) ? f.values[key] : std::string(); };
    // Which fields go together.
    bool page_fields = f.have_words || has("name") || has("letter") || (has("section") && !has("t"));
    int kinds = page_fields + has("q") + has("k") + has("t") + has("asset");
    // "in" needs q, "page" needs t, the source flag needs page fields, and an asset stands alone.
    // No kind at all is fine: "lang=de" by itself ends in checked as the contents.
    bool stray = (has("in") && !has("q")) || (has("page") && !has("t")) || (f.source && !page_fields) ||
                 (f.have_words && (has("name") || has("section") || has("letter"))) || (has("asset") && f.values.size() > 1);
    if (kinds > 1 || stray)
        return refuse("form fields that do not go together", query_text);
    std::string language = value("lang");
    if (has("lang") && !language.empty() && !well_formed_language(language))
        return refuse("a language is letters, then groups of letters and digits after - or _", language);
    request r;
    // The value is compared with the one known name and is not carried into the request.
    if (has("asset")) {
        if (value("asset") != "manual.css")
            return refuse("no such file of the front", value("asset"));
        r.kind = request_kind::stylesheet;
        return r;
    }
    if (has("q") || has("k")) {
        request_kind kind = has("k") ? request_kind::keywords : request_kind::search;
        // Only q can come with "in", as k with "in" was refused above. "in=names" keeps the plain
        // search.
        if (has("in")) {
            std::string in = value("in");
            if (in == "text")
                kind = request_kind::full_text;
            else if (in == "keywords")
                kind = request_kind::keywords;
            else if (in != "names")
                return refuse("in= is names, keywords or text", in);
        }
        r = text_request(kind, has("k") ? value("k") : value("q"));
    } else if (has("t")) {
        r = text_request(request_kind::full_text, value("t"));
        std::string section = value("section");
        // text_request may already have refused; the kind is tested before each further step so
        // that its reason is kept.
        if (r.kind != request_kind::refused && !section.empty()) {
            if (std::string why = section_problem(section); !why.empty())
                return refuse(why, section);
            r.section = section;
        }
        if (r.kind != request_kind::refused && has("page")) {
            std::string page = value("page");
            // The order matters: at most three characters, all digits, are established before
            // stoul runs, so it can neither throw nor overflow. Pages count from 1 in the query
            // and from 0 in the request, so "page=1" is stored as 0.
            if (page.empty() || page.size() > 3 || !std::all_of(page.begin(), page.end(), is_digit) ||
                std::stoul(page) < 1 || std::stoul(page) > max_result_page)
                return refuse("page= is a number from 1 to " + std::to_string(max_result_page), page);
            r.page = std::stoul(page) - 1;
        }
    } else if (f.have_words) {
        r = request_words(f.words, true, sections);
    } else {
        std::string letter = value("letter");
        if (has("letter")) {
            if (!letter_ok(letter))
                return refuse("a letter is one of a to z, or 0 for the rest, and may be followed by another", letter);
            // With a section and no name, checked can give only a section index or a refusal, so
            // the letter is not lost.
            if (value("section").empty() || !value("name").empty())
                return refuse("a letter goes with a section alone", query_text);
        }
        r = checked(value("section"), value("name"), sections);
        if (r.kind == request_kind::section_index)
            r.letter = std::move(letter);
    }
    if (r.kind == request_kind::refused)
        return r;
    if (f.source && r.kind != request_kind::page)
        return refuse("only a page has a source", query_text);
    // Set last, because the helpers above build new requests that know nothing of the flag or the
    // language.
    r.source = f.source;
    r.language = std::move(language);
    return r;
}

// "SECTION+NAME", "NAME" or "SECTION"; `decode` for the raw query string.
request request_words(std::string_view text, bool decode, const std::vector<std::string> &sections)
{
    // A path arrives already decoded by the server, as CGI has it, and decoding it again would
    // turn a literal "%41" into "A". In the query string a "+" stays a plus.
    auto decoded = [&](std::string_view part, std::string &out) {
        if (!decode) {
            out = std::string(part);
            return true;
        }
        return percent_decode(part, false, out);
    };
    // A leading "+" separates nothing, so that text is taken as a name.
    std::size_t plus = text.find('+');
    if (plus != std::string_view::npos && plus > 0) {
        std::string head;
        if (!decoded(text.substr(0, plus), head))
            return refuse("a malformed %-escape", text);
        // The part before the first "+" counts as a section only if it begins with a digit or
        // reads as one. "3+printf" splits, while "g++" stays whole unless "g" is a known section.
        // section_problem refuses an empty head, which makes head[0] valid.
        if (section_problem(head).empty() && (is_digit(head[0]) || read_as_section(head, sections))) {
            std::string name;
            if (!decoded(text.substr(plus + 1), name))
                return refuse("a malformed %-escape", text);
            if (name.empty())
                return refuse("a section without a page name", text);
            return checked(std::move(head), std::move(name), sections);
        }
    }
    // The whole text is the name here, any "+" included.
    std::string name;
    if (!decoded(text, name))
        return refuse("a malformed %-escape", text);
    if (name.empty())
        return refuse("an empty page name", text);
    return checked(std::string(), std::move(name), sections);
}

}  // namespace

// Decodes in one pass without looking again at its own output: "%2541" gives "%41", not "A". After
// a false return, out may hold the part decoded so far.
bool percent_decode(std::string_view text, bool plus_is_blank, std::string &out)
{
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            // Two more characters must follow: "%4" fails, while "%41" gives 4 * 16 + 1 = 65, the
            // letter A.
            if (i + 2 >= text.size())
                return false;
            int hi = hex_value(text[i + 1]), lo = hex_value(text[i + 2]);
            if (hi < 0 || lo < 0)
                return false;
            // Any byte can result, zero included, so decoded text still has to pass the problem
            // functions.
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
        // With no "/" among these characters, a name cannot reach into another directory.
        bool allowed = is_alnum(c) || c == '.' || c == '_' || c == '-' || c == '+' || c == ':' || c == '@';
        if (!allowed)
            return "a page name may hold only letters, digits and . _ - + : @";
    }
    // front needs a name that is not empty, which the first test ensures. Dots and dashes further
    // in are fine, as in "resolv.conf", but not two dots together.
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
        // As unsigned, bytes above ASCII compare as 0x80 and up instead of as negative numbers.
        auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u >= 0x7f || c == '<' || c == '>' || c == '"' || c == '\'' || c == '&' || c == '\\')
            return "a search may hold only printable ASCII characters other than < > \" ' & \\";
    }
    if (text.find_first_not_of(' ') == std::string_view::npos)
        return "an empty search";
    return {};
}

std::string text_problem(std::string_view text)
{
    if (text.size() > max_text)
        return "a search longer than " + std::to_string(max_text) + " bytes";
    // The loop has no step of its own: an ASCII byte moves it by one, a longer character by its
    // full length, so a check never starts in the middle of one.
    for (std::size_t i = 0; i < text.size();) {
        auto u = static_cast<unsigned char>(text[i]);
        if (u < 0x80) {
            if (u < 0x20 || u == 0x7f)
                return "a search may not hold control characters";
            ++i;
            continue;
        }
        // Zero means that no valid character starts here. An "é" takes two bytes and moves the
        // index by two.
        std::size_t length = utf8_sequence(text, i);
        if (length == 0)
            return "a search must be UTF-8 text";
        i += length;
    }
    if (text.find_first_not_of(' ') == std::string_view::npos)
        return "an empty search";
    return {};
}

// Letters and digits alone mean that a section can contain neither "+" nor "/", the separators of
// a request.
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
    // Up to four characters, a digit first and no digit second: "3", "1p" and "3ssl" pass without
    // being listed. "10", "n" and the five characters of "3perl" count only if the manual has such
    // a section.
    if (word.size() >= 1 && word.size() <= 4 && is_digit(word[0]) && (word.size() == 1 || !is_digit(word[1])))
        return true;
    return std::find(sections.begin(), sections.end(), word) != sections.end();
}

request parse_request(const query_source &source, const std::vector<std::string> &sections)
{
    const std::string &info = source.path_info;
    // A path goes before the query string, which is then not read at all. A lone "/" counts as no
    // path.
    if (!info.empty() && info != "/") {
        // The length is checked before anything is parsed, and the refusal shows just the first 64
        // bytes.
        if (info.size() > max_query)
            return refuse("a query longer than " + std::to_string(max_query) + " bytes", info.substr(0, 64));
        std::string_view rest(info);
        if (rest.front() == '/')
            rest.remove_prefix(1);
        // One leading "/" has been taken off; any other is refused here, before the words are
        // split.
        if (rest.find('/') != std::string_view::npos)
            return refuse("a query may not hold \"/\"", info);
        return request_words(rest, false, sections);
    }
    const std::string &query = source.query_string;
    if (query.empty())
        return request{};
    if (query.size() > max_query)
        return refuse("a query longer than " + std::to_string(max_query) + " bytes", query.substr(0, 64));
    // Tested on the raw text, so an encoded "%3D" does not make a form. "3+printf" goes to the
    // words, "3+printf&source" to the form.
    if (query.find('=') != std::string::npos || query.find('&') != std::string::npos)
        return parse_form(query, sections);
    return request_words(query, true, sections);
}

}  // namespace darvaze
