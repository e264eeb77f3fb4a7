// Processes on POSIX systems: every command line goes to /bin/sh -c; a
// watched pipeline is run stage by stage, each stage through the shell,
// joined by pipes that the browser makes, so that the status of every stage
// is known.
#include "platform.h"
#include "platform_commands.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace tovik::platform {

namespace {

constexpr const char *shell = "/bin/sh";

// The descriptors a command starts with: its standard input, output and
// error (none: the browser's own).
struct standard_streams {
    int input = -1;
    int output = -1;
    int error = -1;
};

// Starts the shell on command with those standard streams and the signal
// mask given (none: the browser's). The broken-pipe signal has its default
// action in the child, so that a command whose reader has gone ends.
process_id spawn_shell(const std::string &command, const standard_streams &streams, const sigset_t *child_mask)
{
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    if (streams.input >= 0)
        posix_spawn_file_actions_adddup2(&actions, streams.input, 0);
    if (streams.output >= 0)
        posix_spawn_file_actions_adddup2(&actions, streams.output, 1);
    if (streams.error >= 0)
        posix_spawn_file_actions_adddup2(&actions, streams.error, 2);
    short flags = POSIX_SPAWN_SETSIGDEF;
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    if (child_mask) {
        posix_spawnattr_setsigmask(&attributes, child_mask);
        flags |= POSIX_SPAWN_SETSIGMASK;
    }
    posix_spawnattr_setflags(&attributes, flags);
    std::string name = "sh", flag = "-c", line = command;
    char *argv[] = {name.data(), flag.data(), line.data(), nullptr};
    pid_t pid = -1;
    int error = ::posix_spawn(&pid, shell, &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        errno = error;
        return -1;
    }
    return pid;
}

// The wait status as the browser reads it, whatever the system's encoding.
int encode_status(int raw)
{
    if (WIFEXITED(raw))
        return (WEXITSTATUS(raw) & 0xff) << 8;
    if (WIFSIGNALED(raw))
        return WTERMSIG(raw) & 0x7f;
    return raw;
}

// Waits for a child until it is collected, whatever signals come between.
void reap(process_id pid)
{
    int raw;
    while (::waitpid(static_cast<pid_t>(pid), &raw, 0) < 0 && errno == EINTR) {
    }
}

// The end of a child wakes the wait below; nothing else is to be done.
void note_child(int) {}

// While a command runs, the interrupt and the end of a child are held back
// except inside the wait, so that neither can slip in between a test and
// the start of the wait. The broken-pipe signal is held back throughout: a
// write to a pipe whose reader has gone fails instead, and the signal it
// left is taken away at the end.
class held_signals {
public:
    held_signals()
    {
        sigset_t held;
        sigemptyset(&held);
        sigaddset(&held, SIGINT);
        sigaddset(&held, SIGCHLD);
        sigaddset(&held, SIGPIPE);
        ::sigprocmask(SIG_BLOCK, &held, &before_);
        struct sigaction child {};
        child.sa_handler = note_child;
        sigemptyset(&child.sa_mask);
        ::sigaction(SIGCHLD, &child, &child_before_);
        waiting_ = before_;
        sigdelset(&waiting_, SIGINT);
        sigdelset(&waiting_, SIGCHLD);
        sigaddset(&waiting_, SIGPIPE);
    }
    ~held_signals()
    {
        if (!sigismember(&before_, SIGPIPE)) {
            sigset_t pending;
            sigset_t broken_pipe;
            sigemptyset(&broken_pipe);
            sigaddset(&broken_pipe, SIGPIPE);
            timespec now{};
            if (::sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE))
                ::sigtimedwait(&broken_pipe, nullptr, &now);
        }
        ::sigaction(SIGCHLD, &child_before_, nullptr);
        ::sigprocmask(SIG_SETMASK, &before_, nullptr);
    }
    held_signals(const held_signals &) = delete;
    held_signals &operator=(const held_signals &) = delete;
    // The mask of the browser before: the children's.
    const sigset_t &before() const { return before_; }
    // Lets the interrupt and the end of a child in until one of them has
    // been handled.
    void wait() const { ::sigsuspend(&waiting_); }
    // The signal mask under which a wait lets them in.
    const sigset_t &waiting() const { return waiting_; }

private:
    sigset_t before_, waiting_;
    struct sigaction child_before_;
};

