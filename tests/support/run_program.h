// Runs a built program as a child process with the given arguments,
// standard input and environment additions, and collects what it writes.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace test_support {

struct program_result {
    std::string out;
    std::string err;
    int status = -1;       // exit status, or -1 when the program did not exit normally
    int signal = 0;        // the signal that ended it, if any
};

struct program_call {
    std::string program;
    std::vector<std::string> args;
    std::string input;
    std::vector<std::pair<std::string, std::string>> env;  // added or replaced
    std::string directory;                                 // working directory, empty: unchanged
};

program_result run_program(const program_call &call);

// A fresh temporary directory, removed with everything in it when the
// object goes away.
class temp_dir {
public:
    temp_dir();
    ~temp_dir();
    temp_dir(const temp_dir &) = delete;
    temp_dir &operator=(const temp_dir &) = delete;
    const std::string &path() const { return path_; }
    // Writes a file (creating directories on the way); returns its path.
    std::string write(const std::string &relative, const std::string &contents) const;

private:
    std::string path_;
};

}  // namespace test_support
