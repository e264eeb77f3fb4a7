/*
 * Hands a request an index to look pages up in: the one kept in the cache directory, or else a
 * listing of the tree made in memory. open_index chooses between them and calls start_index_update
 * when the kept index is missing, unreadable, stale or old; that takes the lock, forks, and leaves
 * run_builder to work after the request is answered. The modification time of the lock file, set
 * ahead by not_before, is how separate processes agree on when the next builder may start.
 * update_index_now runs the same update in the calling process and reports on it.
 */
#include "manual_index.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "cache_dir.h"
#include "index_build.h"
#include "index_page.h"
#include "tree_scan.h"

namespace darvaze {

namespace {

// After a builder starts, another is not started for this long; after
// one failed (a full disk, a read-only directory), for this long.
constexpr int seconds_between_builders = 10;
constexpr int seconds_after_failure = 300;

bool own_regular_file(const open_file &dir, const std::string &name, struct stat &st)
{
    // Links are not followed, and the file must belong to the effective user and be writable by
    // nobody else: mode 0644 passes, 0664 doesn't. The callers treat a file that fails this as if
    // it weren't there.
    return fstatat(dir.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
           st.st_uid == geteuid() && (st.st_mode & 022) == 0;
}

bool tree_changed(const database &db)
{
    // A directory's time changes when files are added, removed or renamed in it, but not when one
    // is rewritten in place; open_index's recheck by age is there for those.
    for (const watched_directory &d : stored_directories(db)) {
        if (modification_time(d.path) != d.mtime)
            return true;
    }
    return false;
}

// The lock file's time is when the next builder may start. What it holds
// is the builder's process ("builder PID"), and after a failure a line
// that says why, for the log of the requests after it.
void not_before(int lock_fd, int seconds, const std::string &why)
{
    timespec times[2];
    clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec += seconds;
    times[1] = times[0];
    std::string text = "builder " + std::to_string(getpid()) + "\n" + (why.empty() ? "" : why + "\n");
    if (ftruncate(lock_fd, 0) == 0 && pwrite(lock_fd, text.data(), text.size(), 0) < 0)
        text.clear();
    // The times are set last, because the writing above sets the modification time to now.
    futimens(lock_fd, times);
}

// The builder, in its process of its own: it holds the lock (on `lock_fd`)
// until it ends.
[[noreturn]] void run_builder(const settings &s, int lock_fd)
{
    // Handlers, ignored signals and the signal mask are inherited through fork, so the builder
    // puts them back before it starts work of its own.
    for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT})
        std::signal(sig, SIG_DFL);
    std::signal(SIGPIPE, SIG_IGN);
    sigset_t all;
    sigemptyset(&all);
    sigprocmask(SIG_SETMASK, &all, nullptr);
    // Nothing of the request's: its answer ends when the front ends.
    int null = open("/dev/null", O_RDWR);
    // A server may wait for the end of the output until the last holder of the descriptor has
    // closed it, so the builder must not keep the request's.
    if (null >= 0) {
        for (int fd = 0; fd <= 2; ++fd)
            dup2(null, fd);
    }
    // The lock moves to descriptor 3 so that one close_range from 4 on can drop whatever else was
    // inherited. The duplicate refers to the same open file, so closing the old number doesn't
    // close the file.
    if (lock_fd != 3) {
        dup2(lock_fd, 3);
        lock_fd = 3;
    }
    close_range(4, ~0u, 0);
    // The lock is the builder's (and its workers'), not the converters'.
    fcntl(lock_fd, F_SETFD, FD_CLOEXEC);
    // Requests come first.
    setpriority(PRIO_PROCESS, 0, 10);
    // Set before the work begins, so that the pause counts from the builder's start; a failure
    // below replaces it with the longer one.
    not_before(lock_fd, seconds_between_builders, {});
    std::string problem;
    open_file cache = open_cache_directory(s.cache, problem);
    build_report report;
    bool ok = cache.ok() && update_index(s, cache, s.cache, std::max(1u, std::thread::hardware_concurrency()), report);
    // problem is filled when the cache directory couldn't be opened; otherwise the reason is in
    // the report.
    if (!ok)
        not_before(lock_fd, seconds_after_failure,
                   "the index could not be built: " + (problem.empty() ? report.problem : problem));
    // _exit skips the exit handlers and the unwritten stdio buffers copied from the front, which
    // would otherwise run or be written a second time.
    _exit(ok ? 0 : 1);
}

std::optional<manual_index> listing_of(const std::vector<std::string> &manpath,
                                       const std::function<bool(std::string_view)> &wanted, bool describe,
                                       unsigned threads, std::string &problem)
{
    tree_listing listing = list_tree(manpath, wanted, describe);
    std::vector<std::string> descriptions(listing.pages.size());
    if (describe) {
        std::atomic<std::size_t> next{0};
        auto work = [&] {
            // fetch_add gives each number to one thread, and a thread writes only the element of
            // that number in a vector sized beforehand, so no lock is needed.
            for (std::size_t k; (k = next.fetch_add(1)) < listing.pages.size();) {
                const page_file &p = listing.pages[k];
                descriptions[k] = description_of_page(manpath[p.root], p);
            }
        };
        threads = std::max(1u, std::min(threads, 16u));
        std::vector<std::thread> pool;
        // The calling thread works as well, so the count starts at 1: with 4 threads and 65 pages
        // three are started, and with 64 pages or fewer none.
        for (unsigned t = 1; t < threads && listing.pages.size() > 64; ++t)
            pool.emplace_back(work);
        work();
        for (std::thread &t : pool)
            t.join();
    }
    manual_index index;
    index.db = database::in_memory(problem);
    if (!index.db.ok() || !create_index_tables(index.db, manpath)) {
        problem = "the listing of the tree cannot be kept: " + (problem.empty() ? index.db.problem() : problem);
        return std::nullopt;
    }
    index.roots = manpath;
    index.db.exec("BEGIN");
    {
        // The writer refers to index.db, so the block ends it before the index is returned and
        // moved from here.
        index_writer writer(index.db);
        for (std::size_t k = 0; k < listing.pages.size(); ++k) {
            const page_file &p = listing.pages[k];
            index_entry e;
            e.name = p.name;
            e.section = p.section;
            e.dir_section = p.dir_section;
            e.language = p.language;
            e.root = p.root;
            e.file = p.file;
            e.description = descriptions[k];
            e.mtime = p.mtime;
            e.size = p.size;
            // The result is not looked at for a single page; the check of failed() after the
            // COMMIT rejects the listing as a whole.
            writer.add_page(e);
        }
    }
    store_counts(index.db);
    index.db.exec("COMMIT");
    if (index.db.failed()) {
        problem = "the listing of the tree cannot be kept: " + index.db.problem();
        return std::nullopt;
    }
    return index;
}

}  // namespace

