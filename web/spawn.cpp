#include "spawn.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace darvaze {

namespace {

std::vector<char *> pointers(const std::vector<std::string> &texts)
{
    std::vector<char *> out;
    for (const std::string &t : texts)
        out.push_back(const_cast<char *>(t.c_str()));
    out.push_back(nullptr);
    return out;
}

}  // namespace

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
    if (cmd.argv.empty())
        return result;
    // Everything the child needs is prepared before the fork.
    std::vector<char *> argv = pointers(cmd.argv);
    std::vector<char *> envp = pointers(cmd.env);
    int pipe_fds[2] = {-1, -1};
    bool collect = cmd.output_fd < 0;
    if (collect && pipe2(pipe_fds, O_CLOEXEC) != 0)
        return result;
    int null_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    pid_t pid = fork();
    if (pid < 0) {
        if (collect) {
            close(pipe_fds[0]);
            close(pipe_fds[1]);
        }
        if (null_fd >= 0)
            close(null_fd);
        return result;
    }
    if (pid == 0) {
        // Only async-signal-safe calls from here to the exec.
        signal(SIGPIPE, SIG_DFL);
        if (null_fd >= 0)
            dup2(null_fd, 0);
        int out = collect ? pipe_fds[1] : cmd.output_fd;
        if (out != 1)
            dup2(out, 1);
        else
            fcntl(1, F_SETFD, 0);
        if (!cmd.directory.empty() && chdir(cmd.directory.c_str()) != 0)
            _exit(126);
        rlimit cpu{cmd.cpu_seconds, cmd.cpu_seconds + 1};
        setrlimit(RLIMIT_CPU, &cpu);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    result.started = true;
    if (null_fd >= 0)
        close(null_fd);
    if (collect) {
        close(pipe_fds[1]);
        char buffer[16384];
        for (;;) {
            ssize_t n = read(pipe_fds[0], buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            std::size_t room = cmd.output_limit - result.output.size();
            if (static_cast<std::size_t>(n) > room) {
                result.output.append(buffer, room);
                result.truncated = true;
                kill(pid, SIGKILL);
                break;
            }
            result.output.append(buffer, static_cast<std::size_t>(n));
        }
        close(pipe_fds[0]);
    }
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
