// Helpers for the browser's tests: running the built tovik with a clean
// environment, calling library functions in-process with their output and
// exit captured, Shift_JIS conversion, and manual trees in temporary
// directories.
#pragma once

#include "run.h"
#include "run_program.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tovik_test {

using env_list = std::vector<std::pair<std::string, std::string>>;

// The catalogue's encoding and back, through the C library's converter.
std::string sjis(std::string_view utf8);
std::string utf8(std::string_view sjis_bytes);

// Runs tovik (or another name for it, such as a link called manpath) with
// only PATH, the sanitizer options and env in its environment.
test_support::program_result run_tovik(const std::vector<std::string> &args, const env_list &env = {},
                                       const std::string &directory = "",
                                       const std::string &program = TOVIK_BINARY);

// A run of tovik (environment as for run_tovik) whose standard input and
// output are a pseudo-terminal, as a user at a terminal has them; standard
// error is a pipe of its own. The terminal neither echoes what is typed nor
// turns newlines into carriage returns, and Control-C interrupts as usual.
// Given columns, the terminal tells that width (24 lines); otherwise it
// tells no size at all. Another program may run in tovik's place (one that
// starts tovik, as setpriv does).
class terminal_session {
public:
    terminal_session(const std::vector<std::string> &args, const env_list &env = {},
                     const std::string &directory = "", int columns = 0,
                     const std::string &program = TOVIK_BINARY);
    ~terminal_session();
    terminal_session(const terminal_session &) = delete;
    terminal_session &operator=(const terminal_session &) = delete;

    // Waits until the terminal output (or, with from_error, standard error)
    // holds text; false when the time runs out first.
    bool wait_for(const std::string &text, bool from_error = false, int seconds = 30);
    // Types keys at the terminal.
    void type(const std::string &keys);
    // Sends a signal to the run's process.
    void send_signal(int signal_number);
    // Waits for the end of the run (killing it after the time limit) and
    // gives what it wrote and how it ended.
    test_support::program_result finish(int seconds = 60);

private:
    bool pump(int milliseconds);
    int master_ = -1;
    int error_ = -1;
    int pid_ = -1;
    std::string out_, err_;
    bool ended_ = false;
    test_support::program_result result_;
};

// Runs tovik on a terminal (of that many columns, when given), typing input
// at its start.
test_support::program_result run_tovik_on_terminal(const std::vector<std::string> &args, const env_list &env = {},
                                                   const std::string &input = "",
                                                   const std::string &directory = "", int columns = 0,
                                                   const std::string &program = TOVIK_BINARY);

// The arguments that run tovik as an ordinary user when the tests run as
// root (setpriv as the user nobody, with the arguments after it), and the
// program that takes them; tovik itself, as it is, otherwise.
struct ordinary_user {
    ordinary_user();
    bool switched = false;      // the run changes user
    unsigned uid = 0, gid = 0; // the user's, when switched
    std::string program;
    std::vector<std::string> args(const std::vector<std::string> &tovik_args) const;
};

// What a shell command writes to standard output (the tests' own use of the
// outside programs, to know what to expect).
std::string shell_output(const std::string &command);

// The contents of a file, or nothing when it cannot be read.
std::optional<std::string> contents_of(const std::string &path);

// What an in-process call wrote and how it ended.
struct captured {
    std::string out;
    std::string err;
    std::optional<int> exit_status; // set when the call ended the run
};
captured capture(const std::function<void()> &call);

// Sets (or, with nothing, unsets) an environment variable for the lifetime
// of the object.
class scoped_env {
public:
    scoped_env(std::string name, const std::optional<std::string> &value);
    ~scoped_env();
    scoped_env(const scoped_env &) = delete;
    scoped_env &operator=(const scoped_env &) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

// Changes the working directory for the lifetime of the object.
class scoped_cwd {
public:
    explicit scoped_cwd(const std::string &directory);
    ~scoped_cwd();

private:
    std::string old_;
};

// A fixture for in-process tests: fresh process-wide state and none of the
// environment variables that the browser reads.
class fresh_browser : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

private:
    std::vector<std::unique_ptr<scoped_env>> cleared_;
};

// A temporary manual tree: files and directories created on demand. The cat
// pages that runs as root kept for it in the shared directory of cat pages
// (/var/cache/man) go with it.
class tree : public test_support::temp_dir {
public:
    tree() = default;
    ~tree();
    // Where runs as root keep the cat pages of the tree's manual directory
    // "man" (or any other one below it) in the shared directory.
    std::string shared_cache() const;
    // Creates an empty file (directories on the way); returns its path.
    std::string file(const std::string &relative, const std::string &contents = "page\n") const;
    // Creates a directory (and its parents); returns its path.
    std::string dir(const std::string &relative) const;
    std::string at(const std::string &relative) const { return path() + "/" + relative; }
    // Creates an executable shell script; returns its path.
    std::string script(const std::string &relative, const std::string &body) const;
    // Creates a file compressed by a command ("bzip2", "gzip"); returns its path.
    std::string compressed(const std::string &relative, const std::string &contents,
                           const std::string &compressor) const;
};

// The system's manual directories that exist, joined by ";": the manual path
// of a run without -M and MANPATH.
std::string system_manual_path();

// The lines of a text, each without its newline.
std::vector<std::string> lines(const std::string &text);

} // namespace tovik_test
