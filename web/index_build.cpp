#include "index_build.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <map>
#include <poll.h>
#include <random>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "index_page.h"
#include "index_store.h"
#include "lookup.h"
#include "tree_scan.h"

namespace darvaze {

namespace {

std::string system_error() { return std::strerror(errno); }

std::string hex_hash(const std::string &text)
{
    std::uint64_t h = 1469598103934665603ull;
    for (char c : text) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ull;
    }
    static const char hex[] = "0123456789abcdef";
    std::string out(16, '0');
    for (int i = 15; i >= 0; --i, h >>= 4)
        out[static_cast<std::size_t>(i)] = hex[h & 15];
    return out;
}

// ---- the previous index -------------------------------------------------------

struct previous_page {
    std::int64_t id = 0, mtime = 0, size = 0;
    bool kept = false;
};

struct previous_index {
    bool usable = false;
    std::map<std::pair<std::uint32_t, std::string>, previous_page> pages;
    std::map<std::int64_t, std::vector<included_file>> includes;
    std::vector<watched_directory> directories;
};

bool own_regular_file(const open_file &dir, const std::string &name)
{
    struct stat st;
    return fstatat(dir.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
           st.st_uid == geteuid() && (st.st_mode & 022) == 0;
}

previous_index read_previous(const settings &s, const open_file &cache, const std::string &cache_path,
                             const index_files &files)
{
    previous_index out;
    if (!own_regular_file(cache, files.database))
        return out;
    std::string problem;
    database db = database::open_unchanging(cache_path + "/" + files.database, problem);
    if (!db.ok() || index_roots(db) != s.manpath)
        return out;
    statement pages(db, "SELECT id, root, file, mtime, size FROM pages");
    while (pages.step()) {
        previous_page p{pages.integer(0), pages.integer(3), pages.integer(4)};
        out.pages[{static_cast<std::uint32_t>(pages.integer(1)), std::string(pages.text(2))}] = p;
    }
    statement includes(db, "SELECT page, path, mtime, size FROM includes");
    while (includes.step())
        out.includes[includes.integer(0)].push_back(
            {std::string(includes.text(1)), includes.integer(2), includes.integer(3)});
    out.directories = stored_directories(db);
    out.usable = !db.failed();
    return out;
}

// The time and size of an included file now, trying its compressed forms
// as the index did; -1 for a file that is not there.
included_file include_now(const std::string &path)
{
    for (const char *ext : {"", ".gz", ".bz2", ".xz", ".zst", ".Z"}) {
        struct stat st;
        if (stat((path + ext).c_str(), &st) == 0 && S_ISREG(st.st_mode))
            return {path, static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                    static_cast<std::int64_t>(st.st_size)};
    }
    return {path, -1, -1};
}

bool includes_unchanged(const std::vector<included_file> &files)
{
    for (const included_file &f : files) {
        included_file now = include_now(f.path);
        if (now.mtime != f.mtime || now.size != f.size)
            return false;
    }
    return true;
}

bool same_directories(std::vector<watched_directory> a, std::vector<watched_directory> b)
{
    auto by_path = [](const watched_directory &x, const watched_directory &y) { return x.path < y.path; };
    std::sort(a.begin(), a.end(), by_path);
    std::sort(b.begin(), b.end(), by_path);
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].path != b[i].path || a[i].mtime != b[i].mtime)
            return false;
    }
    return true;
}

// ---- the pages read in worker processes -----------------------------------------

void put_number(std::string &out, std::uint64_t n) { out.append(reinterpret_cast<const char *>(&n), sizeof n); }

void put_text(std::string &out, const std::string &text)
{
    put_number(out, text.size());
    out += text;
}

std::string encode(std::size_t task, const indexed_page &page)
{
    std::string payload;
    put_number(payload, task);
    put_number(payload, page.converted);
    for (const std::string *t : {&page.words.names, &page.words.description, &page.words.headings, &page.words.body})
        put_text(payload, *t);
    put_number(payload, page.includes.size());
    for (const included_file &f : page.includes) {
        put_text(payload, f.path);
        put_number(payload, static_cast<std::uint64_t>(f.mtime));
        put_number(payload, static_cast<std::uint64_t>(f.size));
    }
    std::string out;
    put_number(out, payload.size());
    return out + payload;
}

