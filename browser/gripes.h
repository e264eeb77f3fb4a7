// Reporting: catalogue messages to standard error (gripe: diagnostics,
// warnings and debugging information, which never mix with a page or an
// answer on standard output), to standard output (tell: the help and the
// version, when asked for) or, with the program name in front, to standard
// error followed by the end of the process (fatal); the system's error
// texts; and the one way out of the process.
#pragma once

#include "messages.h"

#include <array>
#include <cstddef>
#include <span>
#include <string>

namespace tovik {

// Thrown to end the run with a status; run() turns it into the exit status,
// so the library never leaves the process behind a caller's back.
struct exit_request {
    int status;
};

[[noreturn]] void exit_process(int status);

void gripe_args(int n, std::span<const message_arg> args);
void tell_args(int n, std::span<const message_arg> args);
[[noreturn]] void fatal_args(int n, std::span<const message_arg> args);

// Message n with its values to standard error; standard output is flushed
// first, so that the two keep their order at a terminal.
template <typename... Args>
void gripe(int n, const Args &...args)
{
    const std::array<message_arg, sizeof...(Args)> list{message_arg(args)...};
    gripe_args(n, list);
}

// Message n with its values to standard output, which is then flushed.
template <typename... Args>
void tell(int n, const Args &...args)
{
    const std::array<message_arg, sizeof...(Args)> list{message_arg(args)...};
    tell_args(n, list);
}

// "progname: " and message n to standard error; the process ends with status 1.
template <typename... Args>
[[noreturn]] void fatal(int n, const Args &...args)
{
    const std::array<message_arg, sizeof...(Args)> list{message_arg(args)...};
    fatal_args(n, list);
}

void refuse_args(std::size_t which, std::span<const message_arg> args);

// A refusal (long_command, long_name, unquotable_name) with its values to
// standard error.
template <typename... Args>
void refuse(std::size_t which, const Args &...args)
{
    const std::array<message_arg, sizeof...(Args)> list{message_arg(args)...};
    refuse_args(which, list);
}

// The system's text for the current error, after "prefix: ", on standard error.
void system_error(const std::string &prefix);

} // namespace tovik
