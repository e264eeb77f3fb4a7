// The converter's entry point: the CGI header, the options, reading the
// page into its framed buffer, the end of the page and the error pages.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace parvane {

// Thrown to end a conversion early (error pages, .ab, .ex); the program
// turns it into the end of the process with status 0.
struct conversion_end {};

// Runs one conversion with the given command line; returns the exit status.
int run(int argc, char **argv);

// Writes a complete HTML error page and ends the conversion.
[[noreturn]] void error_page(const char *title, const std::string &body);

// Writes the usage error page and ends the conversion.
[[noreturn]] void usage();

// Changes into the directory two levels above the file `path` names; on
// success *name (when given) receives the rest of the path.
void goto_dir(const char *path, std::string *name);

// Allocation that ends the conversion with the out-of-memory page.
void *xmalloc(std::size_t size);
void *xrealloc(void *pointer, std::size_t size);
char *xstrdup(const char *text);
[[noreturn]] void out_of_memory();

// The name under which the input was opened, or "(stdin)".
extern std::string fname;

// In-process conversion (tests, fuzzing, and programs that convert many
// pages in one process): the command line (without the program name),
// standard input, and what would go to standard output and standard
// error, and the files the page's includes looked for (absolute paths,
// whether found or not), on which the result depends besides the page.
// Each call starts from a fresh state and leaves the working directory
// as it found it.
struct conversion_result {
    std::string out;
    std::string err;
    int status = 0;
    std::vector<std::string> includes;
};
conversion_result convert(const std::vector<std::string> &args, const std::string &input = {});

}  // namespace parvane
