// The mdoc references: between .Rs and .Re the lines .%A (author), .%T
// (title), .%B (book), .%J (journal) and the others each give one part,
// and .Re writes the reference in one sentence: the authors joined by
// commas and "and", then the other parts in a fixed order, separated by
// commas, with a full stop at the end.  Outside a reference the part lines
// show their text where they stand.  In a page that is not mdoc, .Rs and
// .Re are the man package's indentation macros.
#include <string>
#include <string_view>
#include <vector>

#include "fonts.h"
#include "man_macros.h"
#include "mdoc_engine.h"
#include "mdoc_macros.h"
#include "output.h"
#include "scan.h"
#include "state.h"
#include "typography.h"

namespace parvane {

namespace {

// The parts in the order a reference shows them (authors first).
constexpr char part_order[] = "TBIJRNVUPQCDO";

bool collecting = false;
std::vector<std::string> authors;
std::string parts[sizeof part_order];

// Books, journals, issuers and titles are set in italics; the title of an
// article in a book or journal is quoted instead.
bool italic_part(char part) { return part == 'B' || part == 'I' || part == 'J' || part == 'T'; }

int part_index(char part)
{
    for (int i = 0; part_order[i]; i++)
        if (part_order[i] == part)
            return i;
    return -1;
}

// The rest of the line (or the next line when it ends at the name) as
// HTML; with quotes dropped when it goes into a reference.
char *line_html(const request &req, bool drop_quotes, std::string *html)
{
    char *text = *req.args == '\n' ? req.args + 1 : req.args;
    if (drop_quotes)
        trans_char(text, '"', '\a');
    return scan_troff(text, 1, html);
}

// .%X part: kept for the reference, or shown where it stands.
char *request_part(const request &req)
{
    char part = req.name[1];
    int index = part_index(part);
    if (collecting && (part == 'A' || index >= 0)) {
        std::string html;
        char *c = line_html(req, true, &html);
        while (!html.empty() && (html.back() == '\n' || html.back() == ' '))
            html.pop_back();
        if (part == 'A')
            authors.push_back(html);
        else if (parts[index].empty())
            parts[index] = html;
        else
            parts[index] += ", " + html;
        return end_tail(c);
    }
    if (italic_part(part))
        out_html(change_to_font('I'));
    char *c = line_html(req, false, nullptr);
    if (italic_part(part))
        out_html(change_to_font('R'));
    return end_macro(c);
}

std::string part_html(int i)
{
    if (part_order[i] == 'U') {
        std::string anchor = mdoc_url_anchor(parts[i]);
        if (!anchor.empty())
            return anchor;
    }
    return parts[i];
}

void write_reference()
{
    std::string sentence;
    for (std::size_t i = 0; i < authors.size(); i++) {
        if (i > 0)
            sentence += authors.size() > 2 ? (i + 1 == authors.size() ? ", and " : ", ") : " and ";
        sentence += authors[i];
    }
    for (int i = 0; part_order[i]; i++) {
        if (parts[i].empty())
            continue;
        if (!sentence.empty())
            sentence += ", ";
        if (part_order[i] == 'T' && (!parts[part_index('B')].empty() || !parts[part_index('J')].empty())) {
            sentence += typographic(mark::open_quote).html;
            sentence += parts[i];
            sentence += typographic(mark::close_quote).html;
        } else if (italic_part(part_order[i])) {
            sentence += change_to_font('I');
            sentence += parts[i];
            sentence += change_to_font('R');
        } else {
            sentence += part_html(i);
        }
    }
    if (sentence.empty())
        return;
    out_html(sentence);
    out_html(".");
    out_html(NEWLINE);
}

void clear_reference()
{
    authors.clear();
    for (std::string &part : parts)
        part.clear();
}

char *request_Rs(const request &req)
{
    if (!mandoc_command)
        return request_RS(req);
    clear_reference();
    collecting = true;
    if (mdoc_section == "SEE ALSO")
        out_html("<BR>\n");
    curpos = 0;
    return end_skip(req.args);
}

char *request_Re(const request &req)
{
    if (!collecting)
        return request_RE(req);
    collecting = false;
    write_reference();
    clear_reference();
    curpos = 0;
    return end_skip(req.args);
}

}  // namespace

std::string mdoc_url_anchor(std::string_view address)
{
    static constexpr std::string_view schemes[] = {"http://", "https://", "ftp://"};
    bool known = false;
    for (std::string_view scheme : schemes)
        if (address.size() > scheme.size() && address.substr(0, scheme.size()) == scheme)
            known = true;
    static constexpr std::string_view allowed = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
                                                "-._~:/?#[]@!$'()*+,;=%";
    if (!known || address.find_first_not_of(allowed) != std::string_view::npos)
        return {};
    std::string anchor = "<A HREF=\"";
    anchor += address;
    anchor += "\">";
    anchor += address;
    anchor += "</A>";
    return anchor;
}

void register_mdoc_references(request_table &table)
{
    for (char part : {'A', 'B', 'C', 'D', 'I', 'J', 'N', 'O', 'P', 'Q', 'R', 'T', 'U', 'V'})
        table[name_code('%', part)] = request_part;
    table[name_code('R', 's')] = request_Rs;
    table[name_code('R', 'e')] = request_Re;
}

void reset_mdoc_reference_state()
{
    collecting = false;
    clear_reference();
}

}  // namespace parvane
