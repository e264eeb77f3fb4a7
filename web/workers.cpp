#include "workers.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace darvaze {

namespace {

constexpr std::size_t no_item = static_cast<std::size_t>(-1);

// The parent's side of one worker.
struct worker {
    pid_t pid = -1;
    int items = -1;    // the parent writes item numbers here
    int answers = -1;  // and reads the answers here
    std::size_t item = no_item;  // the item the worker has, if any
    std::string pending;  // an answer read in part
};

bool write_line(int fd, const std::string &line)
{
    std::size_t done = 0;
    while (done < line.size()) {
        ssize_t n = write(fd, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Reads a line from a descriptor, byte by byte (the items are short and
// nothing else comes through that pipe); false at its end.
bool read_line(int fd, std::string &line)
{
    line.clear();
    for (;;) {
        char c;
        ssize_t n = read(fd, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        if (c == '\n')
            return true;
        line += c;
    }
}

// The worker's life: items in, answers out, until the parent has no more.
[[noreturn]] void serve_items(int items, int answers, const std::function<std::string(std::size_t)> &work)
{
    std::string line;
    while (read_line(items, line)) {
        std::string answer = work(std::stoul(line));
        for (char &c : answer) {
            if (c == '\n')
                c = ' ';
        }
        if (!write_line(answers, answer + "\n"))
            break;
    }
    _exit(0);
}

void close_worker(worker &w)
{
    if (w.items >= 0)
        close(w.items);
    if (w.answers >= 0)
        close(w.answers);
    w.items = w.answers = -1;
}

// Forks a worker; the other workers' pipes are closed in it, so that each
// worker's pipes end when the parent closes them.
bool start_worker(worker &w, std::vector<worker> &all, const std::function<std::string(std::size_t)> &work)
{
    int to_worker[2], from_worker[2];
    if (pipe2(to_worker, O_CLOEXEC) != 0)
        return false;
    if (pipe2(from_worker, O_CLOEXEC) != 0) {
        close(to_worker[0]);
        close(to_worker[1]);
        return false;
    }
    pid_t pid = fork();
    if (pid < 0) {
        for (int fd : {to_worker[0], to_worker[1], from_worker[0], from_worker[1]})
            close(fd);
        return false;
    }
    if (pid == 0) {
        for (worker &other : all)
            close_worker(other);
        close(to_worker[1]);
        close(from_worker[0]);
        serve_items(to_worker[0], from_worker[1], work);
    }
    close(to_worker[0]);
    close(from_worker[1]);
    w.pid = pid;
    w.items = to_worker[1];
    w.answers = from_worker[0];
    w.item = no_item;
    w.pending.clear();
    return true;
}

std::string how_it_ended(int status)
{
    if (WIFSIGNALED(status))
        return std::string("its worker was ended by signal ") + std::to_string(WTERMSIG(status)) + " (" +
               strsignal(WTERMSIG(status)) + ")";
    if (WIFEXITED(status) && WEXITSTATUS(status) == 3)
        return "it ran beyond its time";
    return "its worker ended with status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
}

}  // namespace

bool run_workers(std::size_t count, unsigned jobs, const std::function<std::string(std::size_t)> &work,
                 const std::function<void(std::size_t, const std::string &)> &done,
                 const std::function<void(std::size_t, const std::string &)> &lost, std::string &problem)
{
    if (count == 0)
        return true;
    // A worker that has gone must not end the parent as it writes.
    struct sigaction ignore {}, old {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &old);
    std::vector<worker> workers(std::max(1u, jobs));
    if (workers.size() > count)
        workers.resize(count);
    std::size_t next = 0;
    // Hands the next item to a worker, or tells it there is none.
    auto hand_out = [&](worker &w) {
        if (next < count && write_line(w.items, std::to_string(next) + "\n")) {
            w.item = next++;
            return;
        }
        w.item = no_item;
        close(w.items);
        w.items = -1;
    };
    std::size_t live = 0;
    for (worker &w : workers) {
        if (!start_worker(w, workers, work))
            continue;
        ++live;
        hand_out(w);
    }
    if (live == 0) {
        problem = std::string("no worker process could be started: ") + std::strerror(errno);
        sigaction(SIGPIPE, &old, nullptr);
        return false;
    }
    while (live > 0) {
        std::vector<pollfd> fds;
        std::vector<worker *> of;
        for (worker &w : workers) {
            if (w.answers >= 0) {
                fds.push_back({w.answers, POLLIN, 0});
                of.push_back(&w);
            }
        }
        if (poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (!fds[i].revents)
                continue;
            worker &w = *of[i];
            char buffer[4096];
            ssize_t n = read(w.answers, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n > 0) {
                w.pending.append(buffer, static_cast<std::size_t>(n));
                std::size_t end;
                while ((end = w.pending.find('\n')) != std::string::npos) {
                    std::string line = w.pending.substr(0, end);
                    w.pending.erase(0, end + 1);
                    if (w.item != no_item) {
                        done(w.item, line);
                        hand_out(w);
                    }
                }
                continue;
            }
            // The worker has ended: its item, if it had one, is lost.
            close_worker(w);
            int status = 0;
            while (waitpid(w.pid, &status, 0) < 0 && errno == EINTR) {
            }
            --live;
            if (w.item == no_item)
                continue;
            lost(w.item, how_it_ended(status));
            w.item = no_item;
            if (next < count && start_worker(w, workers, work)) {
                ++live;
                hand_out(w);
            }
        }
    }
    // Items no worker was left for.
    for (; next < count; ++next)
        lost(next, "no worker process was left to convert it");
    sigaction(SIGPIPE, &old, nullptr);
    return true;
}

}  // namespace darvaze
