#include "cache_dir.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace darvaze {

namespace {

std::string system_error() { return std::strerror(errno); }

// The directory must be its owner's alone to change: owned by the user
// the front runs as, writable by nobody else.
bool safe_owner(const struct stat &st) { return st.st_uid == geteuid() && (st.st_mode & 022) == 0; }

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

mapped_file::~mapped_file()
{
    if (data_)
        munmap(data_, size_);
}

mapped_file::mapped_file(mapped_file &&other) noexcept : data_(other.data_), size_(other.size_)
{
    other.data_ = nullptr;
    other.size_ = 0;
}

mapped_file &mapped_file::operator=(mapped_file &&other) noexcept
{
    if (this != &other) {
        if (data_)
            munmap(data_, size_);
        data_ = other.data_;
        size_ = other.size_;
        other.data_ = nullptr;
        other.size_ = 0;
    }
    return *this;
}

mapped_file map_cache_file(const open_file &dir, const std::string &name, std::size_t limit, std::string &problem)
{
    mapped_file out;
    open_file file(openat(dir.fd(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file.ok()) {
        problem = name + ": " + system_error();
        return out;
    }
    struct stat st;
    if (fstat(file.fd(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
        problem = name + ": not a regular file of the front's own";
        return out;
    }
    if (st.st_size <= 0 || static_cast<unsigned long long>(st.st_size) > limit) {
        problem = name + ": empty or larger than " + std::to_string(limit) + " bytes";
        return out;
    }
    void *data = mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, file.fd(), 0);
    if (data == MAP_FAILED) {
        problem = name + ": cannot be mapped: " + system_error();
        return out;
    }
    out.data_ = data;
    out.size_ = static_cast<std::size_t>(st.st_size);
    return out;
}

bool replace_cache_file(const open_file &dir, const std::string &name, std::string_view data, std::string &problem)
{
    std::string temporary;
    open_file file;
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
            problem = name + " cannot be written: " + system_error();
            unlinkat(dir.fd(), temporary.c_str(), 0);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    if (renameat(dir.fd(), temporary.c_str(), dir.fd(), name.c_str()) != 0) {
        problem = name + " cannot be put in place: " + system_error();
        unlinkat(dir.fd(), temporary.c_str(), 0);
        return false;
    }
    return true;
}

cache_lock lock_cache(const open_file &dir, const std::string &name, std::chrono::steady_clock::time_point deadline,
                      std::string &problem)
{
    open_file file(openat(dir.fd(), name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
    struct stat st;
    if (!file.ok() || fstat(file.fd(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
        problem = "the lock file " + name + " cannot be had: " + system_error();
        return {};
    }
    for (;;) {
        if (flock(file.fd(), LOCK_EX | LOCK_NB) == 0)
            return cache_lock(std::move(file));
        if (errno != EWOULDBLOCK && errno != EINTR) {
            problem = "the lock file " + name + " cannot be locked: " + system_error();
            return {};
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            problem = "the lock on " + name + " was not had in time";
            return {};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace darvaze
