/*
 * Builds whole pages and fragments of HTML as strings from entries of the manual's index. The two
 * body functions wrap their text between page_start and page_end, while the list, the bar and the
 * alternate links are pieces for a caller to place. Links are made in two steps: the parts of a
 * query are form-encoded first, and the finished address is escaped when it goes into an
 * attribute. A language travels through the links as a lang field, left out for the default
 * language except where a link must name its language outright. The queries written here have to
 * keep the shapes that parse_request takes apart.
 */
#include "pages.h"

#include <algorithm>

#include "languages.h"

namespace darvaze {

namespace {

std::string page_label(const index_entry &e) { return e.name + "(" + e.section + ")"; }

// A language named in its own words, marked as such.
std::string language_link(const link_style &links, std::string_view query, std::string_view language)
{
    // An empty query leaves the bare program address, without a dangling "?"; contents_body relies
    // on this for the default language.
    std::string href = links.program + (query.empty() ? "" : "?" + std::string(query));
    return "<A HREF=\"" + escape(href) + "\" HREFLANG=\"" + escape(html_language(language)) + "\" LANG=\"" +
           escape(html_language(language)) + "\">" + escape_text(language_name(language)) + "</A>";
}

}  // namespace

std::string_view section_title(std::string_view section)
{
    // The titles are literals in a static table, so the returned view stays valid after the call.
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
    // Exact keys are tried first. "3ssl" matches none, so the code below asks again with "3" and
    // gets "Library Functions". The second call has one character and cannot recurse further. Only
    // a leading digit is shortened this way: "ln" does not become "l".
    for (const auto &[key, title] : titles) {
        if (section == key)
            return title;
    }
    // A subsection ("3ssl", "1p") has its section's title.
    if (section.size() > 1 && section[0] >= '0' && section[0] <= '9')
        return section_title(section.substr(0, 1));
    // An unknown section gives an empty view, which contents_body tests before it writes a title.
    return {};
}

std::string language_field(std::string_view language)
{
    // An empty language counts as the default and adds no field.
    if (language.empty() || language == default_language)
        return {};
    // The leading "&" lets the field be appended to a query that already has a part; page_bar cuts
    // it off where the field stands alone.
    return "&lang=" + form_value(language);
}

std::string page_query(const index_entry &e)
{
    // The "+" is put in after both parts are encoded, because request_words splits at the first
    // raw "+". Section 3, name printf and language de give "3+printf&lang=de".
    return form_value(e.section) + "+" + form_value(e.name) + language_field(e.language);
}

std::string page_list(const link_style &links, const std::vector<index_entry> &pages)
{
    std::string out = "<UL CLASS=\"pages\">\n";
    for (const index_entry &e : pages) {
        out += "<LI>" + front_link(links, page_query(e), page_label(e));
        // A page outside the default language gets its language shown after the link, and its
        // description carries a LANG attribute so that browsers treat the text as that language.
        bool foreign = e.language != default_language;
        if (foreign)
            out += " <SPAN CLASS=\"quiet\">[" + escape(html_language(e.language)) + "]</SPAN>";
        if (!e.description.empty()) {
            out += " <SPAN CLASS=\"what\"";
            if (foreign)
                out += " LANG=\"" + escape(html_language(e.language)) + "\"";
            out += ">&mdash; " + escape_text(e.description) + "</SPAN>";
        }
        out += "</LI>\n";
    }
    return out + "</UL>\n";
}

std::string alternate_links(const link_style &links, const index_entry &page,
                            const std::vector<index_entry> &translations)
{
    std::string out;
    for (const index_entry &e : translations) {
        // The list may hold the page itself, which is no alternative to itself.
        if (e.language == page.language)
            continue;
        // The language is written even when it is the default, unlike in page_query, so the link
        // from a translation back to the default language states which one it wants.
        std::string href = links.program + "?" + form_value(e.section) + "+" + form_value(e.name) +
                           "&lang=" + form_value(e.language);
        out += "<LINK REL=\"alternate\" HREFLANG=\"" + escape(html_language(e.language)) + "\" HREF=\"" +
               escape(href) + "\">\n";
    }
    return out;
}

std::string page_bar(const link_style &links, const index_entry &page, const std::vector<index_entry> &also,
                     const std::vector<index_entry> &translations)
{
    // With no query before it, the field must lose its "&". The test for empty comes first because
    // the default language gives no field, and there would be nothing to erase.
    std::string contents = language_field(page.language);
    if (!contents.empty())
        contents.erase(0, 1);  // "lang=LANG", the query alone
    // The section link goes by dir_section, while page labels and page queries go by section, so
    // the two can differ for one page. "source" is added as a field without a value, which
    // parse_form reads as a flag: "3+printf&source".
    std::string out = "<DIV CLASS=\"bar\">" + front_link(links, contents, "Manual") + " " +
                      front_link(links, "section=" + form_value(page.dir_section) + language_field(page.language),
                                 "Section " + page.dir_section) +
                      " " + front_link(links, page_query(page) + "&source", "Source") + "\n" + search_form(links, {});
    // Entries are compared by section and name but not by language, so this same page in another
    // language is left out here and appears among the translations below.
    std::string others;
    for (const index_entry &e : also) {
        if (e.section == page.section && e.name == page.name)
            continue;
        others += (others.empty() ? "" : ", ") + front_link(links, page_query(e), page_label(e));
    }
    if (!others.empty())
        out += "\n<SPAN CLASS=\"quiet\">Also: " + others + "</SPAN>";
    std::string languages;
    for (const index_entry &e : translations) {
        if (e.language == page.language)
            continue;
        // As in alternate_links, the language is always spelled out, so that a link to the default
        // language is explicit too.
        std::string query = form_value(e.section) + "+" + form_value(e.name) + "&lang=" + form_value(e.language);
        languages += (languages.empty() ? "" : ", ") + language_link(links, query, e.language);
    }
    if (!languages.empty())
        out += "\n<SPAN CLASS=\"quiet\">In other languages: " + languages + "</SPAN>";
    return out + "</DIV>\n";
}

std::string contents_body(const link_style &links, const manual_index &index, std::string_view language)
{
    // Fetched once and used twice, for the choices of the form and for the table of sections.
    std::vector<counted> sections = index_sections(index, language);
    std::string title = "Manual pages";
    if (language != default_language)
        title += " (" + language_name(language) + ")";
    std::string body = page_start(links, title) + "<H1>" + escape_text(title) + "</H1>\n";
    if (!index.complete)
        body += "<P CLASS=\"quiet\">The index of the manual is being built: descriptions and the full-text "
                "search follow shortly.</P>\n";
    // A GET form replaces the query of its address with its own fields, so the language has to
    // travel as a hidden field in each of the three forms. For the default language the text is
    // empty and adds nothing.
    std::string hidden_language =
        language == default_language
            ? std::string()
            : "<INPUT TYPE=\"hidden\" NAME=\"lang\" VALUE=\"" + escape(language) + "\">\n";
    // The old form: a name and a section; its fields arrive as name=...&section=....
    body += "<FORM METHOD=\"GET\" ACTION=\"" + escape(links.program) + "\">\n";
    body += "<LABEL>Page <INPUT TYPE=\"text\" NAME=\"name\" SIZE=\"20\"></LABEL>\n";
    // The choice "any" sends an empty section, which parse_form accepts and passes on as no
    // section.
    body += "<LABEL>Section <SELECT NAME=\"section\">\n<OPTION VALUE=\"\">any</OPTION>\n";
    for (const counted &s : sections)
        body += "<OPTION VALUE=\"" + escape(s.key) + "\">" + escape(s.key) + "</OPTION>\n";
    body += "</SELECT></LABEL>\n" + hidden_language + "<INPUT TYPE=\"submit\" VALUE=\"Show\">\n</FORM>\n";
    // The fields k and t of the next two forms stand in separate forms because parse_form refuses
    // a query that holds both.
    body += "<FORM METHOD=\"GET\" ACTION=\"" + escape(links.program) + "\">\n";
    body += "<LABEL>Keywords <INPUT TYPE=\"search\" NAME=\"k\" SIZE=\"20\"></LABEL>\n" + hidden_language;
    body += "<INPUT TYPE=\"submit\" VALUE=\"Search descriptions\">\n</FORM>\n";
    body += "<FORM METHOD=\"GET\" ACTION=\"" + escape(links.program) + "\">\n";
    body += "<LABEL>Words <INPUT TYPE=\"search\" NAME=\"t\" SIZE=\"20\" PLACEHOLDER=\"words, &quot;a phrase&quot;, "
            "prefix*\"></LABEL>\n" +
            hidden_language;
    body += "<INPUT TYPE=\"submit\" VALUE=\"Search the full text\">\n</FORM>\n";
    body += "<H2>Sections</H2>\n";
    if (sections.empty()) {
        body += "<P>The manual path holds no sections.</P>\n";
    } else {
        body += "<TABLE CLASS=\"sections\">\n";
        for (const counted &s : sections) {
            body += "<TR><TD>" +
                    front_link(links, "section=" + form_value(s.key) + language_field(language), "Section " + s.key) +
                    "</TD><TD>";
            // A section without a usual title still gets its row, with the link and the count
            // alone.
            std::string_view subtitle = section_title(s.key);
            if (!subtitle.empty())
                body += escape(subtitle);
            body += " <SPAN CLASS=\"quiet\">(" + std::to_string(s.pages) + ")</SPAN></TD></TR>\n";
        }
        body += "</TABLE>\n";
    }
    std::vector<counted> languages = index_languages(index);
    // A manual in a single language offers no choice, so the list is left out.
    if (languages.size() > 1) {
        body += "<H2>Languages</H2>\n<UL CLASS=\"languages\">\n";
        for (const counted &l : languages) {
            // The default language is reached by the bare program address. The language being
            // shown is set in bold instead of linked.
            std::string query = l.key == default_language ? std::string() : "lang=" + form_value(l.key);
            body += "<LI>" + (l.key == language ? "<STRONG>" + escape_text(language_name(l.key)) + "</STRONG>"
                                                : language_link(links, query, l.key)) +
                    " <SPAN CLASS=\"quiet\">(" + std::to_string(l.pages) + ")</SPAN></LI>\n";
        }
        body += "</UL>\n";
    }
    return body + page_end();
}

std::string not_found_body(const link_style &links, const manual_index &index, std::string_view name,
                           std::string_view section, const std::vector<std::string> &sections,
                           std::string_view language)
{
    // Reads "foo(3)" when a section was asked for, otherwise just "foo".
    std::string asked = section.empty() ? std::string(name) : std::string(name) + "(" + std::string(section) + ")";
    std::string body = page_start(links, "No page " + asked, name);
    body += "<H1>No manual page " + escape(asked) + "</H1>\n";
    // The page in other languages, and the name in other sections.
    std::vector<index_entry> translated;
    // The search runs with an empty language, and entries in the asked language are then dropped,
    // which leaves the same name and section in other languages.
    for (index_entry &e : find_pages(index, name, section, sections, "")) {
        if (e.language != language)
            translated.push_back(std::move(e));
    }
    if (!translated.empty())
        body += "<P>The page is there in other languages:</P>\n" + page_list(links, translated);
    // Now the section is dropped and the language kept: the same name wherever else it stands in
    // this language.
    std::vector<index_entry> elsewhere = find_pages(index, name, {}, sections, language);
    if (!elsewhere.empty()) {
        body += "<P>The name is in " + std::string(elsewhere.size() == 1 ? "another section" : "other sections") +
                ":</P>\n" + page_list(links, elsewhere);
    }
    std::vector<std::string> close = close_names(index, name, 12, language);
    std::vector<std::string> others;
    // A name already listed under the other sections is not repeated as a close one. The front
    // entry may be read only because the empty case is tested first.
    for (const std::string &n : close) {
        if (elsewhere.empty() || n != elsewhere.front().name)
            others.push_back(n);
    }
    if (!others.empty()) {
        body += "<P>Close names:</P>\n<UL CLASS=\"pages\">\n";
        // These links go through the search field q rather than straight to a page, since only the
        // name is known here and not its section.
        for (const std::string &n : others)
            body += "<LI>" + front_link(links, "q=" + form_value(n) + language_field(language), n) + "</LI>\n";
        body += "</UL>\n";
    }
    // The way on is offered even when nothing above was found: the same name as a keyword search,
    // as a full-text search, and an empty query for the contents.
    body += "<P>" +
            front_link(links, "k=" + form_value(name) + language_field(language),
                       "Search the descriptions for " + std::string(name)) +
            " &middot; " +
            front_link(links, "t=" + form_value(name) + language_field(language),
                       "Search the full text for " + std::string(name)) +
            " &middot; " + front_link(links, "", "Return to Main Contents") + "</P>\n";
    return body + page_end();
}

}  // namespace darvaze
