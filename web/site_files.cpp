/*
 * Makes the directories of a static site and puts files into them. The caller opens the root with
 * open_site, goes down one name at a time with open_site_directory, and passes the directory it
 * gets to write_site_file. Work below the root is done relative to an open descriptor and not by
 * path, so replacing a parent directory by a link meanwhile does not lead the writes elsewhere.
 * The path kept beside the descriptor serves the messages and the naming of subdirectories.
 */
#include "site_files.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace darvaze {

namespace {

// Reads errno, so it has to be called before anything else that may change it.
std::string reason() { return std::strerror(errno); }

bool one_component(const std::string &name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// write may take only part of the data, so the loop goes on with what is left. An interrupted call
// is repeated; a result of 0 counts as failure, which keeps the loop from running forever.
bool write_whole(int fd, std::string_view data)
{
    while (!data.empty()) {
        ssize_t n = write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

std::optional<site_directory> open_site(const std::string &path, std::string &problem)
{
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    if (ec) {
        problem = "the site's directory " + path + " cannot be made: " + ec.message();
        return std::nullopt;
    }
    site_directory dir{open_file(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)), path};
    if (!dir.fd.ok()) {
        problem = "the site's directory " + path + " cannot be opened: " + reason();
        return std::nullopt;
    }
    return dir;
}

std::optional<site_directory> open_site_directory(const site_directory &dir, const std::string &name,
                                                  std::string &problem)
{
    std::string path = dir.path + "/" + name;
    if (!one_component(name)) {
        problem = path + ": not a name of a directory of the site";
        return std::nullopt;
    }
    // EEXIST is let through because a directory from an earlier run is fine; whether it really is
    // a directory is settled by the open below, not here.
    if (mkdirat(dir.fd.fd(), name.c_str(), 0755) != 0 && errno != EEXIST) {
        problem = path + " cannot be made: " + reason();
        return std::nullopt;
    }
    site_directory sub{open_file(openat(dir.fd.fd(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)),
                       path};
    if (!sub.fd.ok()) {
        problem = path + " is not a directory of the site (a link or a file stands there): " + reason();
        return std::nullopt;
    }
    return sub;
}

bool write_site_file(const site_directory &dir, const std::string &name, std::string_view data,
                     std::string &problem)
{
    std::string path = dir.path + "/" + name;
    if (!one_component(name)) {
        problem = path + ": not a name of a file of the site";
        return false;
    }
    // For "index.html" in process 4242 this is ".index.html.new-4242". It lies in the same
    // directory as the target, so the rename stays within one file system.
    std::string fresh = "." + name + ".new-" + std::to_string(getpid());
    int fd = -1;
    for (int attempt = 0; attempt < 2 && fd < 0; ++attempt) {
        fd = openat(dir.fd.fd(), fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        // One left by a run of the same process number that was killed.
        if (fd < 0 && errno == EEXIST && attempt == 0)
            unlinkat(dir.fd.fd(), fresh.c_str(), 0);
    }
    if (fd < 0) {
        problem = path + " cannot be written: " + reason();
        return false;
    }
    bool written = write_whole(fd, data);
    int saved = errno;
    // Some file systems report a failed write only at close, so its result counts too, unless an
    // earlier error is already being kept.
    if (close(fd) != 0 && written) {
        written = false;
        saved = errno;
    }
    if (!written || renameat(dir.fd.fd(), fresh.c_str(), dir.fd.fd(), name.c_str()) != 0) {
        if (written)
            saved = errno;
        // unlinkat may change errno, which is why the message uses the value saved before it.
        unlinkat(dir.fd.fd(), fresh.c_str(), 0);
        problem = path + " cannot be written: " + std::strerror(saved);
        return false;
    }
    return true;
}

}  // namespace darvaze
