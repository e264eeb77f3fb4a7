// The parts of the platform layer that the C and C++ libraries give alike
// on every system the browser is built for: the environment, the text of
// an error number, the option parser (getopt), random letters for fresh
// names, a directory listing's storage and a command pipe's ownership.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <getopt.h>
#include <unistd.h>
#include <utility>

#include "platform.h"

namespace tovik::platform {

std::optional<std::string> getenv(const char *name)
{
    const char *value = std::getenv(name);
    if (!value)
        return std::nullopt;
    return std::string(value);
}

std::string error_text(int error_number)
{
    return std::strerror(error_number);
}

option_reader::option_reader(int argc, char **argv, const char *options, std::vector<long_option> long_options)
    : argc_(argc), argv_(argv), long_options_(std::move(long_options))
{
    // "+": stop at the first name; ":": a missing argument is told apart.
    // A "?" among the letters is left to the unknown-option path, where the
    // letter itself tells it apart.
    options_ = "+:";
    for (const char *c = options; *c; ++c)
        if (*c != '?')
            options_ += *c;
    // A fresh start of the C library's parser, quiet: the browser reports
    // bad options itself.
    ::optind = 0;
    ::opterr = 0;
}

int option_reader::next()
{
    argument_ = nullptr;
    if (argc_ < 1 || !argv_)
        return -1;
    std::vector<::option> table;
    for (const long_option &each : long_options_)
        table.push_back({each.name, no_argument, nullptr, each.value});
    table.push_back({nullptr, 0, nullptr, 0});
    ::optopt = 0;
    int c = ::getopt_long(argc_, argv_, options_.c_str(), table.data(), nullptr);
    if (c == -1)
        return -1;
    if (c == ':')
        return bad_option;
    if (c == '?')
        return ::optopt == '?' ? '?' : bad_option;
    argument_ = ::optarg;
    return c;
}

int option_reader::first_operand() const
{
    if (argc_ < 1 || !argv_)
        return argc_ < 0 ? 0 : argc_;
    return ::optind == 0 ? 1 : ::optind;
}

std::string random_letters(std::size_t count)
{
    static std::mt19937_64 draw = [] {
        std::seed_seq seed{static_cast<std::uint64_t>(std::random_device{}()),
                           static_cast<std::uint64_t>(::getpid()),
                           static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count())};
        return std::mt19937_64(seed);
    }();
    constexpr std::string_view letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
        text += letters[draw() % letters.size()];
    return text;
}

void directory_listing::reserve(std::size_t bytes)
{
    names_.reserve(bytes);
    entries_.reserve(bytes / 32);
}

void directory_listing::add(std::string_view name, std::uint64_t inode)
{
    entries_.push_back({names_.size(), name.size(), inode});
    names_.append(name);
}

command_pipe::command_pipe(command_pipe &&other) noexcept : stream_(other.stream_), pid_(other.pid_)
{
    other.stream_ = nullptr;
    other.pid_ = -1;
}

command_pipe &command_pipe::operator=(command_pipe &&other) noexcept
{
    if (this != &other) {
        close();
        stream_ = other.stream_;
        pid_ = other.pid_;
        other.stream_ = nullptr;
        other.pid_ = -1;
    }
    return *this;
}

command_pipe::~command_pipe()
{
    close();
}

}  // namespace tovik::platform