std::optional<manual_index> listing_index(const std::vector<std::string> &manpath,
                                          const std::function<bool(std::string_view)> &wanted, bool describe,
                                          unsigned threads, std::string &problem)
{
    return listing_of(manpath, wanted, describe, threads, problem);
}

bool start_index_update(const settings &s, std::string &problem)
{
    // problem stays untouched here, so that a builder switched off in the settings leaves no note
    // in the log.
    if (!s.index_builder)
        return false;
    open_file cache = open_cache_directory(s.cache, problem);
    if (!cache.ok())
        return false;
    index_files files = index_files_of(s.manpath);
    struct stat st;
    // not_before sets the time ahead, so a time in the future means that the pause isn't over yet.
    if (own_regular_file(cache, files.lock, st) && st.st_mtime > std::time(nullptr)) {
        // Too soon after the last builder; say why it failed, if it did.
        char text[512];
        open_file lock(openat(cache.fd(), files.lock.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        ssize_t n = lock.ok() ? read(lock.fd(), text, sizeof text) : 0;
        std::string held = n > 0 ? std::string(text, static_cast<std::size_t>(n)) : std::string();
        std::size_t line = held.find('\n');
        // The first line names the builder's process and is skipped. With nothing behind it the
        // last builder left no failure, and the empty problem tells the caller that there is
        // nothing to log.
        problem = line == std::string::npos ? std::string() : held.substr(line + 1);
        while (!problem.empty() && problem.back() == '\n')
            problem.pop_back();
        return false;
    }
    // Taken before the fork, so that the builder inherits a lock already held and no other request
    // can slip in between.
    open_file lock = lock_index(cache, files, false, problem);
    if (!lock.ok())
        return false;
    pid_t child = fork();
    if (child < 0) {
        problem = "the index's builder cannot be started: " + std::string(std::strerror(errno));
        return false;
    }
    if (child == 0) {
        // A session of its own, in a grandchild that nothing waits for.
        setsid();
        if (fork() != 0)
            _exit(0);
        run_builder(s, lock.fd());
    }
    // This reaps the middle process, which exits as soon as it has forked, so the request isn't
    // held up by the building. The result true says that this process was started, not that an
    // index was made.
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    return true;
}

std::optional<manual_index> open_index(const settings &s, const std::function<bool(std::string_view)> &wanted,
                                       std::string &problem, std::vector<std::string> &notes)
{
    std::string why;
    open_file cache = open_cache_directory(s.cache, why);
    if (cache.ok()) {
        index_files files = index_files_of(s.manpath);
        struct stat st;
        if (own_regular_file(cache, files.database, st)) {
            manual_index index;
            index.db = database::open_unchanging(s.cache + "/" + files.database, why);
            if (index.db.ok())
                index.roots = index_roots(index.db);
            // The roots are compared in order, because pages hold their root as a number. An index
            // of another version gives an empty list and fails here too.
            if (index.db.ok() && index.roots == s.manpath && !index.db.failed()) {
                index.complete = true;
                index.stale = tree_changed(index.db);
                bool recheck = st.st_mtime + recheck_seconds < std::time(nullptr);
                // Even a stale index is returned at once; the update serves later requests. A
                // refusal without a reason is not noted.
                if ((index.stale || recheck) && !start_index_update(s, why) && !why.empty())
                    notes.push_back(why);
                return index;
            }
            notes.push_back("the index " + files.database + " is not read: " +
                            (why.empty() ? index.db.problem() : why));
            // Cleared so that the reason just noted isn't noted again for the builder below.
            why.clear();
        }
        if (!start_index_update(s, why) && !why.empty())
            notes.push_back(why);
    } else {
        notes.push_back("no index is kept: " + why);
    }
    // With describe false and one thread, the listing holds the names without descriptions, which
    // spares this request from reading the head of every page.
    return listing_of(s.manpath, wanted, false, 1, problem);
}

int update_index_now(const environment &env)
{
    std::string problem;
    std::optional<settings> s = read_settings(env, problem);
    open_file cache;
    // A step runs when the one before it succeeded, so problem still holds the reason of the first
    // failure, and a lock that is held means that the settings and the cache directory are there.
    if (s)
        cache = open_cache_directory(s->cache, problem);
    open_file lock;
    if (cache.ok())
        lock = lock_index(cache, index_files_of(s->manpath), true, problem);
    if (!lock.ok()) {
        std::fprintf(stderr, "darvaze: %s\n", problem.c_str());
        return 1;
    }
    auto start = std::chrono::steady_clock::now();
    build_report report;
    bool ok = update_index(*s, cache, s->cache, std::max(1u, std::thread::hardware_concurrency()), report);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!ok) {
        std::fprintf(stderr, "darvaze: %s\n", report.problem.c_str());
        return 1;
    }
    struct stat st;
    index_files files = index_files_of(s->manpath);
    long long size = fstatat(cache.fd(), files.database.c_str(), &st, 0) == 0 ? static_cast<long long>(st.st_size) : 0;
    std::printf("%s/%s: %zu pages, %zu read now, %zu rows removed, %s in %.1f s, %lld bytes\n", s->cache.c_str(),
                files.database.c_str(), report.pages, report.converted, report.removed,
                report.written ? "written" : "unchanged", seconds, size);
    return 0;
}

bool changed_since_indexed(const manual_index &index, const index_entry &e)
{
    // A listing was made from the tree for this very request, so there is no older state to
    // compare with.
    if (!index.complete)
        return false;
    struct stat st;
    if (stat(index.path_of(e).c_str(), &st) != 0)
        return true;
    // The time is put together in nanoseconds as the index stores it: 5 s and 20 ns make
    // 5000000020. A difference in either time or size is enough, and a file that is gone has
    // counted as changed above.
    return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec != e.mtime ||
           static_cast<std::int64_t>(st.st_size) != e.size;
}

}  // namespace darvaze
