/*
 * Builds the modern page around a body that is held back. begin_modern_page points standard output
 * at a string, the converter goes on writing as usual, and held_document restores the output, adds
 * anchors to the headings and puts head, contents, body and foot line together. The order matters:
 * the page has to be switched on before holding can begin, and the encoding noted before
 * held_document runs. The state is global to this source, so reset_modern_page has to run before
 * another page is converted.
 */
#include "modern_page.h"

#include "anchors.h"
#include "html_text.h"
#include "man_macros.h"
#include "mdoc_engine.h"
#include "output.h"
#include "page_frame.h"
#include "platform.h"

namespace parvane {

namespace {

bool enabled = false;
std::string stylesheet_address;
bool page_is_utf8 = true;

// Holding the body: standard output goes into `body` until it is taken.
bool holding = false;
// The redirection holds a pointer to this string while `holding` is set, so it must outlive the
// holding.
std::string body;
platform::redirection before_holding;

// Such a byte has the top bits 10: 0xA9 & 0xC0 is 0x80.
bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Checks sequence by sequence; empty text is valid. For C3 A9 the first byte asks for one more, A9
// lies within 80 to BF, and `i` moves on by 2. C0, C1 and a stray continuation byte match no lead
// range and fail.
bool valid_utf8(std::string_view text)
{
    std::size_t i = 0, n = text.size();
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        std::size_t more;
        unsigned char low = 0x80, high = 0xBF;  // the second byte's range
        if (c < 0x80)
            more = 0;
        else if (c >= 0xC2 && c <= 0xDF)
            more = 1;
        else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            if (c == 0xE0)
                low = 0xA0;  // no overlong forms
            if (c == 0xED)
                high = 0x9F;  // no surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            if (c == 0xF0)
                low = 0x90;
            if (c == 0xF4)
                high = 0x8F;  // nothing past U+10FFFF
        } else
            return false;
        // A sequence cut off by the end of the text fails here, before its bytes are read. `i` is
        // below `n`, so the subtraction cannot wrap.
        if (more > n - i - 1)
            return false;
        if (more > 0) {
            unsigned char second = static_cast<unsigned char>(text[i + 1]);
            if (second < low || second > high)
                return false;
            // Starts at the third byte, as the second has been checked against its narrower range.
            for (std::size_t k = 2; k <= more; k++)
                if (!continuation(static_cast<unsigned char>(text[i + k])))
                    return false;
        }
        i += more + 1;
    }
    return true;
}

// The document's head, up to the start of its body.
std::string document_head(const std::string &title)
{
    std::string head = "<!DOCTYPE html>\n<HTML><HEAD><META CHARSET=\"";
    head += page_is_utf8 ? "UTF-8" : "ISO-8859-1";
    head += "\">\n<META NAME=\"viewport\" CONTENT=\"width=device-width, initial-scale=1\">\n";
    if (!stylesheet_address.empty()) {
        head += "<LINK REL=\"stylesheet\" HREF=\"";
        // The address is plain text inside an attribute, so it is escaped; the title is inserted
        // as it stands and has to be HTML already.
        head += html_text(stylesheet_address);
        head += "\">\n";
    }
    return head + "<TITLE>" + title + "</TITLE>\n</HEAD><BODY>\n";
}

// Ignores blanks at both ends and the case of ASCII letters in `html`: " Name\n" matches "NAME".
// `word` itself has to be in upper case.
bool same_letters(std::string_view html, std::string_view word)
{
    std::size_t from = html.find_first_not_of(" \n\t");
    std::size_t to = html.find_last_not_of(" \n\t");
    if (from == std::string_view::npos || to - from + 1 != word.size())
        return false;
    for (std::size_t i = 0; i < word.size(); i++) {
        char c = html[from + i];
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        if (c != word[i])
            return false;
    }
    return true;
}

// The HTML of the NAME section (the first section when none is called
// so, as in pages written in other languages): what stands between its
// heading and the next.
struct name_section_text {
    std::string_view html;
    bool called_name = false;
};

