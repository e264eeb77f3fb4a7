// The one module that knows the system the browser runs on: standard streams,
// the environment, file status, directory reading, access checks, the working
// directory, option parsing, user and group ids and terminals. Everything else
// asks here.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tovik::platform {

// Standard input and output carry text as it stands on this system; there is
// no line-end translation to switch on.
void set_text_mode();

// The value of an environment variable, or nothing when it is unset.
std::optional<std::string> getenv(const char *name);

// The current working directory with "/" separators, or nothing.
std::optional<std::string> current_directory();

struct file_status {
    bool is_directory = false;
    std::uint64_t size = 0;
    std::uint64_t modified = 0; // seconds since the epoch
};

// The status of a path (symbolic links followed), or nothing when it cannot
// be obtained; errno then tells why.
std::optional<file_status> status_of(const std::string &path);

// True when the path can be opened for reading by the real user.
bool can_read(const std::string &path);

struct directory_entry {
    std::string name;
    std::uint64_t inode = 0;
};

// The entries of a directory in the order the system delivers them, or
// nothing when it cannot be opened (errno tells why).
std::optional<std::vector<directory_entry>> read_directory(const std::string &path);

struct file_closer {
    void operator()(std::FILE *f) const { std::fclose(f); }
};
using file_ptr = std::unique_ptr<std::FILE, file_closer>;

// Opens a regular file for reading; a directory counts as unreadable (EISDIR).
file_ptr open_for_reading(const std::string &path);

// True when a path begins with a drive letter ("c:/..."). Such names are
// absolute where they come from, but this system has no drives: a file named
// that way is never looked for relative to the working directory.
bool names_a_drive(const std::string &path);

// The system's text for an error number.
std::string error_text(int error_number);

// Option parsing under POSIX rules: parsing stops at the first argument that
// is not an option. The parser keeps no state across runs.
class option_reader {
public:
    option_reader(int argc, char **argv, const char *options);
    // The next option letter, '?' for an unknown option or a missing
    // argument, or -1 after the last option.
    int next();
    // The argument of the option just read (null for options without one).
    const char *argument() const { return argument_; }
    // The index of the first argument after the options.
    int first_operand() const;

private:
    int argc_;
    char **argv_;
    std::string options_;
    const char *argument_ = nullptr;
};

struct permissions {
    long ruid, euid, rgid, egid;
};
permissions user_and_group_ids();

bool stdin_is_terminal();
bool stdout_is_terminal();

} // namespace tovik::platform
