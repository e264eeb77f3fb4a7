/*
 * Keeps converted pages as files in the cache directory and hands one back only while what it was
 * made from is unchanged. page_cache_key describes the page, the converter and the link settings;
 * keep_page and cached_page hash that key to find the bucket and the file name. An entry is the
 * key, then the include lines, then the answer, and the reader checks the first two before
 * returning the third. The key has to be taken before the conversion, or an edit made meanwhile
 * would file old output under the new state.
 */
#include "page_cache.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <set>
#include <vector>

namespace darvaze {

namespace {

// Must match the two hex digits that bucket() takes from the hash: 16 * 16 = 256.
constexpr unsigned buckets = 256;

// The change time is included because a file's modification time can be set back after an edit.
// The result holds digits, colons and dots but no blank, which includes_unchanged relies on to
// find its end.
std::string state_of(const struct stat &st)
{
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" + std::to_string(st.st_size) + ":" +
           std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + ":" +
           std::to_string(st.st_ctim.tv_sec) + "." + std::to_string(st.st_ctim.tv_nsec);
}

// Follows links, so the state is that of the target. Empty for a missing or non-regular file,
// which makes page_cache_key give up.
std::string identity(const std::string &path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    return state_of(st);
}

// The state of a file an include looked for: "-" when there is none
// (links followed), its kind and identity otherwise.
std::string include_state(const std::string &path)
{
    struct stat st;
    // Absence is recorded as well: once a file appears at this path, "-" no longer matches and the
    // entry lapses.
    if (stat(path.c_str(), &st) != 0)
        return "-";
    return std::to_string(st.st_mode & S_IFMT) + ":" + state_of(st);
}

const std::string include_line = "include ";

// The list of included files an entry holds behind its key, as it is
// written: "include STATE PATH" lines. Empty when a path cannot stand in
// a line, or when a file changed at or after `since`.
std::optional<std::string> include_lines(const std::vector<std::string> &included,
                                         std::chrono::system_clock::time_point since)
{
    std::string out;
    std::set<std::string> seen;
    for (const std::string &path : included) {
        if (!seen.insert(path).second)
            continue;
        // A newline would break the line format, and a NUL would make stat look at a shorter path.
        if (path.empty() || path.find('\n') != std::string::npos || path.find('\0') != std::string::npos)
            return std::nullopt;
        struct stat st;
        if (stat(path.c_str(), &st) == 0) {
            auto changed = std::chrono::system_clock::time_point(
                std::chrono::duration_cast<std::chrono::system_clock::duration>(
                    std::chrono::seconds(st.st_ctim.tv_sec) + std::chrono::nanoseconds(st.st_ctim.tv_nsec)));
            // The converter may have read the file before or after this change, so the state seen
            // now cannot be tied to the answer.
            if (changed >= since)
                return std::nullopt;
        }
        out += include_line + include_state(path) + " " + path + "\n";
    }
    return out;
}

// Whether the include lines at the start of `data` (from `at`) still
// hold; `at` moves behind them.
bool includes_unchanged(const std::string &data, std::size_t &at)
{
    while (data.compare(at, include_line.size(), include_line) == 0) {
        // The first blank ends the state, so the path may itself contain blanks. In "include - /a
        // b" the state is "-" and the path "/a b".
        std::size_t space = data.find(' ', at + include_line.size());
        std::size_t end = data.find('\n', at);
        if (space == std::string::npos || end == std::string::npos || space > end)
            return false;
        std::string state = data.substr(at + include_line.size(), space - at - include_line.size());
        std::string path = data.substr(space + 1, end - space - 1);
        if (include_state(path) != state)
            return false;
        at = end + 1;
    }
    return true;
}

// The bucket directory for a hash, made when missing; never a link.
open_file bucket(const open_file &cache, const std::string &hash, bool make)
{
    std::string pages = "pages";
    // The result is ignored since the directory usually exists already; the openat below decides.
    if (make)
        mkdirat(cache.fd(), pages.c_str(), 0700);
    open_file top(openat(cache.fd(), pages.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!top.ok())
        return {};
    std::string name = hash.substr(0, 2);
    if (make)
        mkdirat(top.fd(), name.c_str(), 0700);
    open_file dir(openat(top.fd(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st;
    // Entries are accepted only from a directory of the effective user that group and others
    // cannot write to: mode 0700 passes, 0775 does not.
    if (!dir.ok() || fstat(dir.fd(), &st) != 0 || st.st_uid != geteuid() || (st.st_mode & 022) != 0)
        return {};
    return dir;
}

bool read_all(int fd, std::size_t size, std::string &out)
{
    out.resize(size);
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = read(fd, out.data() + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero before `size` bytes means the file has become shorter since fstat; a partial entry
        // counts as a failure.
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Removes the oldest entries of a bucket until it holds at most `room`
// bytes besides the one about to be written.
void make_room(const open_file &dir, std::size_t room)
{
    // fdopendir takes over its descriptor and closedir closes it, so a copy keeps `dir` usable for
    // the unlinkat calls. The copy shares the read position, so `dir` must not have been listed
    // before; keep_page passes one just opened.
    int copy = dup(dir.fd());
    if (copy < 0)
        return;
    DIR *d = fdopendir(copy);
    if (!d) {
        close(copy);
        return;
    }
    struct kept {
        std::string name;
        std::int64_t mtime;
        std::size_t size;
    };
    std::vector<kept> entries;
    std::size_t total = 0;
    while (dirent *e = readdir(d)) {
        if (e->d_name[0] == '.')
            continue;
        struct stat st;
        if (fstatat(dir.fd(), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        entries.push_back({e->d_name, static_cast<std::int64_t>(st.st_mtim.tv_sec), static_cast<std::size_t>(st.st_size)});
        total += static_cast<std::size_t>(st.st_size);
    }
    closedir(d);
    // Age counts from the writing of an entry, as cached_page does not touch the time when it
    // reads one.
    std::sort(entries.begin(), entries.end(), [](const kept &a, const kept &b) { return a.mtime < b.mtime; });
    for (const kept &k : entries) {
        if (total <= room)
            break;
        // An entry that cannot be removed stays in the total, and the next oldest is tried.
        if (unlinkat(dir.fd(), k.name.c_str(), 0) == 0)
            total -= k.size;
    }
}

}  // namespace

// Different texts may share a hash, so it serves only as a file name; cached_page compares the
// whole key. The product wraps modulo 2^64.
std::string hash_text(const std::string &text)
{
    std::uint64_t h = 1469598103934665603ull;
    for (char c : text) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ull;
    }
    static const char hex[] = "0123456789abcdef";
    std::string out(16, '0');
    // Filled from the right, with leading zeros kept, so the name has 16 digits whatever the
    // value.
    for (int i = 15; i >= 0; --i, h >>= 4)
        out[static_cast<std::size_t>(i)] = hex[h & 15];
    return out;
}

std::string page_cache_key(const std::string &page_path, const std::string &converter,
                           const std::string &link_settings)
{
    std::string page = identity(page_path), program = identity(converter);
    if (page.empty() || program.empty())
        return {};
    std::string key = "page " + page_path + " " + page + "\nconverter " + converter + " " + program + "\nlinks " +
                      link_settings + "\n";
    // The key is one line of the entry's head: no newline inside its parts.
    for (std::size_t i = 0; i + 1 < key.size(); ++i) {
        if (key[i] == '\0')
            return {};
    }
    return key;
}

std::optional<std::string> cached_page(const open_file &cache, const std::string &key)
{
    if (key.empty())
        return std::nullopt;
    std::string hash = hash_text(key);
    open_file dir = bucket(cache, hash, false);
    if (!dir.ok())
        return std::nullopt;
    // O_NONBLOCK keeps the open from hanging if the name is a FIFO; the S_ISREG test then turns it
    // away.
    open_file file(openat(dir.fd(), hash.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st;
    if (!file.ok() || fstat(file.fd(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() ||
        static_cast<std::size_t>(st.st_size) < key.size() || st.st_size > 256 * 1024 * 1024)
        return std::nullopt;
    std::string data;
    if (!read_all(file.fd(), static_cast<std::size_t>(st.st_size), data) || data.compare(0, key.size(), key) != 0)
        return std::nullopt;
    std::size_t at = key.size();
    if (!includes_unchanged(data, at))
        return std::nullopt;
    // What remains is the answer alone. An empty one is still a hit, unlike nullopt.
    data.erase(0, at);
    return data;
}

void keep_page(const open_file &cache, const std::string &key, const std::string &answer, std::size_t limit,
               const std::vector<std::string> &included, std::chrono::system_clock::time_point converted)
{
    // Each bucket gets an equal part: a limit of 64 MiB allows 256 KiB per bucket, so a 300 KiB
    // answer is not kept at all.
    std::size_t share = limit / buckets;
    // An answer starting like an include line would be taken for one by includes_unchanged.
    if (key.empty() || answer.compare(0, include_line.size(), include_line) == 0)
        return;
    // A moment before the conversion began: file times come from a clock
    // that may lag behind the system's by a tick.
    std::optional<std::string> includes =
        include_lines(included, converted == std::chrono::system_clock::time_point::max()
                                    ? std::chrono::system_clock::now() - std::chrono::seconds(1)
                                    : converted - std::chrono::seconds(1));
    // This test must precede the subtraction below, which is unsigned and would wrap for an entry
    // larger than the share.
    if (!includes || key.size() + includes->size() + answer.size() > share)
        return;
    std::string hash = hash_text(key);
    open_file dir = bucket(cache, hash, true);
    if (!dir.ok())
        return;
    make_room(dir, share - key.size() - includes->size() - answer.size());
    std::string problem;
    // A failure to write is not reported: the page is simply converted again next time.
    replace_cache_file(dir, hash, key + *includes + answer, problem);
}

}  // namespace darvaze
