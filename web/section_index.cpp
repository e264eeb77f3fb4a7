// The index of one section: all its pages, or one initial at a time.
#include <numeric>

#include "languages.h"
#include "pages.h"

namespace darvaze {

namespace {

// Each initial but `current` becomes a link that carries the section and the language along, so
// moving through the bar loses neither. An empty `current` equals no key that has a character, so
// then the whole bar is links.
std::string initials_bar(const link_style &links, std::string_view section, std::string_view language,
                         const std::vector<counted> &initials, std::string_view current, std::string_view label)
{
    std::string out = "<NAV CLASS=\"letters\" ARIA-LABEL=\"" + std::string(label) + "\">";
    for (const counted &i : initials) {
        std::string text = initial_label(i.key);
        if (i.key == current)
            out += "<STRONG>" + text + "</STRONG> ";
        else
            out += front_link(links,
                              "section=" + form_value(section) + "&letter=" + i.key + language_field(language), text) +
                   " ";
    }
    return out + "</NAV>\n";
}

// The sum starts from std::size_t{0} because accumulate keeps its running total in the type of the
// start value.
std::size_t total_of(const std::vector<counted> &counts)
{
    return std::accumulate(counts.begin(), counts.end(), std::size_t{0},
                           [](std::size_t n, const counted &c) { return n + c.pages; });
}

bool has_initial(const std::vector<counted> &counts, std::string_view initial)
{
    for (const counted &c : counts) {
        if (c.key == initial)
            return true;
    }
    return false;
}

}  // namespace

// Only the first character is raised to upper case, and a "0" in either place becomes "#": "g"
// gives "G", "ga" gives "Ga", "g0" gives "G#". The arithmetic holds for "a" to "z", so keys must
// come in lower case.
std::string initial_label(std::string_view initial)
{
    std::string out;
    for (std::size_t i = 0; i < initial.size(); ++i) {
        char c = initial[i];
        if (c == '0')
            out += '#';
        else
            out += i == 0 ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return out;
}

std::string section_body(const link_style &links, const manual_index &index, std::string_view section,
                         std::string_view language, std::string_view initial)
{
    std::string title = "Section " + std::string(section);
    std::string_view subtitle = section_title(section);
    if (!subtitle.empty())
        title += ": " + std::string(subtitle);
    if (language != default_language)
        title += " (" + language_name(language) + ")";
    // The field is made to follow others, as in the bar's links, so its leading "&" is dropped
    // here where it opens the query.
    std::string contents = language_field(language);
    if (!contents.empty())
        contents.erase(0, 1);
    std::string body = page_start(links, title) + "<H1>" + escape_text(title) + "</H1>\n<P>" +
                       front_link(links, contents, "Return to Main Contents") + "</P>\n";
    std::vector<counted> initials = section_initials(index, section, language, {});
    std::size_t total = total_of(initials);
    // Past this return the list has at least one entry, which initials.front() below depends on.
    if (total == 0)
        return body + "<P>No pages.</P>\n" + page_end();
    if (total <= max_pages_at_once && initial.empty()) {
        return body + initials_bar(links, section, language, initials, {}, "Initials") +
               page_list(links, section_pages(index, section, language, {})) + page_end();
    }
    // The first letter that has pages, unless another was asked for.
    std::string first(initial.substr(0, 1));
    // Asked for "ga", `first` is "g"; a letter that has no pages gives way to the first one in the
    // bar.
    if (first.empty() || !has_initial(initials, first))
        first = initials.front().key;
    body += initials_bar(links, section, language, initials, first, "Initials");
    std::string shown = first;
    std::size_t in_first = 0;
    for (const counted &c : initials) {
        if (c.key == first)
            in_first = c.pages;
    }
    // A letter of very many pages: by its next letter too.
    if (in_first > max_pages_per_initial && first != "0") {
        std::vector<counted> seconds = section_initials(index, section, language, first);
        // A second letter is taken from the request only when its key has pages: "ga" shows "ga"
        // if listed, while "g" alone shows the first key of the second bar.
        shown = initial.size() == 2 && has_initial(seconds, initial) ? std::string(initial) : seconds.front().key;
        body += initials_bar(links, section, language, seconds, shown, "Initials beginning with " + initial_label(first));
    }
    // `shown` is the key marked in the last bar written, so the list and the bar agree.
    std::vector<index_entry> pages = section_pages(index, section, language, shown);
    body += "<P CLASS=\"quiet\">" + std::to_string(pages.size()) + " of " + std::to_string(total) + " pages</P>\n";
    body += page_list(links, pages);
    return body + page_end();
}

}  // namespace darvaze
