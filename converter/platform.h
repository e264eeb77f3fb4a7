// Everything the converter needs from the operating system: standard
// streams, files, the working directory, the environment and the clock.
#pragma once

#include <cstddef>
#include <ctime>
#include <string>
#include <string_view>

namespace parvane::platform {

// Standard output and standard error.  When a conversion runs inside a
// test or a fuzzer, both can be redirected into strings.
void write_stdout(const char *text, std::size_t length);
void write_stdout(std::string_view text);
void write_stderr(std::string_view text);
void flush_stdout();

struct redirection {
    std::string *out = nullptr;
    std::string *err = nullptr;
    const std::string *in = nullptr;  // standard input's contents
};
void redirect(const redirection &r);
redirection current_redirection();

// Reads all of standard input (or the redirected input) into `data`.
// Returns false when nothing could be read at all.
void read_stdin(std::string &data);

// Size of a file from its status; 0 when the status cannot be read.
long file_size(const char *path);

// Reads up to `limit` bytes of a file into `data`; false when the file
// cannot be opened.
bool read_file(const char *path, long limit, std::string &data);

// The absolute path of an existing file with every symbolic link, "." and
// ".." resolved; empty when it cannot be had.
std::string real_path(const char *path);

// The size of a regular file (symbolic links followed); -1 when the path
// names nothing, or something else than a regular file (a directory, a
// FIFO, a device).
long regular_file_size(const char *path);

// Reads up to `limit` bytes of a regular file into `data`. The file is
// opened without waiting (a FIFO or a device put in its place meanwhile is
// refused, never read) and without following a symbolic link in its last
// component; false when it cannot be opened or is no regular file.
bool read_regular_file(const char *path, std::size_t limit, std::string &data);

bool change_directory(const char *path);
std::string current_directory();

const char *get_environment(const char *name);

// The time the signature shows: SOURCE_DATE_EPOCH when it holds a decimal
// number of seconds, else the present time.
std::time_t signature_time();

// Formats `t` in Coordinated Universal Time.
std::string format_utc(std::time_t t, const char *pattern);

// The loopback host name of the local machine.
constexpr const char *loopback_host = "localhost";

// Option parsing in the manner of getopt: returns the option character,
// '?' for an unknown option or a missing argument, -1 at the end.
struct option_parser {
    int argc;
    char **argv;
    const char *optstring;
    int index = 1;         // next argument to look at
    int offset = 0;        // position inside a group of options
    const char *optarg = nullptr;
    int next();
};

}  // namespace parvane::platform
