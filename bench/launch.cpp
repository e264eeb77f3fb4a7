// Runs one command with its standard streams on /dev/null and prints, on
// one line, the wall time in seconds from the start of the process to its
// end, its peak resident memory in KiB, how it ended ("ok", "exit N",
// "signal N" or "timeout") and, last, the processor time in seconds (user
// and system) that it and the children it waited for took.  The benchmark starts every conversion through
// it: being small and static, it adds next to nothing to the peak memory
// the system reports for the child, and its clock leaves out the cost of
// starting the launcher itself.
//
//   launch TIMEOUT_SECONDS COMMAND [ARGUMENT ...]
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

volatile std::sig_atomic_t timed_out = 0;

void on_alarm(int) { timed_out = 1; }

double now()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: launch TIMEOUT_SECONDS COMMAND [ARGUMENT ...]\n");
        return 2;
    }
    int limit = std::atoi(argv[1]);
    int null = open("/dev/null", O_RDWR);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd = 0; fd < 3; fd++)
        posix_spawn_file_actions_adddup2(&actions, null, fd);

    struct sigaction alarm_action = {};
    alarm_action.sa_handler = on_alarm;
    sigaction(SIGALRM, &alarm_action, nullptr);

    double start = now();
    pid_t pid;
    int error = posix_spawn(&pid, argv[2], &actions, nullptr, argv + 2, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        std::printf("0 0 spawn-failed\n");
        return 0;
    }
    alarm(static_cast<unsigned>(limit));
    int status = 0;
    rusage usage = {};
    while (wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR)
            break;
        if (timed_out)
            kill(pid, SIGKILL);
    }
    double elapsed = now() - start;
    double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                 static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    if (timed_out)
        std::printf("%.9f %ld timeout %.6f\n", elapsed, usage.ru_maxrss, cpu);
    else if (WIFSIGNALED(status))
        std::printf("%.9f %ld signal %d %.6f\n", elapsed, usage.ru_maxrss, WTERMSIG(status), cpu);
    else if (WEXITSTATUS(status) != 0)
        std::printf("%.9f %ld exit %d %.6f\n", elapsed, usage.ru_maxrss, WEXITSTATUS(status), cpu);
    else
        std::printf("%.9f %ld ok %.6f\n", elapsed, usage.ru_maxrss, cpu);
    return 0;
}
