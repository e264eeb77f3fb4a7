/*
 * Formats numbered messages and refusals and writes them to standard error or standard output,
 * with a fatal one ending the run by exception.
 */
#include "gripes.h"

#include "options.h"
#include "platform.h"

#include <cerrno>
#include <cstdio>

namespace tovik {

void exit_process(int status)
{
    // Throwing lets local objects be destroyed on the way to the handler, which std::exit would
    // skip.
    throw exit_request{status};
}

namespace {

void write_out(std::FILE *stream, const std::string &text)
{
    // Written by length, so percent signs and zero bytes go out unchanged.
    std::fwrite(text.data(), 1, text.size(), stream);
}

} // namespace

void gripe_args(int n, std::span<const message_arg> args)
{
    const std::string text = format_message(getmsg(n), args);
    std::fflush(stdout);
    write_out(stderr, text);
    std::fflush(stderr);
}

void tell_args(int n, std::span<const message_arg> args)
{
    write_out(stdout, format_message(getmsg(n), args));
    std::fflush(stdout);
}

void refuse_args(std::size_t which, std::span<const message_arg> args)
{
    const std::string text = format_message(getrefusal(which), args);
    std::fflush(stdout);
    write_out(stderr, text);
    std::fflush(stderr);
}

void fatal_args(int n, std::span<const message_arg> args)
{
    std::fflush(stdout);
    write_out(stderr, opt.progname + ": ");
    write_out(stderr, format_message(getmsg(n), args));
    exit_process(1);
}

void system_error(const std::string &prefix)
{
    // Saved first, since building the text or writing it may change errno.
    const int error_number = errno;
    write_out(stderr, prefix + ": " + platform::error_text(error_number) + "\n");
}

} // namespace tovik
