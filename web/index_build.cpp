/*
 * Compares the manual tree as listed now with what the stored index says of it, and rewrites the
 * index when the two differ. `update_index` drives this: unchanged pages keep their rows, the
 * others become tasks for `read_pages`, whose workers send each page back as one line, written by
 * `told` and read by `heard`. The parent process alone writes the rows, in the `add` callback. The
 * caller must hold the lock from `lock_index`, since `remove_unfinished` deletes the half-made
 * files it finds. Work goes into a file of another name until the final rename.
 */
#include "index_build.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <map>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "index_page.h"
#include "index_store.h"
#include "lookup.h"
#include "spawn.h"
#include "tree_scan.h"
#include "workers.h"

namespace darvaze {

namespace {

std::string system_error() { return std::strerror(errno); }

// Each byte is xored in and the value then multiplied, overflow wrapping modulo 2^64. The result
// names files on disk, so with another constant an existing index is no longer found and a new one
// is built.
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

// The root in the key of `pages` is a position in the manual path, so old rows can be matched with
// the new listing only while the path is the same, which `read_previous` checks.
struct previous_index {
    bool usable = false;
    std::map<std::pair<std::uint32_t, std::string>, previous_page> pages;
    std::map<std::int64_t, std::vector<included_file>> includes;
    std::vector<watched_directory> directories;
};

// The mask 022 is write permission for group and others: mode 0644 passes, 0664 does not. A
// symbolic link is judged as itself and so fails the test for a regular file.
bool own_regular_file(const open_file &dir, const std::string &name)
{
    struct stat st;
    return fstatat(dir.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
           st.st_uid == geteuid() && (st.st_mode & 022) == 0;
}

// When the file is absent, not the front's own, cannot be opened or was made for another manual
// path, `usable` stays false and `update_index` starts from an empty file. The whole path is
// compared because the file name holds only its hash.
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

// A file that was missing is stored with -1 for both values, so it counts as unchanged while it
// stays missing and as changed once it appears. A page without includes gives true.
bool includes_unchanged(const std::vector<included_file> &files)
{
    for (const included_file &f : files) {
        included_file now = include_state(f.path);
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

// A page read by a worker, as one line to the parent: its fields
// between unit separators, the included files between record separators.
// The texts hold no control characters (they are collapsed to blanks when
// read), and a path that holds one is not sent.
const char field = '\x1f', record = '\x1e', part = '\x1d';

// Where char is signed, bytes from 0x80 up, as in UTF-8 text, would be negative without the cast
// and pass for control characters.
bool plain_text(const std::string &text)
{
    return std::none_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

std::string told(const indexed_page &page)
{
    std::string out = page.converted ? "1" : "0";
    // A text with a control character goes out empty, but its separator is still written, so
    // `heard` finds its six fields.
    for (const std::string *t : {&page.words.names, &page.words.description, &page.words.headings, &page.words.body})
        out += field + (plain_text(*t) ? *t : std::string());
    out += field;
    for (const included_file &f : page.includes) {
        if (plain_text(f.path))
            out += f.path + part + std::to_string(f.mtime) + part + std::to_string(f.size) + record;
    }
    return out;
}

// Empty pieces are kept, as `heard` counts them: n separators give n + 1 pieces, and an empty text
// gives one empty piece.
std::vector<std::string> split(const std::string &text, char at)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find(at, start)) != std::string::npos; start = end + 1)
        out.push_back(text.substr(start, end - start));
    out.push_back(text.substr(start));
    return out;
}

bool heard(const std::string &line, indexed_page &page)
{
    std::vector<std::string> fields = split(line, field);
    if (fields.size() != 6)
        return false;
    page.converted = fields[0] == "1";
    page.words.names = fields[1];
    page.words.description = fields[2];
    page.words.headings = fields[3];
    page.words.body = fields[4];
    for (const std::string &r : split(fields[5], record)) {
        std::vector<std::string> parts = split(r, part);
        // Each record ends with its separator, so the last piece is empty, has one part instead of
        // three and is skipped here.
        if (parts.size() != 3)
            continue;
        char *end = nullptr;
        included_file f{parts[0], std::strtoll(parts[1].c_str(), &end, 10), std::strtoll(parts[2].c_str(), &end, 10)};
        page.includes.push_back(std::move(f));
    }
    return true;
}

using result_handler = std::function<void(std::size_t task, indexed_page &&page)>;

// Reads every task's page in `workers` processes forked once (so that a
// page that crashes the converter or runs beyond its time costs only that
// page), handing each result to `handle` in this process; a page whose
// worker ended without an answer is handed over without text.
void read_pages(const settings &s, const std::vector<const page_file *> &tasks, unsigned workers,
                const result_handler &handle)
{
    std::vector<std::string> env = child_environment(s, [](const char *name) { return std::getenv(name); });
    auto read = [&](std::size_t k) { return read_indexed_page(s, env, s.manpath[tasks[k]->root], *tasks[k]); };
    auto done = [&](std::size_t k, const std::string &line) {
        indexed_page page;
        if (!heard(line, page))
            page.words.names = tasks[k]->name;
        handle(k, std::move(page));
    };
    auto lost = [&](std::size_t k, const std::string &) {
        indexed_page page;
        page.words.names = tasks[k]->name;
        handle(k, std::move(page));
    };
    // A conversion beyond its time ends its worker, which is replaced.
    plan_overrun({"darvaze", -1, {}, 3});
    std::string problem;
    // When this returns false, the loop starts at the first task whatever was handed over before,
    // so `handle` must bear a second result for a task; `add` in `update_index` drops it.
    if (!run_workers(tasks.size(), workers, [&](std::size_t k) { return told(read(k)); }, done, lost, problem)) {
        for (std::size_t k = 0; k < tasks.size(); ++k)
            handle(k, read(k));
    }
}

// ---- the new file -------------------------------------------------------------

bool write_all(int fd, const char *data, std::size_t size)
{
    // A write may take fewer bytes than asked, so the loop goes on from `done`. An interrupted
    // call is repeated; a return of 0 counts as failure, which keeps the loop from spinning.
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// The name starts with the prefix that `remove_unfinished` looks for, so the two must change
// together. The generator is static: a second call in the same process goes on in the sequence
// instead of starting it again.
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
    // closedir also closes the descriptor given to fdopendir, so it gets a duplicate and `cache`
    // stays open for the deletions below.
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
    // O_EXCL refuses a name that exists, and only that failure is worth another try, up to eight
    // in all. `name` is set before each try, through the reference, so the caller's guard knows
    // what to remove.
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
        if (n < 0 || (n > 0 && !write_all(file.fd(), buffer.data(), static_cast<std::size_t>(n)))) {
            problem = "the index cannot be copied: " + system_error();
            return {};
        }
        if (n == 0)
            return file;
    }
}

// Removes the half-made file on whichever path `update_index` leaves by, unless `keep` is set.
// `cache` is a reference and must outlive the guard.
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

// The newline after each directory keeps different paths apart: "a" and "b" are hashed as two
// lines, "ab" as one. The order counts too.
index_files index_files_of(const std::vector<std::string> &manpath)
{
    std::string joined;
    for (const std::string &dir : manpath)
        joined += dir + "\n";
    std::string hash = hex_hash(joined);
    return {"index-" + hash + ".db", "index-" + hash + ".lock"};
}

// The flock lasts as long as the open file, so the caller must keep the returned object until its
// work is done.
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

// Example: of 100 stored pages one has changed and one is gone, and the tree has one new page. The
// changed page counts on both sides, as its old row goes and a new one is written: two tasks, two
// removals, 98 rows kept.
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
        // Points into `listing.pages`, which must not change until the last row is written.
        tasks.push_back(&p);
    }
    for (const auto &[key, p] : previous.pages) {
        if (!p.kept)
            removed.push_back(p.id);
    }
    report.pages = listing.pages.size();
    report.removed = removed.size();
    // Changed directories alone lead to a new file, even with no page to read or remove, because
    // the index also stores the directories and their times.
    if (previous.usable && tasks.empty() && removed.empty() &&
        same_directories(previous.directories, listing.directories)) {
        // Current: the file's time says when it was last found so.
        utimensat(cache.fd(), files.database.c_str(), nullptr, AT_SYMLINK_NOFOLLOW);
        return true;
    }