// A descriptor that is closed when it goes.
class descriptor {
public:
    descriptor() = default;
    explicit descriptor(int fd) : fd_(fd) {}
    descriptor(descriptor &&other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    descriptor &operator=(descriptor &&other) noexcept
    {
        if (this != &other) {
            close();
            fd_ = other.fd_;
            other.fd_ = -1;
        }
        return *this;
    }
    ~descriptor() { close(); }
    int get() const { return fd_; }
    bool open() const { return fd_ >= 0; }
    // Lets go of the descriptor without closing it.
    int release()
    {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void close()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

struct pipe_pair {
    descriptor read, write;
};

// A pipe whose ends are not inherited by the commands that are started:
// each gets the one it uses as a standard stream.
bool make_pipe(pipe_pair &ends)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return false;
    ends.read = descriptor(fds[0]);
    ends.write = descriptor(fds[1]);
    return true;
}

void set_nonblocking(int fd)
{
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// Writes all of text to a descriptor that waits (a file, the browser's own
// output); false when a write fails.
bool write_all(int fd, std::string_view text)
{
    while (!text.empty()) {
        ssize_t wrote = ::write(fd, text.data(), text.size());
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        text.remove_prefix(static_cast<std::size_t>(wrote));
    }
    return true;
}

// Reads what a descriptor that never waits holds now: the bytes read, or 0
// at its end, or -1 when nothing is there yet.
ssize_t read_some(int fd, char *buffer, std::size_t size)
{
    for (;;) {
        ssize_t got = ::read(fd, buffer, size);
        if (got >= 0)
            return got;
        if (errno == EINTR)
            continue;
        return errno == EAGAIN ? -1 : 0;
    }
}

bool is_blank(const std::string &stage)
{
    return stage.find_first_not_of(" \t") == std::string::npos;
}

// A stage before the last that a broken pipe ended (itself, or the shell
// that ran it reporting 128 and the signal) stopped only because a later
// stage stopped reading: that is no failure of its own.
bool ended_by_broken_pipe(int status)
{
    return (status & 0x7f) == SIGPIPE || (status >> 8) == 128 + SIGPIPE;
}

// Collected standard error is kept up to this size; the rest is dropped.
constexpr std::size_t errors_kept = 1 << 20;
// Text waiting for the compressor beyond this size stops the reading of
// more until the compressor has taken some.
constexpr std::size_t pending_limit = 1 << 16;

// The run of one watched pipeline: its processes, the pipes between the
// browser and them, and what passed through.
class pipeline_run {
public:
    pipeline_run(const watched_pipeline &pipeline, int output, const output_reader *reader)
        : pipeline_(pipeline), output_(output), reader_(reader)
    {
    }
    ~pipeline_run() { stop_all(); }
    pipeline_run(const pipeline_run &) = delete;
    pipeline_run &operator=(const pipeline_run &) = delete;

    // Starts every stage; false when a pipe or a process could not be made
    // (the stages started are then stopped).
    bool start(const sigset_t &child_mask);
    // Passes the text and the collected errors on until every stage has
    // closed its output; false when stopped by *stop first.
    bool pass_on(const held_signals &signals, const volatile std::sig_atomic_t *stop);
    // Collects every process; false when stopped by *stop first.
    bool collect(const held_signals &signals, const volatile std::sig_atomic_t *stop);
    // Sends the interrupt signal to every process still running and lets go
    // of them.
    void stop_all();

    process_id first_pid() const { return stages_.empty() ? 0 : stages_.front().pid; }
    int status() const;
    std::string take_errors() { return std::move(errors_); }

private:
    struct process {
        process_id pid = 0; // 0: a blank stage, no process
        int status = 0;
        bool collected = false;
    };

    bool through_browser() const
    {
        return pipeline_.compressor || pipeline_.output_name || pipeline_.require_text || reader_;
    }
    bool start_sink(const sigset_t &child_mask);
    void take_text(std::string_view text);
    void write_pending();
    void close_sink_when_done();

    const watched_pipeline &pipeline_;
    int output_;
    const output_reader *reader_;
    const sigset_t *child_mask_ = nullptr;
    std::vector<process> stages_;
    process sink_; // the compressor, or the writer of a named output
    descriptor text_;   // the last stage's output, when it passes through the browser
    descriptor errors_in_;
    descriptor to_sink_;
    std::string pending_; // text the sink has not taken yet
    std::string errors_;
    bool text_seen_ = false;
    bool text_ended_ = false;
    bool output_failed_ = false;
};

bool pipeline_run::start(const sigset_t &child_mask)
{
    child_mask_ = &child_mask;
    pipe_pair errors;
    if (pipeline_.quiet_stages > 0) {
        if (!make_pipe(errors))
            return false;
        errors_in_ = std::move(errors.read);
        set_nonblocking(errors_in_.get());
    }
    descriptor input; // the browser's own standard input for the first stage
    for (std::size_t i = 0; i < pipeline_.stages.size(); ++i) {
        const bool last = i + 1 == pipeline_.stages.size();
        pipe_pair next;
        if ((!last || through_browser()) && !make_pipe(next))
            return false;
        standard_streams streams;
        streams.input = input.get();
        streams.output = next.write.open() ? next.write.get() : (output_ == inherit_output ? -1 : output_);
        streams.error = i < pipeline_.quiet_stages ? errors.write.get() : -1;
        process stage;
        if (!is_blank(pipeline_.stages[i]) && (stage.pid = spawn_shell(pipeline_.stages[i], streams, &child_mask)) < 0)
            return false;
        stages_.push_back(stage);
        input = std::move(next.read);
    }
    if (through_browser()) {
        text_ = std::move(input);
        set_nonblocking(text_.get());
    }
    return true;
}

// The process that takes the text: the compressor, writing into the output
// (or adding to the end of the named file, through the shell, which opens
// it with the real user's rights), or the copy into the named file.
bool pipeline_run::start_sink(const sigset_t &child_mask)
{
    std::string command;
    if (pipeline_.compressor)
        command = *pipeline_.compressor;
    if (pipeline_.output_name)
        command = (command.empty() ? page_copy_program() : command) + " >>" + quote_file_name(*pipeline_.output_name);
    if (command.empty())
        return true;
    pipe_pair into;
    if (!make_pipe(into))
        return false;
    standard_streams streams;
    streams.input = into.read.get();
    streams.output = pipeline_.output_name || output_ == inherit_output ? -1 : output_;
    if ((sink_.pid = spawn_shell(command, streams, &child_mask)) < 0) {
        sink_.pid = 0;
        return false;
    }
    to_sink_ = std::move(into.write);
    set_nonblocking(to_sink_.get());
    return true;
}

void pipeline_run::take_text(std::string_view text)
{
    if (text.empty())
        return;
    if (!text_seen_) {
        text_seen_ = true;
        // A blank compressor passes nothing on.
        if (pipeline_.compressor && is_blank(*pipeline_.compressor))
            output_failed_ = true;
        else if (!start_sink(*child_mask_))
            output_failed_ = true;
    }
    if (output_failed_)
        return;
    if (to_sink_.open())
        pending_.append(text);
    else if (reader_)
        (*reader_)(text);
    else if (!write_all(output_ == inherit_output ? 1 : output_, text))
        output_failed_ = true;
}

void pipeline_run::write_pending()
{
    while (!pending_.empty()) {
        ssize_t wrote = ::write(to_sink_.get(), pending_.data(), pending_.size());
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote < 0 && errno == EAGAIN)
            return;
        if (wrote <= 0) {
            // The sink has gone: what is left goes nowhere.
            output_failed_ = true;
            pending_.clear();
            to_sink_.close();
            return;
        }
        pending_.erase(0, static_cast<std::size_t>(wrote));
    }
}

void pipeline_run::close_sink_when_done()
{
    if (text_ended_ && pending_.empty())
        to_sink_.close();
}

bool pipeline_run::pass_on(const held_signals &signals, const volatile std::sig_atomic_t *stop)
{
    char buffer[16384];
    for (;;) {
        close_sink_when_done();
        pollfd ready[3];
        nfds_t count = 0;
        int text_at = -1, errors_at = -1, sink_at = -1;
        if (text_.open() && pending_.size() < pending_limit) {
            text_at = static_cast<int>(count);
            ready[count++] = {text_.get(), POLLIN, 0};
        }
        if (errors_in_.open()) {
            errors_at = static_cast<int>(count);
            ready[count++] = {errors_in_.get(), POLLIN, 0};
        }
        if (to_sink_.open() && !pending_.empty()) {
            sink_at = static_cast<int>(count);
            ready[count++] = {to_sink_.get(), POLLOUT, 0};
        }
        if (count == 0)
            return true;
        if (stop && *stop)
            return false;
        if (::ppoll(ready, count, nullptr, &signals.waiting()) <= 0)
            continue;
        if (text_at >= 0 && ready[text_at].revents != 0) {
            ssize_t got = read_some(text_.get(), buffer, sizeof buffer);
            if (got > 0) {
                take_text(std::string_view(buffer, static_cast<std::size_t>(got)));
            } else if (got == 0) {
                text_.close();
                text_ended_ = true;
            }
        }
        if (errors_at >= 0 && ready[errors_at].revents != 0) {
            ssize_t got = read_some(errors_in_.get(), buffer, sizeof buffer);
            if (got > 0 && errors_.size() < errors_kept)
                errors_.append(buffer, static_cast<std::size_t>(got));
            else if (got == 0)
                errors_in_.close();
        }
        if (sink_at >= 0 && ready[sink_at].revents != 0)
            write_pending();
    }
}

bool pipeline_run::collect(const held_signals &signals, const volatile std::sig_atomic_t *stop)
{
    std::vector<process *> running;
    for (process &stage : stages_)
        running.push_back(&stage);
    running.push_back(&sink_);
    for (;;) {
        bool all = true;
        for (process *each : running) {
            if (each->pid <= 0 || each->collected)
                continue;
            int raw = 0;
            pid_t got = ::waitpid(static_cast<pid_t>(each->pid), &raw, WNOHANG);
            if (got == static_cast<pid_t>(each->pid) || (got < 0 && errno == ECHILD)) {
                each->collected = true;
                each->status = got > 0 ? encode_status(raw) : 127 << 8;
            } else {
                all = false;
            }
        }
        if (all)
            return true;
        if (stop && *stop)
            return false;
        signals.wait();
    }
}

void pipeline_run::stop_all()
{
    if (sink_.pid > 0 && !sink_.collected)
        ::kill(static_cast<pid_t>(sink_.pid), SIGINT);
    for (process &stage : stages_)
        if (stage.pid > 0 && !stage.collected)
            ::kill(static_cast<pid_t>(stage.pid), SIGINT);
    // What was signalled is let go of: the browser ends at once.
    for (process &stage : stages_)
        stage.collected = true;
    sink_.collected = true;
}

int pipeline_run::status() const
{
    for (std::size_t i = 0; i < stages_.size(); ++i) {
        const int status = stages_[i].status;
        const bool last = i + 1 == stages_.size();
        if (status != 0 && (last || !ended_by_broken_pipe(status)))
            return status;
    }
    if (sink_.pid > 0 && sink_.status != 0)
        return sink_.status;
    if (output_failed_ || (pipeline_.require_text && !text_seen_))
        return 1 << 8;
    return 0;
}

// Runs the stages of a pipeline and collects each one's status.
command_run run_pipeline(const watched_pipeline &pipeline, const volatile std::sig_atomic_t *stop, int output,
                         const output_reader *reader)
{
    command_run run;
    held_signals signals;
    pipeline_run stages(pipeline, output, reader);
    if (!stages.start(signals.before())) {
        int error = errno;
        stages.stop_all();
        errno = error;
        return run;
    }
    run.pid = stages.first_pid();
    if (!stages.pass_on(signals, stop) || !stages.collect(signals, stop)) {
        stages.stop_all();
        run.wait.error = EINTR;
        run.errors = stages.take_errors();
        return run;
    }
    run.wait.pid = run.pid;
    run.wait.status = stages.status();
    run.errors = stages.take_errors();
    return run;
}

// The read end of the pipe that a command's standard output goes into,
// handed to a reader piece by piece.
class output_pipe {
public:
    explicit output_pipe(const output_reader *reader) : reader_(reader)
    {
        if (reader_ && !make_pipe(ends_))
            failed_ = true;
    }
    output_pipe(const output_pipe &) = delete;
    output_pipe &operator=(const output_pipe &) = delete;

    bool failed() const { return failed_; }
    // The descriptor that the command writes to.
    int write_end(int otherwise) const { return reader_ ? ends_.write.get() : otherwise; }
    // After the start: only the command holds the write end; reading never
    // waits.
    void started()
    {
        ends_.write.close();
        if (ends_.read.open())
            set_nonblocking(ends_.read.get());
    }
    bool open() const { return ends_.read.open(); }
    int read_end() const { return ends_.read.get(); }
    // Hands on what there is to read now; at the end of the output the pipe
    // is closed.
    void drain()
    {
        char buffer[16384];
        while (ends_.read.open()) {
            ssize_t got = read_some(ends_.read.get(), buffer, sizeof buffer);
            if (got < 0)
                return;
            if (got == 0) {
                ends_.read.close();
                return;
            }
            (*reader_)(std::string_view(buffer, static_cast<std::size_t>(got)));
        }
    }

private:
    const output_reader *reader_;
    pipe_pair ends_;
    bool failed_ = false;
};

} // namespace

command_run run_command(const command_line &command, const volatile std::sig_atomic_t *stop, int output,
                        const output_reader *reader)
{
    if (command.pipeline)
        return run_pipeline(*command.pipeline, stop, output, reader);
    command_run run;
    held_signals signals;
    output_pipe pipe(reader);
    if (pipe.failed())
        return run;
    standard_streams streams;
    const int out = pipe.write_end(output);
    streams.output = out == inherit_output ? -1 : out;
    run.pid = spawn_shell(command.text, streams, &signals.before());
    pipe.started();
    if (run.pid < 0)
        return run;
    for (;;) {
        int raw = 0;
        pid_t collected = ::waitpid(static_cast<pid_t>(run.pid), &raw, WNOHANG);
        if (collected == static_cast<pid_t>(run.pid)) {
            // What the command wrote before it ended is in the pipe; a
            // process that it left behind holding the pipe is not waited for.
            pipe.drain();
            run.wait.pid = collected;
            run.wait.status = encode_status(raw);
            return run;
        }
        if (collected < 0) {
            run.wait.error = errno;
            return run;
        }
        if (stop && *stop) {
            run.wait.error = EINTR;
            return run;
        }
        if (!pipe.open()) {
            signals.wait();
            continue;
        }
        // Output to read or a signal, whichever comes first.
        pollfd ready{pipe.read_end(), POLLIN, 0};
        if (::ppoll(&ready, 1, nullptr, &signals.waiting()) > 0)
            pipe.drain();
    }
}

void interrupt_child(process_id pid)
{
    if (pid > 0)
        ::kill(static_cast<pid_t>(pid), SIGINT);
}

struct interrupt_scope::saved {
    struct sigaction action;
};

interrupt_scope::interrupt_scope(void (*handler)(int)) : previous_(std::make_unique<saved>())
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no restart: the wait must come back
    ::sigaction(SIGINT, &action, &previous_->action);
}

interrupt_scope::~interrupt_scope()
{
    ::sigaction(SIGINT, &previous_->action, nullptr);
}

void ignore_interrupts()
{
    ::signal(SIGINT, SIG_IGN);
}

void default_interrupts()
{
    ::signal(SIGINT, SIG_DFL);
}

void command_pipe::close()
{
    if (stream_) {
        std::fclose(stream_);
        stream_ = nullptr;
    }
    if (pid_ > 0) {
        interrupt_child(pid_);
        reap(pid_);
        pid_ = -1;
    }
}

command_pipe open_command_pipe(const std::string &command)
{
    pipe_pair ends;
    if (!make_pipe(ends))
        return {};
    standard_streams streams;
    streams.output = ends.write.get();
    process_id pid = spawn_shell(command, streams, nullptr);
    int error = errno;
    ends.write.close();
    if (pid < 0) {
        errno = error;
        return {};
    }
    std::FILE *stream = ::fdopen(ends.read.get(), "r");
    if (!stream) {
        error = errno;
        interrupt_child(pid);
        reap(pid);
        errno = error;
        return {};
    }
    ends.read.release(); // the stream owns it now
    return {stream, pid};
}

} // namespace tovik::platform
