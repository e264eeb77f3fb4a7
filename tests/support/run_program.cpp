/*
 * Runs a program with its input, output and error output connected to pipes, and returns what it
 * wrote together with its exit status or signal. One poll loop feeds the input and drains both
 * outputs side by side, because either process could otherwise block on a full pipe. The child is
 * reaped only after both outputs are closed. A temporary directory for test files removes itself
 * when its object goes.
 */
#include "run_program.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <signal.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace test_support {

namespace {

void set_nonblocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

}  // namespace

program_result run_program(const program_call &call)
{
    int in_pipe[2], out_pipe[2], err_pipe[2];
    if (pipe(in_pipe) || pipe(out_pipe) || pipe(err_pipe))
        throw std::runtime_error("pipe failed");
    pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        dup2(in_pipe[0], 0);
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        // If the child kept the write end of its own input, it would never see the end of it.
        for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]})
            close(fd);
        for (const auto &[name, value] : call.env)
            setenv(name.c_str(), value.c_str(), 1);
        // 126 means the directory could not be entered and 127 that the program could not be
        // started; both reach the caller as an ordinary status.
        if (!call.directory.empty() && chdir(call.directory.c_str()) != 0)
            _exit(126);
        std::vector<char *> argv;
        argv.push_back(const_cast<char *>(call.program.c_str()));
        for (const std::string &a : call.args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(call.program.c_str(), argv.data());
        _exit(127);
    }
    // With these ends still open here, the reads below would never report the end of the output.
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);
    signal(SIGPIPE, SIG_IGN);
    // Being writable promises room for some bytes, not for the whole input; a blocking write could
    // stall while the child waits for its output to be read.
    set_nonblocking(in_pipe[1]);
    set_nonblocking(out_pipe[0]);
    set_nonblocking(err_pipe[0]);

    program_result result;
    std::size_t written = 0;
    int in_fd = in_pipe[1];
    if (call.input.empty()) {
        close(in_fd);
        in_fd = -1;
    }
    bool out_open = true, err_open = true;
    char buf[65536];
    while (out_open || err_open) {
        pollfd fds[3];
        int n = 0;
        int out_i = -1, err_i = -1, in_i = -1;
        if (out_open) { fds[n] = {out_pipe[0], POLLIN, 0}; out_i = n++; }
        if (err_open) { fds[n] = {err_pipe[0], POLLIN, 0}; err_i = n++; }
        if (in_fd >= 0) { fds[n] = {in_fd, POLLOUT, 0}; in_i = n++; }
        if (poll(fds, n, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (in_i >= 0 && fds[in_i].revents) {
            ssize_t w = write(in_fd, call.input.data() + written, call.input.size() - written);
            if (w > 0)
                written += static_cast<std::size_t>(w);
            // A child that closes its input early causes EPIPE; the remaining input is given up.
            if (w < 0 && errno != EAGAIN)
                written = call.input.size();
            if (written >= call.input.size()) {
                close(in_fd);
                in_fd = -1;
            }
        }
        auto drain = [&](int index, int fd, std::string &into, bool &open) {
            if (index < 0 || !fds[index].revents)
                return;
            ssize_t r = read(fd, buf, sizeof buf);
            if (r > 0)
                into.append(buf, static_cast<std::size_t>(r));
            else if (r == 0 || errno != EAGAIN)
                open = false;
        };
        drain(out_i, out_pipe[0], result.out, out_open);
        drain(err_i, err_pipe[0], result.err, err_open);
    }
    // The child may close its outputs before reading everything; closing the input keeps waitpid
    // from waiting on it forever.
    if (in_fd >= 0)
        close(in_fd);
    close(out_pipe[0]);
    close(err_pipe[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status))
        result.status = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
    return result;
}

temp_dir::temp_dir()
{
    // mkdtemp replaces the X's in place, so the string then holds the real path.
    std::string pattern = (std::filesystem::temp_directory_path() / "mantest.XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

temp_dir::~temp_dir()
{
    // With an error code, remove_all reports failure without throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string temp_dir::write(const std::string &relative, const std::string &contents) const
{
    std::filesystem::path p = std::filesystem::path(path_) / relative;
    std::filesystem::create_directories(p.parent_path());
    // The temporary stream closes at the end of the statement, so the contents are written out
    // before the path is returned.
    std::ofstream(p, std::ios::binary) << contents;
    return p.string();
}

}  // namespace test_support
