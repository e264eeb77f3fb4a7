/*
 * Puts the platform interface on top of POSIX calls for the environment, directories, files,
 * options and ids. Most functions stand alone and turn a failed call into an empty optional, a
 * null pointer or false. The option reader is different: it works through the C library's global
 * parser variables, so two readers cannot take turns.
 */
#include "platform.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tovik::platform {

void set_text_mode() {}

std::optional<std::string> getenv(const char *name)
{
    // Copied, since a later change of the environment may invalidate the pointer.
    const char *value = std::getenv(name);
    if (!value)
        return std::nullopt;
    return std::string(value);
}

std::optional<std::string> current_directory()
{
    std::vector<char> buffer(4096);
    for (;;) {
        if (::getcwd(buffer.data(), buffer.size()))
            return std::string(buffer.data());
        // Only a buffer that is too small is worth another try; it doubles from 4096 bytes, and
        // the last attempt has 1 MiB.
        if (errno != ERANGE || buffer.size() >= (1u << 20))
            return std::nullopt;
        buffer.resize(buffer.size() * 2);
    }
}

std::optional<file_status> status_of(const std::string &path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    file_status result;
    result.is_directory = S_ISDIR(st.st_mode);
    result.size = static_cast<std::uint64_t>(st.st_size);
    result.modified = static_cast<std::uint64_t>(st.st_mtime);
    return result;
}

bool can_read(const std::string &path)
{
    // access checks with the real user and group ids, not the effective ones.
    return ::access(path.c_str(), R_OK) == 0;
}

std::optional<std::vector<directory_entry>> read_directory(const std::string &path)
{
    DIR *dir = ::opendir(path.c_str());
    if (!dir)
        return std::nullopt;
    std::vector<directory_entry> entries;
    errno = 0;
    while (const dirent *entry = ::readdir(dir))
        entries.push_back({entry->d_name, static_cast<std::uint64_t>(entry->d_ino)});
    ::closedir(dir);
    return entries;
}

file_ptr open_for_reading(const std::string &path)
{
    file_ptr file(std::fopen(path.c_str(), "r"));
    if (!file)
        return nullptr;
    struct stat st;
    // fopen can open a directory for reading, and the failure would only show at the first read.
    if (::fstat(::fileno(file.get()), &st) == 0 && S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return nullptr;
    }
    return file;
}

bool names_a_drive(const std::string &path)
{
    return path.size() >= 2 && path[1] == ':';
}

std::string error_text(int error_number)
{
    return std::strerror(error_number);
}

// The plus sign makes GNU getopt stop at the first operand instead of looking for options behind
// it.
option_reader::option_reader(int argc, char **argv, const char *options)
    : argc_(argc), argv_(argv), options_(std::string("+") + options)
{
    // A fresh start of the C library's parser, quiet: the browser reports
    // bad options itself.
    ::optind = 0;
    ::opterr = 0;
}

int option_reader::next()
{
    if (argc_ < 1 || !argv_) {
        argument_ = nullptr;
        return -1;
    }
    int c = ::getopt(argc_, argv_, options_.c_str());
    argument_ = c == -1 ? nullptr : ::optarg;
    return c;
}

int option_reader::first_operand() const
{
    if (argc_ < 1 || !argv_)
        return argc_ < 0 ? 0 : argc_;
    // optind is still 0 until next has run; the first argument after the program name is then 1.
    return ::optind == 0 ? 1 : ::optind;
}

permissions user_and_group_ids()
{
    return {static_cast<long>(::getuid()), static_cast<long>(::geteuid()),
            static_cast<long>(::getgid()), static_cast<long>(::getegid())};
}

bool stdin_is_terminal()
{
    return ::isatty(0) != 0;
}

bool stdout_is_terminal()
{
    return ::isatty(1) != 0;
}

} // namespace tovik::platform
