#include "tree_file.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace darvaze {

namespace {

// The real path of `path`; empty when it cannot be resolved (`missing`
// set when a component does not exist).
std::string real_path(const std::string &path, bool &missing)
{
    char *resolved = realpath(path.c_str(), nullptr);
    if (!resolved) {
        missing = errno == ENOENT || errno == ENOTDIR;
        return {};
    }
    std::string out = resolved;
    std::free(resolved);
    return out;
}

bool same_file(const struct stat &a, const struct stat &b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

open_file::~open_file()
{
    if (fd_ >= 0)
        close(fd_);
}

open_file &open_file::operator=(open_file &&other) noexcept
{
    if (this != &other) {
        if (fd_ >= 0)
            close(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

std::string include_boundary(const std::string &root)
{
    bool missing = false;
    return real_path(root + "/..", missing);
}

std::string tree_boundary(const std::string &tree)
{
    bool missing = false;
    return real_path(tree, missing);
}

bool lies_inside(const std::string &real, const std::string &dir)
{
    if (dir.empty() || real.compare(0, dir.size(), dir) != 0)
        return false;
    return real.size() == dir.size() || dir == "/" || real[dir.size()] == '/';
}

open_file open_inside(const std::string &path, const std::string &boundary, std::string &problem, bool &missing)
{
    missing = false;
    std::string real = real_path(path, missing);
    if (real.empty()) {
        problem = path + ": cannot be resolved";
        return {};
    }
    if (!lies_inside(real, boundary)) {
        problem = path + ": leads outside " + boundary;
        return {};
    }
    // A file that is not regular is refused before it is opened; the open
    // itself cannot wait either, should the file change in between.
    struct stat before, opened;
    if (stat(real.c_str(), &before) != 0 || !S_ISREG(before.st_mode)) {
        problem = path + ": not a regular file";
        return {};
    }
    open_file file(open(real.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC));
    if (!file.ok() || fstat(file.fd(), &opened) != 0 || !S_ISREG(opened.st_mode)) {
        problem = path + ": not a regular file that can be read";
        return {};
    }
    // The file held open must still be the one that lies inside: a
    // directory on the way that was swapped for a link since is caught here.
    bool gone = false;
    std::string again = real_path(path, gone);
    struct stat now;
    if (again.empty() || !lies_inside(again, boundary) || stat(again.c_str(), &now) != 0 || !same_file(now, opened)) {
        problem = path + ": changed while it was opened";
        return {};
    }
    fcntl(file.fd(), F_SETFL, fcntl(file.fd(), F_GETFL) & ~O_NONBLOCK);
    return file;
}

}  // namespace darvaze
