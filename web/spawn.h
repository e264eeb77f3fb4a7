// Runs a program without a shell: an argument vector, an environment of
// its own and a working directory; its standard input is /dev/null or a
// file the front opened, its standard output is collected, and its
// standard error is the front's (the server's error log).
//
// Every program runs in a process group of its own and has a deadline:
// when it is still running then, the whole group is killed and collected,
// so that a program stuck in a read or an open never outlives the request.
//
// Work done in the process itself (a conversion) has its deadline too: a
// process still busy with it then ends, as the process has planned.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace darvaze {

using deadline_clock = std::chrono::steady_clock;

struct command {
    std::vector<std::string> argv;  // argv[0] is the program's absolute path
    std::vector<std::string> env;   // NAME=value, the whole environment
    std::string directory;          // empty: the front's own
    int input_fd = -1;              // standard input; -1: /dev/null
    std::size_t output_limit = 0;   // collected bytes kept at most
    unsigned cpu_seconds = 30;      // the program is stopped beyond this
    deadline_clock::time_point deadline = deadline_clock::time_point::max();  // wall-clock end
};

struct outcome {
    bool started = false;    // false when the process could not be made
    bool exited = false;     // ended by exit (else by a signal)
    int status = -1;         // exit status when exited
    bool truncated = false;  // collected output went beyond the limit (the program was stopped)
    bool timed_out = false;  // still running at the deadline (the program was stopped)
    bool interrupted = false;  // the front was told to end (the program was stopped, or not started)
    std::string output;      // collected standard output
};

outcome run(const command &cmd);

// From now on, SIGTERM, SIGHUP and SIGINT do not end the front at once:
// they kill the process group of the program running, if any, and make
// every later run() refuse to start, so that the front winds down through
// its ordinary paths and removes its scratch copies. (The web server ends
// a CGI program this way when its client goes away.)
void end_programs_on_termination();

// Whether one of those signals has arrived.
bool termination_requested();

// The first of /usr/bin, /bin and /usr/local/bin that holds an executable
// `program`; empty when none does.
std::string find_program(const std::string &program);

// How this process ends when work done in it runs beyond its deadline:
// it writes `answer` to `fd` (when fd >= 0), whole, and exits with
// `status` at once, without unwinding the work. A front answers 503; a
// worker of the static export ends, and its parent reports the page.
struct overrun_plan {
    std::string program;  // names the process in its message ("darvaze")
    int fd = -1;
    std::string answer;
    int status = 3;
};
void plan_overrun(overrun_plan plan);

// Holds work done in this process to `deadline` while it lives: when the
// deadline passes before it goes away, "PROGRAM: problem" goes to
// standard error (the server's log) and the process ends as planned.
class deadline_guard {
public:
    deadline_guard(deadline_clock::time_point deadline, std::string problem);
    ~deadline_guard();
    deadline_guard(const deadline_guard &) = delete;
    deadline_guard &operator=(const deadline_guard &) = delete;
};

}  // namespace darvaze
