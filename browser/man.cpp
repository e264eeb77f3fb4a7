#include "man.h"

#include "config.h"
#include "display.h"
#include "gripes.h"
#include "line_length.h"
#include "manfile.h"
#include "manpath.h"
#include "options.h"
#include "platform.h"
#include "to_cat.h"
#include "ultimate_source.h"

#include <cstdio>

namespace tovik {

namespace {

void print_line(const std::string &text)
{
    const std::string line = text + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
}

// A name that is a path (one with a "/") is a page file of its own: always
// formatted directly.
int man_file(const std::string &name)
{
    if (!platform::open_for_reading(name)) {
        system_error(name);
        return 0;
    }
    std::optional<std::string> source = ultimate_source(name);
    if (!source)
        return 0;
    if (opt.print_where) {
        print_line(*source);
        return 1;
    }
    return display_man_file(*source);
}

// Cat pages are read and written only for a terminal of standard width, or
// when preformatting.
int cache_usable()
{
    if (opt.preformat)
        return 1;
    return platform::stdin_is_terminal() && platform::stdout_is_terminal() && setll() == 0;
}

// The lookup flags for this run's options.
int lookup_flags()
{
    int flags = 0;
    if (opt.do_troff) {
        flags = want_source;
    } else {
        if (display.can_use_cache)
            flags |= want_cached_cat;
        if (!getval("NROFF").empty())
            flags |= want_source;
        if (config.fhs || config.fsstnd)
            flags |= want_beside_cat;
    }
    if (!opt.findall)
        flags |= first_only | first_section_only;
    if (config.fsstnd)
        flags |= fsstnd_layout;
    else if (config.fhs)
        flags |= fhs_layout;
    if (opt.dohp)
        flags |= hp_naming;
    if (opt.do_irix)
        flags |= irix_naming;
    return flags;
}

// One page found: a source page is shown through format_and_display, a cat
// page through the pager (or its location printed).
int show_page(const manpage &page)
{
    if (page.type == source_page)
        return format_and_display(page.filename);
    if (opt.print_where) {
        print_line(page.filename);
        return 1;
    }
    return display_cat_file(page.filename);
}

// The name as a pattern that matches it in any case: each letter becomes the
// set of its two cases. Nothing for a name without letters, or one that is a
// pattern already (it holds "*", "?", "[" or a backslash).
std::optional<std::string> any_case_pattern(const std::string &name)
{
    std::string pattern;
    bool letters = false;
    for (char c : name) {
        if (c == '*' || c == '?' || c == '[' || c == '\\')
            return std::nullopt;
        char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        char upper = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        if (lower != upper) {
            pattern += std::string("[") + lower + upper + "]";
            letters = true;
        } else {
            pattern += c;
        }
    }
    if (!letters)
        return std::nullopt;
    return pattern;
}

} // namespace

int man(const std::string &name, const std::optional<std::string> &section)
{
    if (platform::names_a_file(name))
        return man_file(name);

    std::fflush(stdout);
    init_manpath();
    display.can_use_cache = cache_usable();
    if (opt.do_troff && getval("TROFF").empty())
        return 0;

    const int flags = lookup_flags();
    std::vector<manpage> pages = manfile(name, section, flags, opt.section_list, manpath.mandirlist, convert_to_cat);
    // A name that no page has exactly may still be one in other letters' case,
    // unless the case is to count (-I).
    if (pages.empty() && !opt.match_case)
        if (std::optional<std::string> pattern = any_case_pattern(name))
            pages = manfile(*pattern, section, flags, opt.section_list, manpath.mandirlist, convert_to_cat);
    int shown = 0;
    for (const manpage &page : pages) {
        if (page.type != source_page && page.type != cached_cat_page && page.type != beside_cat_page)
            break;
        if (show_page(page)) {
            shown = 1;
            if (!opt.findall)
                break;
        }
    }
    return shown;
}

} // namespace tovik
