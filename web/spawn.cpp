#include "spawn.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

namespace darvaze {

namespace {

// The process group of the program running (0: none), and whether the
// front was told to end; both are read by the signal handler.
volatile sig_atomic_t running_group = 0;
volatile sig_atomic_t stop_requested = 0;

extern "C" void on_termination(int)
{
    stop_requested = 1;
    pid_t group = running_group;
    if (group > 0)
        kill(-group, SIGKILL);
}

// What the process does when work held to a deadline overruns it; the
// texts are made before the guard is set, the handler only writes them.
overrun_plan plan;
std::string overrun_problem;
volatile sig_atomic_t guard_set = 0;

void write_whole(int fd, const char *data, std::size_t size)
{
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

extern "C" void on_overrun(int)
{
    if (!guard_set)
        return;
    write_whole(2, overrun_problem.data(), overrun_problem.size());
    if (plan.fd >= 0)
        write_whole(plan.fd, plan.answer.data(), plan.answer.size());
    _exit(plan.status);
}

std::vector<char *> pointers(const std::vector<std::string> &texts)
{
    std::vector<char *> out;
    for (const std::string &t : texts)
        out.push_back(const_cast<char *>(t.c_str()));
    out.push_back(nullptr);
    return out;
}

// A file descriptor closed when the object goes away.
struct descriptor {
    int fd = -1;
    descriptor() = default;
    explicit descriptor(int f) : fd(f) {}
    ~descriptor() { reset(); }
    descriptor(const descriptor &) = delete;
    descriptor &operator=(const descriptor &) = delete;
    void reset()
    {
        if (fd >= 0)
            close(fd);
        fd = -1;
    }
};

// In the child, from the fork to the exec: only async-signal-safe calls.
[[noreturn]] void become(const command &cmd, char *const *argv, char *const *envp, int input, int output)
{
    setpgid(0, 0);
    signal(SIGPIPE, SIG_DFL);
    if (input >= 0) {
        if (input != 0)
            dup2(input, 0);
        else
            fcntl(0, F_SETFD, 0);
    }
    dup2(output, 1);
    if (!cmd.directory.empty() && chdir(cmd.directory.c_str()) != 0)
        _exit(126);
    rlimit cpu{cmd.cpu_seconds, cmd.cpu_seconds + 1};
    setrlimit(RLIMIT_CPU, &cpu);
    execve(argv[0], argv, envp);
    _exit(127);
}

// Milliseconds left before the deadline, at most a day (poll's argument);
// 0 when it has passed.
int milliseconds_left(deadline_clock::time_point deadline)
{
    auto now = deadline_clock::now();
    if (now >= deadline)
        return 0;
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
    return static_cast<int>(std::min<long long>(left, 24LL * 3600 * 1000));
}

// Whether the child has ended; it is left unreaped, so that its process
// id (and the group's) cannot be taken by another process meanwhile.
bool has_ended(pid_t pid)
{
    siginfo_t info{};
    while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) < 0) {
        if (errno != EINTR)
            return true;
    }
    return info.si_pid != 0;
}

// Reads what the pipe holds now. False at its end, or when the output
// went beyond the limit (then `truncated` is set).
bool read_available(int fd, const command &cmd, outcome &result)
{
    char buffer[65536];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno == EAGAIN;
        if (n == 0)
            return false;
        std::size_t room = cmd.output_limit - result.output.size();
        if (static_cast<std::size_t>(n) > room) {
            result.output.append(buffer, room);
            result.truncated = true;
            return false;
        }
        result.output.append(buffer, static_cast<std::size_t>(n));
    }
}

