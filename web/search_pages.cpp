// The answers of the searches: by name, by keyword and in the full text.
#include "languages.h"
#include "pages.h"

namespace darvaze {

namespace {

// A full-text hit: the page, its description and its snippet.
std::string hit_item(const link_style &links, const text_hit &hit)
{
    const index_entry &e = hit.page;
    std::string out = "<LI>" + front_link(links, page_query(e), e.name + "(" + e.section + ")");
    // Only a page outside the default language is labelled. The LANG attribute goes on the
    // description and the snippet, the parts written in that language.
    bool foreign = e.language != default_language;
    std::string lang = foreign ? " LANG=\"" + escape(html_language(e.language)) + "\"" : std::string();
    if (foreign)
        out += " <SPAN CLASS=\"quiet\">[" + escape(html_language(e.language)) + "]</SPAN>";
    if (!e.description.empty())
        out += " <SPAN CLASS=\"what\"" + lang + ">&mdash; " + escape_text(e.description) + "</SPAN>";
    // The snippet goes in as it stands, while the description above is escaped, so it must already
    // be HTML when it arrives here.
    if (!hit.snippet.empty())
        out += "<BR><SPAN CLASS=\"snippet\"" + lang + ">" + hit.snippet + "</SPAN>";
    return out + "</LI>\n";
}

// Builds the query for the Previous and Next links, so that words, section and language carry over
// from page to page. The page is counted from 0 here and from 1 in the URL: 1 becomes "&page=2",
// and 0 adds no field.
std::string text_query_fields(const text_search_page &a, std::size_t page)
{
    std::string out = "t=" + form_value(a.searched);
    if (!a.section.empty())
        out += "&section=" + form_value(a.section);
    if (!a.language.empty())
        out += "&lang=" + form_value(a.language);
    if (page > 0)
        out += "&page=" + std::to_string(page + 1);
    return out;
}

// The field names are the ones text_query_fields writes, so the form and the links ask for the
// same thing. There is no page field, so a changed search starts again at the first page.
std::string filter_form(const link_style &links, const text_search_page &a)
{
    std::string out = "<FORM METHOD=\"GET\" ACTION=\"" + escape(links.program) + "\" ROLE=\"search\">\n";
    out += "<LABEL>Words <INPUT TYPE=\"search\" NAME=\"t\" VALUE=\"" + escape_text(a.searched) +
           "\" PLACEHOLDER=\"words, &quot;a phrase&quot;, prefix*\"></LABEL>\n";
    out += "<LABEL>Section <SELECT NAME=\"section\">\n<OPTION VALUE=\"\">any</OPTION>\n";
    // When the section asked for is not in the list, no option is marked and the browser falls
    // back to the first, "any".
    for (const counted &s : a.sections) {
        out += "<OPTION VALUE=\"" + escape(s.key) + "\"" + (s.key == a.section ? " SELECTED" : "") + ">" +
               escape(s.key) + "</OPTION>\n";
    }
    out += "</SELECT></LABEL>\n<LABEL>Language <SELECT NAME=\"lang\">\n<OPTION VALUE=\"\">any</OPTION>\n";
    for (const counted &l : a.languages) {
        out += "<OPTION VALUE=\"" + escape(l.key) + "\"" + (l.key == a.language ? " SELECTED" : "") + ">" +
               escape_text(language_name(l.key)) + "</OPTION>\n";
    }
    return out + "</SELECT></LABEL>\n<INPUT TYPE=\"submit\" VALUE=\"Search\">\n</FORM>\n";
}

}  // namespace

std::string search_body(const link_style &links, const manual_index &index, std::string_view searched,
                        const name_search &found, const text_results &hits)
{
    std::string body = page_start(links, "Search: " + std::string(searched), searched);
    // Pages found make up the whole answer; close names and text hits are left out.
    if (!found.pages.empty()) {
        body += "<H1>" + escape_text(found.pages.front().name) + " is in several sections</H1>\n";
        return body + page_list(links, found.pages) + page_end();
    }
    // For close_names an empty language would mean all of them, so the default takes its place.
    // The links below still use links.language, which keeps "none chosen" apart from the default.
    std::string language = links.language.empty() ? std::string(default_language) : links.language;
    if (!found.prefix.empty()) {
        body += "<H1>Pages beginning with " + escape(found.name) + "</H1>\n";
        body += page_list(links, found.prefix);
    } else {
        body += "<H1>Nothing found for " + escape_text(searched) + "</H1>\n";
        // Looked up only when no name begins with the text. found.name is the first reading, so
        // "pritnf(3)" is compared as "pritnf".
        std::vector<std::string> close = close_names(index, found.name, 12, language);
        if (!close.empty()) {
            body += "<P>Close names:</P>\n<UL CLASS=\"pages\">\n";
            for (const std::string &n : close)
                body += "<LI>" + front_link(links, "q=" + form_value(n) + language_field(links.language), n) +
                        "</LI>\n";
            body += "</UL>\n";
        }
    }
    // Follows both branches above, so text hits can appear under prefix matches as well as under
    // "Nothing found".
    if (!hits.hits.empty()) {
        body += "<H2>Pages that mention " + escape_text(searched) + "</H2>\n<UL CLASS=\"pages hits\">\n";
        for (const text_hit &hit : hits.hits)
            body += hit_item(links, hit);
        body += "</UL>\n";
    }
    // These links carry the whole text as typed, not found.name, since the other searches take
    // words rather than a name and section.
    body += "<P>" +
            front_link(links, "t=" + form_value(searched) + language_field(links.language),
                       "Search the full text for " + std::string(searched)) +
            " &middot; " +
            front_link(links, "k=" + form_value(searched) + language_field(links.language),
                       "Search the descriptions for " + std::string(searched)) +
            "</P>\n";
    return body + page_end();
}

std::string keywords_body(const link_style &links, std::string_view searched, const std::vector<index_entry> &pages,
                          bool more)
{
    std::string body = page_start(links, "Keywords: " + std::string(searched));
    body += "<H1>Pages about " + escape(searched) + "</H1>\n";
    if (pages.empty())
        return body + "<P>No page's name or description holds every one of these words.</P>\n" + page_end();
    body += page_list(links, pages);
    // The count is that of the list received, already cut, so the limit need not be known here.
    if (more)
        body += "<P CLASS=\"quiet\">Only the first " + std::to_string(pages.size()) +
                " are shown; more words narrow the search.</P>\n";
    return body + page_end();
}

std::string text_search_body(const link_style &links, const text_search_page &a)
{
    std::string body = page_start(links, "Full text: " + a.searched);
    body += "<H1>Pages that mention " + escape_text(a.searched) + "</H1>\n" + filter_form(links, a);
    // Comes after the form, so the reader can correct the words in place. The results are not
    // looked at when there is a problem.
    if (!a.problem.empty())
        return body + "<P CLASS=\"problem\">" + escape_text(a.problem) + "</P>\n" + page_end();
    const text_results &r = a.results;
    if (r.hits.empty()) {
        // Past the first page an empty list means the hits have run out, not that there were none.
        body += a.page == 0 ? "<P>No page holds these words.</P>\n" : "<P>No more pages hold these words.</P>\n";
    } else {
        // Turns the page, counted from 0, into a position counted from 1. If a page held 20 hits,
        // page 2 would start at 41 and, with 7 hits, end at 47.
        std::size_t first = a.page * hits_per_page + 1;
        // A total that reaches max_counted is taken as a lower bound: if that were 1000, the text
        // would say "more than 999".
        std::string count = r.total >= max_counted ? "more than " + std::to_string(max_counted - 1)
                                                   : std::to_string(r.total);
        body += "<P CLASS=\"quiet\">Pages " + std::to_string(first) + " to " +
                std::to_string(first + r.hits.size() - 1) + " of " + count + ", the most relevant first.</P>\n";
        body += "<UL CLASS=\"pages hits\">\n";
        for (const text_hit &hit : r.hits)
            body += hit_item(links, hit);
        body += "</UL>\n";
    }
    std::string nav;
    // The test also keeps a.page - 1 from wrapping. It does not depend on hits, so a page past the
    // end still has a way back.
    if (a.page > 0)
        nav += front_link(links, text_query_fields(a, a.page - 1), "Previous " + std::to_string(hits_per_page));
    // Decided by r.more rather than by the total, which may not be the full count.
    if (r.more)
        nav += (nav.empty() ? "" : " &middot; ") +
               front_link(links, text_query_fields(a, a.page + 1), "Next " + std::to_string(hits_per_page));
    if (!nav.empty())
        body += "<NAV CLASS=\"pages\" ARIA-LABEL=\"Results\">" + nav + "</NAV>\n";
    return body + page_end();
}

}  // namespace darvaze
