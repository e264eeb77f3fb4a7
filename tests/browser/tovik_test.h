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

// A temporary manual tree: files and directories created on demand.
class tree : public test_support::temp_dir {
public:
    // Creates an empty file (directories on the way); returns its path.
    std::string file(const std::string &relative, const std::string &contents = "page\n") const;
    // Creates a directory (and its parents); returns its path.
    std::string dir(const std::string &relative) const;
    std::string at(const std::string &relative) const { return path() + "/" + relative; }
};

// The lines of a text, each without its newline.
std::vector<std::string> lines(const std::string &text);

} // namespace tovik_test
