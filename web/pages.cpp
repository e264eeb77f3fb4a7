#include "pages.h"

#include <algorithm>
#include <map>

namespace darvaze {

namespace {

std::string page_label(const index_entry &e) { return std::string(e.name) + "(" + std::string(e.section) + ")"; }

std::string letters_bar(const link_style &links, std::string_view section, const std::vector<std::string> &initials,
                        std::string_view current)
{
    std::string out = "<NAV CLASS=\"letters\" ARIA-LABEL=\"Initials\">";
    for (const std::string &i : initials) {
        std::string label = i == "0" ? "#" : std::string(1, static_cast<char>(i[0] - 'a' + 'A'));
        if (i == current)
            out += "<STRONG>" + label + "</STRONG> ";
        else
            out += front_link(links, "section=" + form_value(section) + "&letter=" + i, label) + " ";
    }
    return out + "</NAV>\n";
}

}  // namespace

std::string_view section_title(std::string_view section)
{
    static const std::pair<std::string_view, std::string_view> titles[] = {
        {"0", "Header Files"},
        {"1", "User Commands"},
        {"2", "System Calls"},
        {"3", "Library Functions"},
        {"4", "Devices and Special Files"},
        {"5", "File Formats and Configuration Files"},
        {"6", "Games"},
        {"7", "Overviews, Conventions and Miscellanea"},
        {"8", "System Administration Commands"},
        {"9", "Kernel Routines"},
        {"l", "Local Pages"},
        {"n", "New Pages"},
    };
    for (const auto &[key, title] : titles) {
        if (section == key)
            return title;
    }
    // A subsection ("3ssl", "1p") has its section's title.
    if (section.size() > 1 && section[0] >= '0' && section[0] <= '9')
        return section_title(section.substr(0, 1));
    return {};
}

std::string page_query(const index_entry &e)
{
    return form_value(e.section) + "+" + form_value(e.name);
}

std::string initial_of(std::string_view name)
{
    char c = name.empty() ? '0' : name[0];
    if (c >= 'A' && c <= 'Z')
        c = static_cast<char>(c - 'A' + 'a');
    return c >= 'a' && c <= 'z' ? std::string(1, c) : "0";
}

std::string page_list(const link_style &links, const std::vector<const index_entry *> &pages)
{
    std::string out = "<UL CLASS=\"pages\">\n";
    for (const index_entry *e : pages) {
        out += "<LI>" + front_link(links, page_query(*e), page_label(*e));
        if (!e->description.empty())
            out += " <SPAN CLASS=\"what\">&mdash; " + escape_text(e->description) + "</SPAN>";
        out += "</LI>\n";
    }
    return out + "</UL>\n";
}

std::string page_bar(const link_style &links, const index_entry &page, const std::vector<const index_entry *> &also)
{
    std::string out = "<DIV CLASS=\"bar\">" + front_link(links, "", "Manual") + " " +
                      front_link(links, "section=" + form_value(page.dir_section), "Section " + std::string(page.dir_section)) +
                      "\n<FORM METHOD=\"GET\" ACTION=\"" + escape(links.program) +
                      "\" ROLE=\"search\"><INPUT TYPE=\"search\" NAME=\"q\" PLACEHOLDER=\"ls, printf(3), ssh_config.5\" "
                      "ARIA-LABEL=\"Page name\"><BUTTON TYPE=\"submit\">Find</BUTTON></FORM>";
    std::string others;
    for (const index_entry *e : also) {
        if (e->section == page.section && e->name == page.name)
            continue;
        others += (others.empty() ? "" : ", ") + front_link(links, page_query(*e), page_label(*e));
    }
    if (!others.empty())
        out += "\n<SPAN CLASS=\"quiet\">Also: " + others + "</SPAN>";
    return out + "</DIV>\n";
}

std::string contents_body(const link_style &links, const manual_index &index)
{
    std::vector<std::string> sections = index_sections(index);
    std::map<std::string_view, std::size_t> counts;
    for (const index_entry &e : index.entries())
        ++counts[e.dir_section];
    std::string body = page_start(links, "Manual pages") + "<H1>Manual pages</H1>\n";
    // The old form: a name and a section; its fields arrive as name=...&section=....
    body += "<FORM METHOD=\"GET\" ACTION=\"" + escape(links.program) + "\">\n";
    body += "<LABEL>Page <INPUT TYPE=\"text\" NAME=\"name\" SIZE=\"20\"></LABEL>\n";
    body += "<LABEL>Section <SELECT NAME=\"section\">\n<OPTION VALUE=\"\">any</OPTION>\n";
    for (const std::string &s : sections)
        body += "<OPTION VALUE=\"" + escape(s) + "\">" + escape(s) + "</OPTION>\n";
    body += "</SELECT></LABEL>\n<INPUT TYPE=\"submit\" VALUE=\"Show\">\n</FORM>\n";
    body += "<FORM METHOD=\"GET\" ACTION=\"" + escape(links.program) + "\">\n";
    body += "<LABEL>Keywords <INPUT TYPE=\"search\" NAME=\"k\" SIZE=\"20\"></LABEL>\n";
    body += "<INPUT TYPE=\"submit\" VALUE=\"Search descriptions\">\n</FORM>\n";
    body += "<H2>Sections</H2>\n";
    if (sections.empty()) {
        body += "<P>The manual path holds no sections.</P>\n";
    } else {
        body += "<TABLE CLASS=\"sections\">\n";
        for (const std::string &s : sections) {
            body += "<TR><TD>" + front_link(links, "section=" + form_value(s), "Section " + s) + "</TD><TD>";
            std::string_view title = section_title(s);
            if (!title.empty())
                body += escape(title);
            body += " <SPAN CLASS=\"quiet\">(" + std::to_string(counts[s]) + ")</SPAN></TD></TR>\n";
        }
        body += "</TABLE>\n";
    }
    return body + page_end();
}

std::string section_body(const link_style &links, std::string_view section, std::string_view letter,
                         const std::vector<const index_entry *> &pages)
{
    std::string title = "Section " + std::string(section);
    std::string_view subtitle = section_title(section);
    if (!subtitle.empty())
        title += ": " + std::string(subtitle);
    std::string body = page_start(links, title) + "<H1>" + escape(title) + "</H1>\n<P>" +
                       front_link(links, "", "Return to Main Contents") + "</P>\n";
    if (pages.empty())
        return body + "<P>No pages.</P>\n" + page_end();
    std::vector<std::string> initials;
    for (const index_entry *e : pages) {
        std::string i = initial_of(e->name);
        if (std::find(initials.begin(), initials.end(), i) == initials.end())
            initials.push_back(i);
    }
    std::sort(initials.begin(), initials.end());
    if (pages.size() <= max_pages_at_once && letter.empty())
        return body + letters_bar(links, section, initials, {}) + page_list(links, pages) + page_end();
    std::string shown = letter.empty() ? initials.front() : std::string(letter);
    std::vector<const index_entry *> chosen;
    for (const index_entry *e : pages) {
        if (initial_of(e->name) == shown)
            chosen.push_back(e);
    }
    body += letters_bar(links, section, initials, shown);
    body += "<P CLASS=\"quiet\">" + std::to_string(chosen.size()) + " of " + std::to_string(pages.size()) +
            " pages</P>\n";
    if (chosen.empty())
        body += "<P>No pages begin so.</P>\n";
    else
        body += page_list(links, chosen);
    return body + page_end();
}

std::string search_body(const link_style &links, const manual_index &index, std::string_view searched,
                        const name_search &found)
{
    std::string body = page_start(links, "Search: " + std::string(searched), searched);
    if (!found.pages.empty()) {
        body += "<H1>" + escape_text(found.pages.front()->name) + " is in several sections</H1>\n";
        return body + page_list(links, found.pages) + page_end();
    }
    if (!found.prefix.empty()) {
        body += "<H1>Pages beginning with " + escape(found.name) + "</H1>\n";
        body += page_list(links, found.prefix);
    } else {
        body += "<H1>Nothing found for " + escape(searched) + "</H1>\n";
        std::vector<std::string> close = close_names(index, found.name, 12);
        if (!close.empty()) {
            body += "<P>Close names:</P>\n<UL CLASS=\"pages\">\n";
            for (const std::string &n : close)
                body += "<LI>" + front_link(links, "q=" + form_value(n), n) + "</LI>\n";
            body += "</UL>\n";
        }
    }
    body += "<P>" + front_link(links, "k=" + form_value(searched), "Search the descriptions for " + std::string(searched)) +
            "</P>\n";
    return body + page_end();
}

std::string keywords_body(const link_style &links, std::string_view searched,
                          const std::vector<const index_entry *> &pages, bool more)
{
    std::string body = page_start(links, "Keywords: " + std::string(searched));
    body += "<H1>Pages about " + escape(searched) + "</H1>\n";
    if (pages.empty())
        return body + "<P>No page's name or description holds every one of these words.</P>\n" + page_end();
    body += page_list(links, pages);
    if (more)
        body += "<P CLASS=\"quiet\">Only the first " + std::to_string(pages.size()) +
                " are shown; more words narrow the search.</P>\n";
    return body + page_end();
}

std::string not_found_body(const link_style &links, const manual_index &index, std::string_view name,
                           std::string_view section, const std::vector<std::string> &sections)
{
    std::string asked = section.empty() ? std::string(name) : std::string(name) + "(" + std::string(section) + ")";
    std::string body = page_start(links, "No page " + asked, name);
    body += "<H1>No manual page " + escape(asked) + "</H1>\n";
    std::vector<const index_entry *> elsewhere = find_pages(index, name, {}, sections);
    if (!elsewhere.empty()) {
        body += "<P>The name is in " + std::string(elsewhere.size() == 1 ? "another section" : "other sections") +
                ":</P>\n" + page_list(links, elsewhere);
    }
    std::vector<std::string> close = close_names(index, name, 12);
    std::vector<std::string> others;
    for (const std::string &n : close) {
        if (elsewhere.empty() || n != elsewhere.front()->name)
            others.push_back(n);
    }
    if (!others.empty()) {
        body += "<P>Close names:</P>\n<UL CLASS=\"pages\">\n";
        for (const std::string &n : others)
            body += "<LI>" + front_link(links, "q=" + form_value(n), n) + "</LI>\n";
        body += "</UL>\n";
    }
    body += "<P>" + front_link(links, "k=" + form_value(name), "Search the descriptions for " + std::string(name)) +
            " &middot; " + front_link(links, "", "Return to Main Contents") + "</P>\n";
    return body + page_end();
}

}  // namespace darvaze
