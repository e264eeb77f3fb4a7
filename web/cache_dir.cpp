/*
 * Opens a directory that its owner alone may change, and replaces files in it by way of temporary
 * ones. The directory is handed on as an open descriptor, and the file steps work relative to it,
 * so they stay in the directory that was checked even if its path later names another. Failures
 * come back as an empty result or false, with the reason in `problem`.
 */
#include "cache_dir.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace darvaze {

namespace {

std::string system_error() { return std::strerror(errno); }

// The directory must be its owner's alone to change: owned by the user
// the front runs as, writable by nobody else.
bool safe_owner(const struct stat &st) { return st.st_uid == geteuid() && (st.st_mode & 022) == 0; }

// Gives a dot, the name, a dot and 12 random characters. The name is only likely to be unused;
// O_EXCL at the open decides. The generator is per thread, so threads need no lock.
std::string fresh_name(const std::string &name)
{
    static thread_local std::mt19937_64 random{std::random_device{}() ^
                                               static_cast<unsigned long>(getpid()) << 32};
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string out = "." + name + ".";
    for (int i = 0; i < 12; ++i)
        out += letters[random() % (sizeof letters - 1)];
    return out;
}

}  // namespace

open_file open_cache_directory(const std::string &path, std::string &problem)
{
    if (path.empty() || path[0] != '/') {
        problem = "the cache directory must be an absolute path: " + path;
        return {};
    }
    // EEXIST passes whatever lies there; the open below takes nothing but a real directory, and
    // fstat() then checks the very object that was opened.
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        problem = "the cache directory " + path + " cannot be made: " + system_error();
        return {};
    }
    open_file dir(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st;
    if (!dir.ok() || fstat(dir.fd(), &st) != 0) {
        problem = "the cache directory " + path + " cannot be opened (a link is not followed): " + system_error();
        return {};
    }
    if (!safe_owner(st)) {
        problem = "the cache directory " + path + " belongs to another user or may be written by others";
        return {};
    }
    return dir;
}

bool replace_cache_file(const open_file &dir, const std::string &name, std::string_view data, std::string &problem)
{
    std::string temporary;
    open_file file;
    // Another try helps only when the name was taken, so any other error ends the loop at once.
    for (int attempt = 0; attempt < 8 && !file.ok(); ++attempt) {
        temporary = fresh_name(name);
        file = open_file(openat(dir.fd(), temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!file.ok() && errno != EEXIST)
            break;
    }
    if (!file.ok()) {
        problem = "no new file can be made beside " + name + ": " + system_error();
        return false;
    }
    std::size_t done = 0;
    while (done < data.size()) {
        ssize_t n = write(file.fd(), data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // The message is built before unlinkat(), which could change errno.
            problem = name + " cannot be written: " + system_error();
            unlinkat(dir.fd(), temporary.c_str(), 0);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    // Both names lie in the same directory, hence on one file system, as a rename needs. If it
    // fails, the old file stays and the temporary one is removed.
    if (renameat(dir.fd(), temporary.c_str(), dir.fd(), name.c_str()) != 0) {
        problem = name + " cannot be put in place: " + system_error();
        unlinkat(dir.fd(), temporary.c_str(), 0);
        return false;
    }
    return true;
}

}  // namespace darvaze
