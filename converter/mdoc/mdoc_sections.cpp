// The sections of an mdoc page: the headings .Sh and .Ss, and .Sx, which
// refers to a section by its name and links to the section's anchor.
//
// A heading's anchor is the index label it gets when it is written (lbAB
// for the first heading, then lbAC ...).  A section met before the
// reference is looked up among the headings written so far; a later one
// is found by reading the rest of the page for heading lines and counting
// how many labels lie between.
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "fonts.h"
#include "man_macros.h"
#include "mdoc_engine.h"
#include "mdoc_macros.h"
#include "output.h"
#include "scan.h"
#include "state.h"

namespace parvane {

std::string mdoc_section;
char *mdoc_line_behind = nullptr;

namespace {

// The headings written so far, by name, with their labels.
std::vector<std::pair<std::string, std::string>> headings;

// Reading ahead for headings is bounded per page, so that many references
// on a long page cannot make the conversion slow.
constexpr long read_ahead_allowance = 64L * 1024 * 1024;
long read_ahead_left = read_ahead_allowance;

bool is_blank(char ch) { return ch == ' ' || ch == '\t'; }

// A heading's name: its words joined by single blanks, without quotes.
std::string heading_name(const char *heading)
{
    const char *end = heading;
    while (*end && *end != '\n')
        end++;
    std::string name;
    for (const mdoc_arg &word : mdoc_split(heading, end)) {
        if (!name.empty())
            name += ' ';
        name += word.text;
    }
    return name;
}

// The label `steps` headings after the current one, counted as the index
// counts them: the letters behind "lb" count up with a carry from right to
// left, and a page with more headings than two letters can name goes on
// with a third letter.
std::string label_after(int steps)
{
    std::string next = label;
    for (int i = 0; i < steps; i++) {
        std::size_t length = next.size();
        std::size_t at = length;
        bool carried = true;
        while (at-- > 2) {
            if (next[at] != 'Z') {
                next[at]++;
                carried = false;
                break;
            }
            next[at] = 'A';
        }
        if (carried) {
            if (length + 1 < sizeof label)
                next += 'A';
            else
                next.replace(2, std::string::npos, length - 2, 'Z');
        }
    }
    return next;
}

// Where a heading line's text begins, or null when `line` is no heading.
const char *heading_text(const char *line)
{
    if (*line != controlsym && *line != nobreaksym)
        return nullptr;
    const char *q = line + 1;
    while (is_blank(*q))
        q++;
    if (q[0] != 'S' || !std::strchr("hsHS", q[1]) || q[1] == 0)
        return nullptr;
    if (!(is_blank(q[2]) || q[2] == '\n'))
        return nullptr;
    q += 2;
    while (is_blank(*q))
        q++;
    return *q == '\n' ? q + 1 : q;
}

std::string label_of_later_section(const std::string &name)
{
    const char *p = mdoc_line_behind;
    if (!p)
        return {};
    int steps = 0;
    while (*p && read_ahead_left > 0) {
        const char *end = p;
        while (*end && *end != '\n')
            end++;
        read_ahead_left -= end - p + 1;
        if (const char *text = heading_text(p)) {
            steps++;
            if (heading_name(text) == name)
                return label_after(steps);
        }
        p = *end ? end + 1 : end;
    }
    return {};
}

std::string label_of_section(const std::string &name)
{
    for (const auto &heading : headings)
        if (heading.first == name)
            return heading.second;
    return label_of_later_section(name);
}

// .Sx section name: the name, in italics, as a link to its section.
std::size_t macro_Sx(const mdoc_args &args, std::size_t at, std::size_t end)
{
    std::size_t first = at;
    std::string name;
    while (plain_word_at(args, at, end)) {
        if (!name.empty())
            name += ' ';
        name += args[at++].text;
    }
    if (at == first)
        return at;
    std::string target = label_of_section(name);
    mdoc_space();
    if (!target.empty()) {
        out_html("<A HREF=\"#");
        out_html(target);
        out_html("\">");
    }
    int outer = mdoc_font_now();
    mdoc_font('I');
    for (std::size_t i = first; i < at; i++) {
        if (i > first)
            mdoc_html(" ", 1);
        mdoc_text(args[i].text);
    }
    out_html(change_to_font(outer));
    if (!target.empty())
        out_html("</A>");
    mdoc_word_written();
    return at;
}

// .Sh and .Ss: the heading as the man package writes it, remembered with
// its label.
char *section_heading(const request &req, int level)
{
    mandoc_command = 1;
    std::string name = heading_name(*req.args == '\n' ? req.args + 1 : req.args);
    char *behind = level == 0 ? request_SH(req) : request_SS(req);
    headings.emplace_back(name, label);
    if (level == 0) {
        mdoc_section = name;
        mdoc_new_section();
    }
    return behind;
}

char *request_Sh(const request &req) { return section_heading(req, 0); }
char *request_Ss(const request &req) { return section_heading(req, 1); }

}  // namespace

void add_mdoc_section_macros(mdoc_registry &r) { r["Sx"] = {macro_Sx, true, false}; }

void register_mdoc_sections(request_table &table)
{
    table[name_code('S', 'h')] = request_Sh;
    table[name_code('S', 's')] = request_Ss;
}

void reset_mdoc_section_state()
{
    headings.clear();
    mdoc_section.clear();
    mdoc_line_behind = nullptr;
    read_ahead_left = read_ahead_allowance;
}

}  // namespace parvane
