// The option variables of a run and the parsing of the command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tovik {

inline constexpr const char *option_string = "C:M:P:S:acdDfFhIkKm:p:tvwW?";
inline constexpr const char *version_string = "1.0";

// The option state of the run. Counters grow with each repetition of their
// option; a nonzero value means the option is in force. A string that was
// never given is empty (std::nullopt), which differs from a given empty text.
struct option_state {
    std::string progname;
    int debug = 0;
    int findall = 0;
    int nocats = 0;
    int preformat = 0;
    int global_apropos = 0;
    int match_case = 0; // -I: -K and the lookup of names take the case as it is
    int apropos = 0;
    int whatis = 0;
    int do_troff = 0;
    int print_where = 0;
    int one_per_line = 0;
    int alt_system = 0;
    std::optional<std::string> alt_system_name;
    std::optional<std::string> opt_manpath;
    std::optional<std::string> pager;
    std::optional<std::string> colon_sep_section_list;
    int section_option = 0; // -S was given
    std::optional<std::string> roff_directive;
    std::optional<std::string> dohp;
    int do_irix = 0;
    int do_compress = 1;
    long ruid = 0, euid = 0, rgid = 0, egid = 0;
    int suid = 0;
    std::vector<std::string> section_list;
};

extern option_state opt;

// Parses every option, reads the configuration file and settles the pager,
// compression, the manual path option and the other system's name. Returns
// the index of the first argument after the options.
int man_getopt(int argc, char **argv);

// The help asked for (-h, -?, --help): the version line and the usage text
// on standard output; the process ends with status 0.
[[noreturn]] void usage();

// After an option that is not known or lacks its argument: the usage lines
// alone, on standard error; the process ends with status 2.
[[noreturn]] void short_usage();

// Message 13 with the program name and the version, on standard output.
void print_version();

// The real and effective user and group ids, and whether they differ.
void get_permissions();

} // namespace tovik
