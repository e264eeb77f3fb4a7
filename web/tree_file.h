// Opening the files of a manual tree for reading: only regular files, only
// inside the directory that the tree's includes may reach, and never in a
// way that can block (a FIFO or a device in the tree is never read).
#pragma once

#include <string>

namespace darvaze {

// An open file, closed when the object goes away.
class open_file {
public:
    open_file() = default;
    explicit open_file(int fd) : fd_(fd) {}
    ~open_file();
    open_file(open_file &&other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    open_file &operator=(open_file &&other) noexcept;
    open_file(const open_file &) = delete;
    open_file &operator=(const open_file &) = delete;
    bool ok() const { return fd_ >= 0; }
    int fd() const { return fd_; }

private:
    int fd_ = -1;
};

// The directory that a page's relative includes lead to: the parent of
// ROOT as reached through ROOT (the real path of ROOT/..), since the
// converter, run on ROOT/manX/FILE, changes into ROOT and reads an
// include NAME as ../NAME. Empty when it cannot be resolved.
std::string include_boundary(const std::string &root);

// The directory a page's includes are confined to when they may reach
// only the served tree itself: the real path of TREE. Empty when it
// cannot be resolved.
std::string tree_boundary(const std::string &tree);

// Whether the real path `real` is `dir` or lies below it.
bool lies_inside(const std::string &real, const std::string &dir);

// Opens `path` for reading when it is a regular file whose real path (all
// symbolic links and ".." resolved) lies inside `boundary`. The open does
// not wait on a FIFO or a device: it is checked and refused instead. On
// refusal the result is not ok(), `problem` tells why (for the server's
// log), and `missing` tells whether no file has that name at all.
open_file open_inside(const std::string &path, const std::string &boundary, std::string &problem,
                      bool &missing);

}  // namespace darvaze
