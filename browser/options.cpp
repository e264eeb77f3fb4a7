/*
 * Reads the command line into the shared opt state and settles what it leaves open. man_getopt
 * first goes through all the options, checking those that exclude each other as they appear, then
 * reads the configuration file, and only then fills in pager, compression, troff and other-system
 * name from options, environment and configuration. Other code reads opt afterwards, so man_getopt
 * has to run before the manual path is built or a page is looked up.
 */
#include "options.h"

#include "config.h"
#include "gripes.h"
#include "platform.h"

#include <cstdio>
#include <initializer_list>
#include <utility>

namespace tovik {

option_state opt;

void print_version()
{
    tell(13, opt.progname, version_string);
}

void usage()
{
    print_version();
    tell(59, opt.progname);
    for (int n = 60; n <= 66; ++n)
        tell(n);
    exit_process(0);
}

// Ends with status 2, where the full usage ends with 0.
void short_usage()
{
    gripe(59, opt.progname);
    gripe(60);
    gripe(61);
    exit_process(2);
}

void get_permissions()
{
    platform::permissions ids = platform::user_and_group_ids();
    opt.ruid = ids.ruid;
    opt.euid = ids.euid;
    opt.rgid = ids.rgid;
    opt.egid = ids.egid;
    // Set when either the user or the group differs between real and effective ids.
    opt.suid = (opt.ruid != opt.euid || opt.rgid != opt.egid) ? 1 : 0;
}

namespace {

// The long options, beside the letters.
constexpr int help_option = 256;
// Both values lie above 255, so neither can equal an option letter in the switch of man_getopt.
constexpr int version_option = 257;

// The version as scripts read it, whatever the language of the messages:
// the program's name and the version.
void print_version_line()
{
    const std::string line = opt.progname + " " + version_string + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

// -f, -k, -t and -w exclude each other. The earlier options are checked in
// the order given, so the first one in force is the one named.
void check_conflicts(const char *current, std::initializer_list<std::pair<int, const char *>> earlier)
{
    // A conflict shows only when the second option is read, so current is the later one: "-t -w"
    // reports "-w" against "-t".
    for (const auto &[in_force, text] : earlier)
        if (in_force)
            fatal(4, current, text);
}

// Shared by -w and -W, which both go by the name "-w" in the message.
void check_where(const char *current)
{
    check_conflicts(current, {{opt.apropos, "-k"}, {opt.whatis, "-f"}, {opt.do_troff, "-t"}});
}

// The pager named by -P, else by MANPAGER, else by PAGER, else the table's.
// A variable that is set, even to nothing, ends the search.
void settle_pager()
{
    // An empty -P counts as none given. After this block opt.pager holds a value, which the debug
    // message below relies on.
    if (!opt.pager || opt.pager->empty()) {
        if (auto value = platform::getenv("MANPAGER"))
            opt.pager = *value;
        else if (auto value = platform::getenv("PAGER"))
            opt.pager = *value;
        else
            opt.pager = getval("PAGER");
    }
    if (opt.debug)
        gripe(11, *opt.pager);
}

void settle_compression()
{
    // A missing compressor is no error: the run goes on with compression off, and only debugging
    // mentions it.
    if (opt.do_compress && getval("COMPRESS").empty()) {
        if (opt.debug)
            gripe(6);
        opt.do_compress = 0;
    }
}

void settle_troff()
{
    // Unlike compression, troff output was asked for outright, so the run ends with status 1 when
    // there is no command for it.
    if (opt.do_troff && getval("TROFF").empty()) {
        gripe(75, config.configuration_file);
        exit_process(1);
    }
}

void settle_alt_system()
{
    // SYSTEM supplies only the name. Without -m, alt_system stays 0 and add_to_mandirlist ignores
    // the name.
    if (!opt.alt_system_name || opt.alt_system_name->empty())
        if (auto value = platform::getenv("SYSTEM"))
            opt.alt_system_name = *value;
}

} // namespace

int man_getopt(int argc, char **argv)
{
    std::optional<std::string> config_file;
    // Holds the -M value until the other settings are settled. The name hides the global manpath
    // within this function.
    std::optional<std::string> manpath;
    platform::option_reader reader(argc, argv, option_string, {{"help", help_option}, {"version", version_option}});
    for (int c; (c = reader.next()) != -1;) {
        const char *arg = reader.argument();
        switch (c) {
        case 'a': ++opt.findall; break;
        case 'c': ++opt.nocats; break;
        case 'C': config_file = arg; break;
        // The two debug letters add up: -d gives 1, -D gives 2, and both together give 3.
        case 'd': opt.debug += 1; break;
        case 'D': opt.debug += 2; break;
        case 'f':
            check_conflicts("-f", {{opt.do_troff, "-t"}, {opt.apropos, "-k"}, {opt.print_where, "-w"}});
            ++opt.whatis;
            break;
        case 'F': opt.preformat = 1; break;
        case 'h':
        case '?':
        // usage ends the process, so control does not run on into the next case.
        case help_option: usage();
        case 'I': ++opt.match_case; break;
        case 'k':
            check_conflicts("-k", {{opt.do_troff, "-t"}, {opt.whatis, "-f"}, {opt.print_where, "-w"}});
            ++opt.apropos;
            break;
        case 'K': ++opt.global_apropos; break;
        case 'm':
            ++opt.alt_system;
            opt.alt_system_name = arg;
            break;
        case 'M': manpath = arg; break;
        case 'p': opt.roff_directive = arg; break;
        case 'P': opt.pager = arg; break;
        case 'S':
            opt.colon_sep_section_list = arg;
            ++opt.section_option;
            break;
        case 't':
            check_conflicts("-t", {{opt.apropos, "-k"}, {opt.whatis, "-f"}, {opt.print_where, "-w"}});
            ++opt.do_troff;
            break;
        case 'v':
            print_version();
            exit_process(0);
        case version_option:
            print_version_line();
            exit_process(0);
        case 'W':
            // -W is -w with one_per_line set as well.
            ++opt.one_per_line;
            check_where("-w");
            ++opt.print_where;
            break;
        case 'w':
            check_where("-w");
            ++opt.print_where;
            break;
        default: short_usage();
        }
    }

    // Comes before the settle steps, because they ask getval for PAGER, COMPRESS and TROFF, and
    // settle_troff names the configuration file in its message.
    read_config_file(config_file);
    settle_pager();
    settle_compression();
    settle_troff();
    opt.opt_manpath = manpath;
    settle_alt_system();
    // The index in argv where the operands begin, taken once the reader has gone through the
    // options.
    return reader.first_operand();
}

} // namespace tovik