struct reader {
    std::string_view data;
    bool ok = true;
    std::uint64_t number()
    {
        std::uint64_t n = 0;
        if (data.size() < sizeof n) {
            ok = false;
            return 0;
        }
        std::memcpy(&n, data.data(), sizeof n);
        data.remove_prefix(sizeof n);
        return n;
    }
    std::string text()
    {
        std::uint64_t n = number();
        if (!ok || n > data.size()) {
            ok = false;
            return {};
        }
        std::string out(data.substr(0, n));
        data.remove_prefix(n);
        return out;
    }
};

bool decode(std::string_view payload, std::size_t &task, indexed_page &page)
{
    reader r{payload};
    task = r.number();
    page.converted = r.number() != 0;
    for (std::string *t : {&page.words.names, &page.words.description, &page.words.headings, &page.words.body})
        *t = r.text();
    std::uint64_t n = r.number();
    for (std::uint64_t i = 0; r.ok && i < n && i < 1024; ++i) {
        included_file f;
        f.path = r.text();
        f.mtime = static_cast<std::int64_t>(r.number());
        f.size = static_cast<std::int64_t>(r.number());
        page.includes.push_back(std::move(f));
    }
    return r.ok;
}

bool write_all(int fd, const std::string &data)
{
    std::size_t done = 0;
    while (done < data.size()) {
        ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

using result_handler = std::function<void(std::size_t task, indexed_page &&page)>;

// Reads every task's page, in `workers` processes when there are many,
// handing each result to `handle` in this process.
void read_pages(const settings &s, const std::vector<const page_file *> &tasks, unsigned workers,
                const result_handler &handle)
{
    std::vector<std::string> env = child_environment(s, [](const char *name) { return std::getenv(name); });
    if (workers <= 1 || tasks.size() < 16) {
        for (std::size_t k = 0; k < tasks.size(); ++k)
            handle(k, read_indexed_page(s, env, s.manpath[tasks[k]->root], *tasks[k]));
        return;
    }
    // The next task, shared by the workers.
    void *shared = mmap(nullptr, sizeof(std::atomic<std::size_t>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS,
                        -1, 0);
    if (shared == MAP_FAILED) {
        read_pages(s, tasks, 1, handle);
        return;
    }
    auto *next = new (shared) std::atomic<std::size_t>(0);
    struct worker {
        pid_t pid = -1;
        int fd = -1;
        std::string buffer;
    };
    std::vector<worker> pool;
    for (unsigned w = 0; w < workers; ++w) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            break;
        pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            for (std::size_t k; (k = next->fetch_add(1)) < tasks.size();) {
                indexed_page page = read_indexed_page(s, env, s.manpath[tasks[k]->root], *tasks[k]);
                if (!write_all(fds[1], encode(k, page)))
                    _exit(1);
            }
            _exit(0);
        }
        close(fds[1]);
        if (pid < 0) {
            close(fds[0]);
            break;
        }
        pool.push_back({pid, fds[0], {}});
    }
    if (pool.empty()) {
        munmap(shared, sizeof(std::atomic<std::size_t>));
        read_pages(s, tasks, 1, handle);
        return;
    }
    std::size_t open_pipes = pool.size();
    std::vector<char> chunk(1 << 16);
    while (open_pipes > 0) {
        std::vector<pollfd> polled;
        for (const worker &w : pool) {
            if (w.fd >= 0)
                polled.push_back({w.fd, POLLIN, 0});
        }
        if (poll(polled.data(), polled.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (worker &w : pool) {
            if (w.fd < 0)
                continue;
            auto it = std::find_if(polled.begin(), polled.end(), [&](const pollfd &p) { return p.fd == w.fd; });
            if (it == polled.end() || it->revents == 0)
                continue;
            ssize_t n = read(w.fd, chunk.data(), chunk.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                close(w.fd);
                w.fd = -1;
                --open_pipes;
                continue;
            }
            w.buffer.append(chunk.data(), static_cast<std::size_t>(n));
            // Every complete record in the buffer.
            std::size_t used = 0;
            while (w.buffer.size() - used >= 8) {
                std::uint64_t length;
                std::memcpy(&length, w.buffer.data() + used, 8);
                if (w.buffer.size() - used - 8 < length)
                    break;
                std::size_t task = 0;
                indexed_page page;
                if (decode(std::string_view(w.buffer).substr(used + 8, length), task, page) && task < tasks.size())
                    handle(task, std::move(page));
                used += 8 + length;
            }
            w.buffer.erase(0, used);
        }
    }
    for (const worker &w : pool) {
        if (w.fd >= 0)
            close(w.fd);
        while (waitpid(w.pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    munmap(shared, sizeof(std::atomic<std::size_t>));
}

// ---- the new file -------------------------------------------------------------

std::string fresh_name(const std::string &name)
{
    static std::mt19937_64 random{std::random_device{}() ^ static_cast<unsigned long>(getpid()) << 32};
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string out = "." + name + ".";
    for (int i = 0; i < 12; ++i)
        out += letters[random() % (sizeof letters - 1)];
    return out;
}

// New files of a builder that did not finish: with the lock held, no
// other builder is writing one.
void remove_unfinished(const open_file &cache, const index_files &files)
{
    int copy = dup(cache.fd());
    DIR *d = copy < 0 ? nullptr : fdopendir(copy);
    if (!d) {
        if (copy >= 0)
            close(copy);
        return;
    }
    std::string prefix = "." + files.database + ".";
    std::vector<std::string> stale;
    while (dirent *e = readdir(d)) {
        if (std::strncmp(e->d_name, prefix.c_str(), prefix.size()) == 0)
            stale.emplace_back(e->d_name);
    }
    closedir(d);
    for (const std::string &name : stale)
        unlinkat(cache.fd(), name.c_str(), 0);
}

// The new file, empty or a copy of the old index.
open_file new_index_file(const open_file &cache, const index_files &files, bool copy_old, std::string &name,
                         std::string &problem)
{
    open_file file;
    for (int attempt = 0; attempt < 8 && !file.ok(); ++attempt) {
        name = fresh_name(files.database);
        file = open_file(openat(cache.fd(), name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!file.ok() && errno != EEXIST)
            break;
    }
    if (!file.ok()) {
        problem = "no new file can be made beside " + files.database + ": " + system_error();
        return {};
    }
    if (!copy_old)
        return file;
    open_file old(openat(cache.fd(), files.database.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!old.ok()) {
        problem = files.database + " cannot be read: " + system_error();
        return {};
    }
    std::vector<char> buffer(1 << 20);
    for (;;) {
        ssize_t n = read(old.fd(), buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 || (n > 0 && !write_all(file.fd(), std::string(buffer.data(), static_cast<std::size_t>(n))))) {
            problem = "the index cannot be copied: " + system_error();
            return {};
        }
        if (n == 0)
            return file;
    }
}

struct new_file_guard {
    const open_file &cache;
    std::string name;
    bool keep = false;
    ~new_file_guard()
    {
        if (!keep && !name.empty())
            unlinkat(cache.fd(), name.c_str(), 0);
    }
};

}  // namespace

index_files index_files_of(const std::vector<std::string> &manpath)
{
    std::string joined;
    for (const std::string &dir : manpath)
        joined += dir + "\n";
    std::string hash = hex_hash(joined);
    return {"index-" + hash + ".db", "index-" + hash + ".lock"};
}

open_file lock_index(const open_file &cache, const index_files &files, bool wait, std::string &problem)
{
    open_file file(openat(cache.fd(), files.lock.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                          0600));
    struct stat st;
    if (!file.ok() || fstat(file.fd(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
        problem = "the lock file " + files.lock + " cannot be had: " + system_error();
        return {};
    }
    for (;;) {
        if (flock(file.fd(), LOCK_EX | (wait ? 0 : LOCK_NB)) == 0)
            return file;
        if (errno == EINTR)
            continue;
        if (errno == EWOULDBLOCK)
            problem.clear();
        else
            problem = "the lock file " + files.lock + " cannot be locked: " + system_error();
        return {};
    }
}

bool update_index(const settings &s, const open_file &cache, const std::string &cache_path, unsigned workers,
                  build_report &report)
{
    index_files files = index_files_of(s.manpath);
    tree_listing listing = list_tree(s.manpath);
    previous_index previous = read_previous(s, cache, cache_path, files);

    // The pages to read now, and the rows that go.
    std::vector<const page_file *> tasks;
    std::vector<std::int64_t> removed;
    for (const page_file &p : listing.pages) {
        auto it = previous.pages.find({p.root, p.file});
        if (it != previous.pages.end() && it->second.mtime == p.mtime && it->second.size == p.size &&
            includes_unchanged(previous.includes[it->second.id])) {
            it->second.kept = true;
            continue;
        }
        tasks.push_back(&p);
    }
    for (const auto &[key, p] : previous.pages) {
        if (!p.kept)
            removed.push_back(p.id);
    }
    report.pages = listing.pages.size();
    report.removed = removed.size();
    if (previous.usable && tasks.empty() && removed.empty() &&
        same_directories(previous.directories, listing.directories)) {
        // Current: the file's time says when it was last found so.
        utimensat(cache.fd(), files.database.c_str(), nullptr, AT_SYMLINK_NOFOLLOW);
        return true;
    }

    remove_unfinished(cache, files);
    new_file_guard guard{cache, {}};
    open_file file = new_index_file(cache, files, previous.usable, guard.name, report.problem);
    if (!file.ok())
        return false;
    {
        database db = database::open_writable(cache_path + "/" + guard.name, report.problem);
        if (!db.ok())
            return false;
        db.exec("PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; PRAGMA locking_mode = EXCLUSIVE; "
                "PRAGMA temp_store = MEMORY; PRAGMA cache_size = -65536");
        if (!previous.usable)
            create_index_tables(db, s.manpath);
        db.exec("BEGIN");
        index_writer writer(db);
        for (std::int64_t id : removed)
            writer.remove(id);
        std::vector<bool> done(tasks.size(), false);
        auto add = [&](std::size_t k, indexed_page &&page) {
            if (done[k])
                return;
            done[k] = true;
            const page_file &p = *tasks[k];
            index_entry e;
            e.name = p.name;
            e.section = p.section;
            e.dir_section = p.dir_section;
            e.language = p.language;
            e.root = p.root;
            e.file = p.file;
            e.description = page.words.description;
            e.mtime = p.mtime;
            e.size = p.size;
            if (writer.add_page(e)) {
                writer.add_text(e, page.words);
                writer.add_includes(e.id, page.includes);
            }
        };
        read_pages(s, tasks, workers, add);
        // A page whose worker ended without an answer is listed all the same.
        for (std::size_t k = 0; k < tasks.size(); ++k) {
            if (!done[k]) {
                indexed_page nothing;
                nothing.words.names = tasks[k]->name;
                add(k, std::move(nothing));
            }
        }
        report.converted = tasks.size();
        store_directories(db, listing.directories);
        store_counts(db);
        db.exec("COMMIT");
        // Many new pages: their text in one piece reads faster.
        if (!previous.usable || tasks.size() * 4 > listing.pages.size())
            db.exec("INSERT INTO texts(texts) VALUES('optimize')");
        if (db.failed()) {
            report.problem = "the index cannot be written: " + db.problem();
            return false;
        }
    }
    if (fsync(file.fd()) != 0) {
        report.problem = "the index cannot be written: " + system_error();
        return false;
    }
    if (renameat(cache.fd(), guard.name.c_str(), cache.fd(), files.database.c_str()) != 0) {
        report.problem = files.database + " cannot be put in place: " + system_error();
        return false;
    }
    guard.keep = true;
    fsync(cache.fd());
    report.written = true;
    return true;
}

}  // namespace darvaze
