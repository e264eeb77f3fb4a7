// The standard streams as the converter uses them, on every system: each
// may be redirected into memory (a conversion run in-process, the modern
// document holding its body back), else it is the C library's stream.
#include <cstdio>
#include <string>
#include <string_view>

#include "platform.h"

namespace parvane::platform {

namespace {

redirection current;

}  // namespace

void redirect(const redirection &r) { current = r; }

redirection current_redirection() { return current; }

void write_stdout(const char *text, std::size_t length)
{
    if (current.out)
        current.out->append(text, length);
    else
        std::fwrite(text, 1, length, stdout);
}

void write_stdout(std::string_view text) { write_stdout(text.data(), text.size()); }

void write_stderr(std::string_view text)
{
    if (current.err) {
        current.err->append(text);
        return;
    }
    std::fflush(stdout);
    std::fwrite(text.data(), 1, text.size(), stderr);
}

void flush_stdout()
{
    if (!current.out)
        std::fflush(stdout);
}

void read_stdin(std::string &data)
{
    if (current.in) {
        data = *current.in;
        return;
    }
    std::clearerr(stdin);
    char chunk[65536];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, stdin)) > 0)
        data.append(chunk, n);
}

}  // namespace parvane::platform
