/*
 * Serves the converter's needs for files, the working directory, the environment and time through
 * POSIX calls. It keeps no state of its own, but change_directory moves the whole process, and
 * with it the base of later relative paths. Failed system calls come back as 0, -1, false or an
 * empty string.
 */
#include "platform.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace parvane::platform {

long file_size(const char *path)
{
    struct stat st;
    if (stat(path, &st) != 0)
        return 0;
    return static_cast<long>(st.st_size);
}

std::string real_path(const char *path)
{
    // With a null buffer realpath allocates the result, which must be freed here once copied.
    char *resolved = realpath(path, nullptr);
    if (!resolved)
        return {};
    std::string result = resolved;
    std::free(resolved);
    return result;
}

long regular_file_size(const char *path)
{
    struct stat st;
    if (stat(path, &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return static_cast<long>(st.st_size);
}

bool read_regular_file(const char *path, std::size_t limit, std::string &data)
{
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    // Checks the open descriptor, not the path, so the file tested is the one read.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return false;
    }
    data.resize(limit);
    std::size_t done = 0;
    // One read may return less than asked: with limit 10, reads of 6, 3 and 0 leave 9 bytes.
    while (done < limit) {
        ssize_t n = read(fd, data.data() + done, limit - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    data.resize(done);
    close(fd);
    return true;
}

bool change_directory(const char *path) { return chdir(path) == 0; }

std::string current_directory()
{
    std::string dir(4096, '\0');
    if (!getcwd(dir.data(), dir.size()))
        return {};
    // Drops the zero padding, so "/tmp" has size 4, not 4096.
    dir.resize(std::strlen(dir.c_str()));
    return dir;
}

const char *get_environment(const char *name) { return std::getenv(name); }

std::string format_utc(std::time_t t, const char *pattern)
{
    struct tm parts;
    if (!gmtime_r(&t, &parts))
        return {};
    char buf[500];
    // A result too long for the buffer gives n = 0, hence an empty string.
    std::size_t n = std::strftime(buf, sizeof buf, pattern, &parts);
    return std::string(buf, n);
}

}  // namespace parvane::platform
