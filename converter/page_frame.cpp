/*
 * Collects what the title request and the mdoc prologue say about a page, and builds its head
 * line, foot line, heading and document title from that. The note functions fill strings shared by
 * the whole file, which the builders read later, so the title has to be noted before a builder
 * runs. Name and section are converted when noted, while source, date and manual stay troff text
 * until a line needs them. The mandoc_command flag selects which of these fields are used.
 */
#include "page_frame.h"

#include <vector>

#include "fonts.h"
#include "html_text.h"
#include "mdoc_engine.h"
#include "scan.h"
#include "state.h"
#include "title.h"

namespace parvane {

namespace {

// What the title request and the mdoc prologue said, as troff text.
bool noted = false;
std::string section, date, source, manual;
// The name and the section as text, their escapes interpreted.
std::string name_text, section_text;
std::string mdoc_volume;
std::string operating_system;

struct volume {
    std::string_view key;
    std::string_view title;
};

// The manuals of the sections, and the volumes an mdoc title may name.
constexpr volume section_manuals[] = {
    {"1", "General Commands Manual"},  {"2", "System Calls Manual"},
    {"3", "Library Functions Manual"}, {"4", "Kernel Interfaces Manual"},
    {"5", "File Formats Manual"},      {"6", "Games Manual"},
    {"7", "Miscellaneous Information Manual"}, {"8", "System Manager's Manual"},
    {"9", "Kernel Developer's Manual"},
};

constexpr volume mdoc_volumes[] = {
    {"USD", "User's Supplementary Documents"},
    {"PS1", "Programmer's Supplementary Documents"},
    {"AMD", "Ancestral Manual Documents"},
    {"SMM", "System Manager's Manual"},
    {"URM", "User's Reference Manual"},
    {"PRM", "Programmer's Manual"},
    {"KM", "Kernel Manual"},
    {"IND", "Manual Master Index"},
    {"LOCAL", "Local Manual"},
    {"CON", "Contributed Software Manual"},
};

// Troff text as HTML, with no font or size left open behind it.
std::string scanned(const std::string &troff)
{
    if (troff.empty())
        return {};
    // The scan gets a scratch copy, so the noted string keeps its text and can be scanned again
    // for another line.
    scratch_text copy(troff);
    std::string html;
    scan_troff(copy.text(), 1, &html);
    html += change_to_font(0);
    html += change_to_size(0);
    while (!html.empty() && (html.back() == '\n' || html.back() == ' '))
        html.pop_back();
    return html;
}

// An mdoc date as groff shows it: "May 8 2025" (as $Mdocdate gives it)
// gets its comma.
std::string mdoc_date(std::string text)
{
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t end = text.find(' ', i);
        if (end == std::string::npos)
            end = text.size();
        // Runs of blanks give no empty words, so extra spacing does not upset the count of three
        // below.
        if (end > i)
            words.push_back(text.substr(i, end - i));
        i = end + 1;
    }
    auto digits = [](const std::string &w, std::size_t low, std::size_t high) {
        if (w.size() < low || w.size() > high)
            return false;
        for (char c : w)
            if (c < '0' || c > '9')
                return false;
        return true;
    };
    // Both number tests must hold: in "May 8, 2025" the second word is "8,", which fails, so the
    // text is returned unchanged and gets no second comma.
    if (words.size() == 3 && digits(words[1], 1, 2) && digits(words[2], 4, 4))
        return words[0] + " " + words[1] + ", " + words[2];
    return text;
}

std::string page_reference() { return name_text + "(" + section_text + ")"; }

// Parts of a line, in spans between middle dots; empty parts left out.
std::string line_of(const char *tag, const char *css_class, const std::vector<std::string> &parts)
{
    std::string line = std::string("<") + tag + " CLASS=\"" + css_class + "\">";
    bool first = true;
    for (const std::string &part : parts) {
        if (part.empty())
            continue;
        if (!first)
            line += "<SPAN CLASS=\"sep\"> &middot; </SPAN>";
        line += "<SPAN>" + part + "</SPAN>";
        first = false;
    }
    return line + "</" + tag + ">\n";
}

std::string manual_title()
{
    // Outside mdoc, a manual named by the title request wins over the table. The section must
    // match a key exactly, so "3x" finds no manual and line_of then leaves that part out.
    if (!mandoc_command)
        return manual.empty() ? std::string(manual_of_section(section)) : scanned(manual);
    for (const volume &v : mdoc_volumes)
        if (v.key == mdoc_volume)
            return std::string(v.title);
    // A volume that is not in the table is appended to the manual of the section: section 4 with
    // volume "i386" gives "Kernel Interfaces Manual (i386)". With an unknown section the title
    // stays empty and the volume is not shown.
    std::string title(manual_of_section(section));
    if (!mdoc_volume.empty() && !title.empty())
        title += " (" + html_text(mdoc_volume) + ")";
    return title;
}

// ---- the title ----------------------------------------------------------

bool blank(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }

// HTML as one line of text: tags dropped, white space one blank.
std::string one_line(std::string_view html)
{
    std::string text;
    for (std::size_t i = 0; i < html.size(); i++) {
        if (html[i] == '<') {
            std::size_t close = html.find('>', i);
            if (close == std::string_view::npos)
                break;
            i = close;
            continue;
        }
        bool space = html.compare(i, 6, "&nbsp;") == 0;
        if (blank(html[i]) || space) {
            if (!text.empty() && text.back() != ' ')
                text += ' ';
            // The loop adds one more, which together passes the six characters of "&nbsp;".
            if (space)
                i += 5;
            continue;
        }
        text += html[i];
    }
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

// Where the dash between the names and the description stands, and how
// long it is: the dashes a NAME line is written with, as the converter
// shows them, between blanks.
std::pair<std::size_t, std::size_t> name_dash(std::string_view text)
{
    static constexpr std::string_view dashes[] = {
        " - ", " -- ", " --- ", " &minus; ", " &#8722; ", " \xE2\x88\x92 ", " &ndash; ", " &#8211; ",
        " \xE2\x80\x93 ", " &mdash; ", " &#8212; ", " \xE2\x80\x94 ", " \xE2\x80\x90 ",
    };
    std::pair<std::size_t, std::size_t> found{std::string_view::npos, 0};
    for (std::string_view dash : dashes) {
        std::size_t at = text.find(dash);
        // The leftmost dash wins whatever its place in the table, so a later dash inside the
        // description does not split it. A dash that is not found gives npos, which is never
        // smaller.
        if (at < found.first)
            found = {at, dash.size()};
    }
    return found;
}

// A description of reasonable length, cut behind a whole character.
std::string shortened(std::string text)
{
    constexpr std::size_t longest = 200;
    if (text.size() <= longest)
        return text;
    // Bytes of the form 10xxxxxx continue a UTF-8 character. If byte 200 is one, the cut moves
    // back to the lead byte, and the whole character is left out.
    std::size_t cut = longest;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        cut--;
    // An entity must not be split either: if "&minus;" starts at 196, its semicolon at 202 lies
    // behind the cut at 200, so the cut moves to 196.
    std::size_t entity = text.rfind('&', cut);
    if (entity != std::string::npos && text.find(';', entity) >= cut)
        cut = entity;
    return text.substr(0, cut) + "...";
}

}  // namespace

void note_title_words(char **words, int word_count)
{
    // The first title with at least a name and a section is kept; later ones are ignored until
    // reset_page_frame.
    if (noted || word_count < 2)
        return;
    noted = true;
    section = words[1];
    // An mdoc page leaves this empty because foot_line takes its date from mdoc_page_date()
    // instead.
    date = word_count > 2 && !mandoc_command ? words[2] : "";
    source = word_count > 3 ? words[3] : "";
    manual = word_count > 4 ? words[4] : "";
    name_text = title_word(words[0]);
    section_text = title_word(words[1]);
}

void note_mdoc_volume(std::string_view word)
{
    // A volume counts only if it arrives before the title is noted, so callers must pass it on
    // first.
    if (!noted)
        mdoc_volume = word;
}

void note_operating_system(std::string_view words) { operating_system = words; }

// The view returned points into a string literal, so it outlives a reset. An unknown section gives
// an empty view.
std::string_view manual_of_section(std::string_view of)
{
    for (const volume &v : section_manuals)
        if (v.key == of)
            return v.title;
    return {};
}

std::string head_line()
{
    return line_of("DIV", "head", {page_reference(), manual_title(), page_reference()});
}

std::string foot_line()
{
    if (mandoc_command)
        return line_of("FOOTER", "foot",
                       {scanned(operating_system), scanned(mdoc_date(mdoc_page_date())), page_reference()});
    return line_of("FOOTER", "foot", {scanned(source), scanned(date), page_reference()});
}

std::string page_heading() { return "<H1>" + name_text + "</H1>\n"; }

std::string page_title(std::string_view name_section_html, bool called_name)
{
    std::string text = one_line(name_section_html);
    auto [dash, length] = name_dash(text);
    // Without a dash the text is taken as names only if the caller vouches for it through
    // called_name; otherwise the title falls back to the form "ls(1)".
    if (!called_name && dash == std::string::npos)
        return page_reference();
    std::string names = dash == std::string::npos ? text : text.substr(0, dash);
    // Searches for either a comma or a blank, not the pair. "ls, dir - list files" in section 1
    // gives the names "ls, dir", the first name "ls" and the title "ls(1) &mdash; list files".
    std::size_t first_end = names.find_first_of(", ");
    std::string first = names.substr(0, first_end);
    if (first.empty())
        return page_reference();
    std::string title = shortened(first) + "(" + section_text + ")";
    if (dash != std::string::npos && dash + length < text.size())
        title += " &mdash; " + shortened(text.substr(dash + length));
    return title;
}

void reset_page_frame()
{
    // While this stays set, the next page's title and volume would be refused and the old ones
    // shown.
    noted = false;
    section.clear();
    date.clear();
    source.clear();
    manual.clear();
    name_text.clear();
    section_text.clear();
    mdoc_volume.clear();
    operating_system.clear();
}

}  // namespace parvane
