#include "man.h"

#include "config.h"
#include "gripes.h"
#include "line_length.h"
#include "manfile.h"
#include "manpath.h"
#include "options.h"
#include "platform.h"

#include <cstdio>

namespace tovik {

display_state display;

namespace {

void print_location(const std::string &file)
{
    std::string line = file + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
}

// A name with a "/" is a page file of its own.
int man_file(const std::string &name)
{
    if (!platform::open_for_reading(name)) {
        system_error(name);
        return 0;
    }
    print_location(name);
    return 1;
}

// Pages are not formatted or shown yet: every page found is located, as
// under -w and -W. A source page that cannot be read is passed over.
int show_page(const manpage &page)
{
    if (page.type == source_page && !platform::can_read(page.filename))
        return 0;
    print_location(page.filename);
    return 1;
}

// The lookup flags for this run's options.
int lookup_flags()
{
    int flags = 0;
    if (opt.do_troff) {
        flags = want_source;
    } else {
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

} // namespace

int man(const std::string &name, const std::optional<std::string> &section)
{
    if (name.find('/') != std::string::npos)
        return man_file(name);

    std::fflush(stdout);
    init_manpath();
    display.can_use_cache =
        opt.preformat || (platform::stdin_is_terminal() && platform::stdout_is_terminal() && setll() == 0);
    if (opt.do_troff && getval("TROFF").empty())
        return 0;

    std::vector<manpage> pages =
        manfile(name, section, lookup_flags(), opt.section_list, manpath.mandirlist, nullptr);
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
