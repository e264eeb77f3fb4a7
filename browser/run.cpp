#include "run.h"

#include "commands.h"
#include "config.h"
#include "different.h"
#include "display.h"
#include "gripes.h"
#include "keyword_search.h"
#include "line_length.h"
#include "man.h"
#include "manpath.h"
#include "messages.h"
#include "options.h"
#include "platform.h"
#include "sections.h"
#include "util.h"

#include <cstdio>
#include <new>
#include <optional>
#include <string>

namespace tovik {

void reset_state()
{
    opt = option_state{};
    config = config_state{};
    manpath = manpath_state{};
    display = display_state{};
    shown = shown_pages{};
    commands.interrupted = 0;
    line_length = default_line_length;
    catalogue = catalogue_state{};
}

namespace {

void start_up(int argc, char **argv)
{
    platform::set_text_mode();
    opt.dohp = platform::getenv("MAN_HP_DIREXT");
    if (platform::getenv("MAN_IRIX_CATNAMES"))
        opt.do_irix = 1;
    opt.progname = mkprogname(argc > 0 && argv && argv[0] ? argv[0] : "");
    get_permissions();
    get_line_length();
}

[[noreturn]] void print_manpath_and_exit()
{
    init_manpath();
    prmanpath();
    exit_process(0);
}

// The exit status of a page or a search word that was not found.
constexpr int not_found_status = 16;

// Each argument is a section, which applies to the names after it, or a
// name to look up. The exit status follows the last lookup: 0 when it found
// its page, 16 when it did not. With -f or -k it follows the search programs
// instead: 0 when one of them found something, else the exit code of the
// last one; with -K, 0 when a page held one of the words, else 16.
int walk_arguments(int first, int argc, char **argv)
{
    std::optional<std::string> section;
    int status = 0;
    bool looked_up = false;
    std::optional<int> search_status;
    for (int i = first; i < argc; ++i) {
        const std::string argument = argv[i] ? argv[i] : "";
        if (std::optional<std::string> named = is_section(argument)) {
            if (i == argc - 1) {
                gripe(7, *named);
                break;
            }
            section = named;
            if (opt.debug)
                gripe(24, *section);
            continue;
        }
        if (opt.global_apropos) {
            int code = do_global_apropos(argument, section) ? 0 : not_found_status;
            if (!search_status || *search_status != 0)
                search_status = code;
        } else if (opt.apropos || opt.whatis) {
            int code = opt.apropos ? do_apropos(argument) : do_whatis(argument);
            if (!search_status || *search_status != 0)
                search_status = code;
        } else {
            looked_up = true;
            if ((status = man(argument, section)) == 0) {
                if (section)
                    gripe(9, argument, *section);
                else
                    gripe(10, argument);
            }
        }
    }
    if (search_status)
        return *search_status;
    if (status)
        return 0;
    // A lone section argument looked nothing up.
    return looked_up ? not_found_status : 1;
}

int browse(int argc, char **argv)
{
    start_up(argc, argv);
    int first = man_getopt(argc, argv);
    if (opt.progname == "manpath")
        print_manpath_and_exit();
    if (first >= argc) {
        if (opt.print_where)
            print_manpath_and_exit();
        gripe(8);
        return 1;
    }
    opt.section_list = get_section_list();
    return walk_arguments(first, argc, argv);
}

} // namespace

int run(int argc, char **argv)
{
    reset_state();
    int status;
    try {
        try {
            status = browse(argc, argv);
        } catch (const std::bad_alloc &) {
            fatal(14, 0);
        }
    } catch (const exit_request &request) {
        status = request.status;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    return status;
}

} // namespace tovik