    remove_unfinished(cache, files);
    // Made before the file, as `new_index_file` can still fail after creating it.
    new_file_guard guard{cache, {}};
    open_file file = new_index_file(cache, files, previous.usable, guard.name, report.problem);
    if (!file.ok())
        return false;
    {
        database db = database::open_writable(cache_path + "/" + guard.name, report.problem);
        if (!db.ok())
            return false;
        // With the journal off there is no rollback, but a failure spoils only the new file, which
        // is then removed. SQLite's own syncing is off as well; the fsync after this block, once
        // the database is closed, does that work.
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
            // `e.id` is not filled in above, so the text and the includes, which belong to that
            // row, have to come after `add_page`.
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
        // The optimize step below stays outside the transaction. It runs for a new index or when
        // more than a quarter of the pages were read: of 1000 pages, 251 set it off and 250 do
        // not.
        db.exec("COMMIT");
        // Many new pages: their text in one piece reads faster.
        if (!previous.usable || tasks.size() * 4 > listing.pages.size())
            db.exec("INSERT INTO texts(texts) VALUES('optimize')");
        if (db.failed()) {
            report.problem = "the index cannot be written: " + db.problem();
            return false;
        }
    }
    // The contents must reach the disk before the rename, or a crash could leave the index's name
    // on an incomplete file.
    if (fsync(file.fd()) != 0) {
        report.problem = "the index cannot be written: " + system_error();
        return false;
    }
    if (renameat(cache.fd(), guard.name.c_str(), cache.fd(), files.database.c_str()) != 0) {
        report.problem = files.database + " cannot be put in place: " + system_error();
        return false;
    }
    guard.keep = true;
    // Makes the rename itself last through a crash. The index is already in place, so the result
    // does not alter the answer.
    fsync(cache.fd());
    report.written = true;
    return true;
}

}  // namespace darvaze