// The result is a view into anchored.html, so `anchored` must stay alive and unchanged while it is
// used.
name_section_text name_section(const anchored_body &anchored)
{
    const std::vector<contents_entry> &headings = anchored.headings;
    std::size_t found = headings.size();
    // `found` equal to the number of headings means none yet, which also ends the loop at the
    // first match.
    for (std::size_t i = 0; i < headings.size() && found == headings.size(); i++)
        if (headings[i].level == 0 && same_letters(headings[i].html, "NAME"))
            found = i;
    bool called_name = found < headings.size();
    // The fallback leaves called_name false, so page_title can tell a real NAME section from a
    // guess.
    if (!called_name && !headings.empty() && headings[0].level == 0)
        found = 0;
    if (found == headings.size())
        return {};
    // The next heading of either level ends the section, so text below a subsection is not part of
    // it.
    std::size_t from = headings[found].end;
    std::size_t to = found + 1 < headings.size() ? headings[found + 1].start : anchored.html.size();
    return {std::string_view(anchored.html).substr(from, to - from), called_name};
}

// The contents: a link to every heading, subsections marked as such.  On
// a wide screen it stands beside the text; on a narrow one it is a
// disclosure at the top, closed.
std::string contents(const std::vector<contents_entry> &headings)
{
    if (headings.empty())
        return {};
    std::string nav = "<NAV CLASS=\"contents\"><DETAILS><SUMMARY>Contents</SUMMARY>\n<UL>\n";
    for (const contents_entry &h : headings) {
        nav += h.level == 0 ? "<LI>" : "<LI CLASS=\"sub\">";
        nav += "<A HREF=\"#" + h.id + "\">" + h.html + "</A></LI>\n";
    }
    return nav + "</UL></DETAILS></NAV>\n";
}

}  // namespace

void enable_modern_page(const char *stylesheet)
{
    enabled = true;
    stylesheet_address = stylesheet ? stylesheet : "";
}

bool modern_page_enabled() { return enabled; }

void note_page_encoding(std::string_view page) { page_is_utf8 = valid_utf8(page); }

// The level alone decides; the heading's text is not used.
std::string heading_open_tag(int level, std::string_view) { return level == 0 ? "<H2>" : "<H3>"; }

std::string tag_list_open(const char *args)
{
    std::string open = dl_open[1];
    if (!enabled)
        return open;
    // The first style found wins, in this order. `-tag -inset` gives CLASS="inset"; other lists
    // keep the plain tag.
    for (const char *style : {"ohang", "inset", "diag"})
        if (mdoc_line_holds(args, std::string("-") + style))
            return "<DL COMPACT CLASS=\"" + std::string(style) + "\">\n";
    return open;
}

void begin_modern_page(char **words, int word_count)
{
    // A further title request while holding must not clear the body collected so far.
    if (!enabled || holding)
        return;
    note_title_words(words, word_count);
    // Pending output belongs in front of the document, so it has to leave before the redirection
    // changes.
    flush_output_line();
    holding = true;
    body.clear();
    before_holding = platform::current_redirection();
    // Copying the current redirection and changing just `out` keeps its other settings.
    platform::redirection r = before_holding;
    r.out = &body;
    platform::redirect(r);
}

std::string held_document()
{
    if (!holding)
        return {};
    holding = false;
    // Output goes back to its former target before the document is built, so anything written from
    // here on no longer lands in `body`.
    platform::redirect(before_holding);
    anchored_body anchored = add_anchors(body, page_is_utf8);
    body.clear();
    name_section_text name = name_section(anchored);
    std::string document = document_head(page_title(name.html, name.called_name));
    document += "<DIV CLASS=\"manual\">\n<HEADER>\n" + head_line() + page_heading() + "</HEADER>\n";
    document += contents(anchored.headings);
    document += "<MAIN>\n";
    document += anchored.html;
    document += "</MAIN>\n" + foot_line() + "</DIV>\n";
    return document;
}

void reset_modern_page()
{
    // Text still held is dropped, but the redirection has to be undone, or output would go on into
    // `body`.
    if (holding) {
        holding = false;
        platform::redirect(before_holding);
    }
    enabled = false;
    stylesheet_address.clear();
    page_is_utf8 = true;
    body.clear();
    reset_page_frame();
}

}  // namespace parvane