// A descriptor that becomes readable when the process ends; -1 where the
// system has none.
int process_descriptor(pid_t pid)
{
#ifdef SYS_pidfd_open
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

// Collects the child's output until it ends, its output grows too long,
// its deadline passes or the front is told to end.
void collect(pid_t pid, int output, const command &cmd, outcome &result)
{
    // A process descriptor tells of the child's end without a wait in
    // small steps; without one, the end is looked for every 20 ms.
    descriptor process(process_descriptor(pid));
    bool reading = true;
    for (;;) {
        if (termination_requested()) {
            result.interrupted = true;
            return;
        }
        if (has_ended(pid)) {
            // Whatever it wrote before it ended is still in the pipe.
            if (reading)
                read_available(output, cmd, result);
            return;
        }
        int left = milliseconds_left(cmd.deadline);
        if (left == 0) {
            result.timed_out = true;
            return;
        }
        pollfd fds[2];
        nfds_t count = 0;
        if (reading)
            fds[count++] = {output, POLLIN, 0};
        if (process.fd >= 0)
            fds[count++] = {process.fd, POLLIN, 0};
        else
            left = std::min(left, 20);
        if (poll(fds, count, left) < 0 && errno != EINTR)
            return;
        if (reading && fds[0].revents) {
            reading = read_available(output, cmd, result);
            if (result.truncated)
                return;
        }
    }
}

}  // namespace

void end_programs_on_termination()
{
    struct sigaction action {};
    action.sa_handler = on_termination;
    sigemptyset(&action.sa_mask);
    for (int sig : {SIGTERM, SIGHUP, SIGINT})
        sigaction(sig, &action, nullptr);
}

bool termination_requested() { return stop_requested != 0; }

void plan_overrun(overrun_plan p) { plan = std::move(p); }

deadline_guard::deadline_guard(deadline_clock::time_point deadline, std::string problem)
{
    overrun_problem = plan.program + ": " + problem;
    if (overrun_problem.empty() || overrun_problem.back() != '\n')
        overrun_problem += '\n';
    struct sigaction action {};
    action.sa_handler = on_overrun;
    sigemptyset(&action.sa_mask);
    sigaction(SIGALRM, &action, nullptr);
    auto left = std::chrono::ceil<std::chrono::microseconds>(deadline - deadline_clock::now()).count();
    // At least a microsecond (zero would disarm the timer), at most a day.
    left = std::clamp<long long>(left, 1, 24LL * 3600 * 1000000);
    itimerval timer{};
    timer.it_value.tv_sec = static_cast<time_t>(left / 1000000);
    timer.it_value.tv_usec = static_cast<suseconds_t>(left % 1000000);
    guard_set = 1;
    setitimer(ITIMER_REAL, &timer, nullptr);
}

deadline_guard::~deadline_guard()
{
    itimerval off{};
    setitimer(ITIMER_REAL, &off, nullptr);
    guard_set = 0;
}

std::string find_program(const std::string &program)
{
    for (const char *dir : {"/usr/bin", "/bin", "/usr/local/bin"}) {
        std::string path = std::string(dir) + "/" + program;
        if (access(path.c_str(), X_OK) == 0)
            return path;
    }
    return {};
}

outcome run(const command &cmd)
{
    outcome result;
    if (termination_requested()) {
        result.interrupted = true;
        return result;
    }
    if (cmd.argv.empty())
        return result;
    // Everything the child needs is prepared before the fork.
    std::vector<char *> argv = pointers(cmd.argv);
    std::vector<char *> envp = pointers(cmd.env);
    int pipe_fds[2] = {-1, -1};
    if (pipe2(pipe_fds, O_CLOEXEC) != 0)
        return result;
    descriptor read_end(pipe_fds[0]), write_end(pipe_fds[1]);
    descriptor null_input;
    int input = cmd.input_fd;
    if (input < 0) {
        null_input.fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
        input = null_input.fd;
    }
    pid_t pid = fork();
    if (pid < 0)
        return result;
    if (pid == 0)
        become(cmd, argv.data(), envp.data(), input, write_end.fd);
    // Set here too, so that the group exists before anything is sent to it.
    setpgid(pid, pid);
    running_group = pid;
    if (termination_requested())
        kill(-pid, SIGKILL);
    result.started = true;
    write_end.reset();
    null_input.reset();
    fcntl(read_end.fd, F_SETFL, fcntl(read_end.fd, F_GETFL) | O_NONBLOCK);
    collect(pid, read_end.fd, cmd, result);
    // Whatever is left of the group goes, whether the program ended by
    // itself or not; its leader is not yet reaped, so the group's id is
    // still its own.
    kill(-pid, SIGKILL);
    running_group = 0;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return result;
    }
    if (WIFEXITED(status)) {
        result.exited = true;
        result.status = WEXITSTATUS(status);
    }
    return result;
}

}  // namespace darvaze
