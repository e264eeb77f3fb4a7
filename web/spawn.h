// Runs a program without a shell: an argument vector, an environment of
// its own and a working directory; its standard input is /dev/null and
// its standard error the front's (the server's error log).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace darvaze {

struct command {
    std::vector<std::string> argv;  // argv[0] is the program's absolute path
    std::vector<std::string> env;   // NAME=value, the whole environment
    std::string directory;          // empty: the front's own
    int output_fd = -1;             // standard output; -1: collected
    std::size_t output_limit = 0;   // collected bytes kept at most
    unsigned cpu_seconds = 30;      // the program is stopped beyond this
};

struct outcome {
    bool started = false;   // false when the process could not be made
    bool exited = false;    // ended by exit (else by a signal)
    int status = -1;        // exit status when exited
    bool truncated = false; // collected output went beyond the limit (the program was stopped)
    std::string output;     // collected standard output
};

outcome run(const command &cmd);

// The first of /usr/bin, /bin and /usr/local/bin that holds an executable
// `program`; empty when none does.
std::string find_program(const std::string &program);

}  // namespace darvaze
