// The directory where the front keeps what it builds (the index of the
// manual): opened without following a link, refused when someone else
// owns it or may write into it; files in it are read only when they are
// regular files of its owner, written under a fresh exclusive name and
// put in place by a rename, so that a reader sees the old file or the
// new one, never a part.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "tree_file.h"

namespace darvaze {

// Opens the directory `path` (creating its last component, mode 0700,
// when it is missing). Not ok() when it cannot be had safely; `problem`
// tells why.
open_file open_cache_directory(const std::string &path, std::string &problem);

// A read-only mapping of a file in the directory, released when the
// object goes away.
class mapped_file {
public:
    mapped_file() = default;
    ~mapped_file();
    mapped_file(mapped_file &&other) noexcept;
    mapped_file &operator=(mapped_file &&other) noexcept;
    mapped_file(const mapped_file &) = delete;
    mapped_file &operator=(const mapped_file &) = delete;
    bool ok() const { return data_ != nullptr; }
    std::string_view bytes() const { return {static_cast<const char *>(data_), size_}; }

private:
    friend mapped_file map_cache_file(const open_file &, const std::string &, std::size_t, std::string &);
    void *data_ = nullptr;
    std::size_t size_ = 0;
};

// Maps the file `name` of the directory when it is a regular file of the
// directory's owner of at most `limit` bytes (and not empty).
mapped_file map_cache_file(const open_file &dir, const std::string &name, std::size_t limit, std::string &problem);

// Writes `data` as the file `name` of the directory: into a new file of
// an exclusive name first, renamed over `name` when it is complete.
bool replace_cache_file(const open_file &dir, const std::string &name, std::string_view data, std::string &problem);

// An exclusive lock on the file `name` of the directory, held until the
// object goes away.
class cache_lock {
public:
    cache_lock() = default;
    explicit cache_lock(open_file file) : file_(std::move(file)) {}
    bool ok() const { return file_.ok(); }

private:
    open_file file_;
};

// Waits for the lock until `deadline`; not ok() when it was not had.
cache_lock lock_cache(const open_file &dir, const std::string &name,
                      std::chrono::steady_clock::time_point deadline, std::string &problem);

}  // namespace darvaze
