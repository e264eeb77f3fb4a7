// Processes on Windows: every command line goes to cmd.exe, started with
// CreateProcess; its output comes back through anonymous pipes, read while
// the browser waits for the process or for an interrupt.
#include "platform.h"
#include "platform_windows_support.h"

#include <algorithm>
#include <cerrno>
#include <map>

#include <fcntl.h>
#include <io.h>

namespace tovik::platform {

namespace {

// The processes that the browser started and has not collected: their
// handles by process id.
std::map<process_id, HANDLE> &children()
{
    static std::map<process_id, HANDLE> running;
    return running;
}

// An inheritable copy of a handle for a child, closed when it goes; a
// missing handle (no console) stays missing.
class inheritable {
public:
    explicit inheritable(HANDLE handle)
    {
        if (handle && handle != INVALID_HANDLE_VALUE)
            ::DuplicateHandle(::GetCurrentProcess(), handle, ::GetCurrentProcess(), &copy_, 0, TRUE,
                              DUPLICATE_SAME_ACCESS);
    }
    ~inheritable()
    {
        if (copy_)
            ::CloseHandle(copy_);
    }
    inheritable(const inheritable &) = delete;
    inheritable &operator=(const inheritable &) = delete;
    HANDLE get() const { return copy_; }

private:
    HANDLE copy_ = nullptr;
};

// The command interpreter from the system directory, never one that lies in
// the working directory.
std::string interpreter()
{
    char dir[MAX_PATH];
    UINT length = ::GetSystemDirectoryA(dir, sizeof dir);
    if (length == 0 || length >= sizeof dir)
        return "cmd.exe";
    return std::string(dir, length) + "\\cmd.exe";
}

// Starts cmd.exe on one command line, with the given standard input, output
// and error (null: the browser's own). /s
// makes cmd.exe take everything between the first and the last quote as
// the line, whatever quotes the line holds; /d keeps AutoRun commands out.
process_id spawn_interpreter(const std::string &line, HANDLE input = nullptr, HANDLE output = nullptr,
                             HANDLE error = nullptr)
{
    inheritable in(input ? input : ::GetStdHandle(STD_INPUT_HANDLE));
    inheritable out(output ? output : ::GetStdHandle(STD_OUTPUT_HANDLE));
    inheritable err(error ? error : ::GetStdHandle(STD_ERROR_HANDLE));
    STARTUPINFOA start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = in.get();
    start.hStdOutput = out.get();
    start.hStdError = err.get();
    const std::string program = interpreter();
    std::string arguments = "cmd.exe /d /s /c \"" + line + "\"";
    PROCESS_INFORMATION process{};
    if (!::CreateProcessA(program.c_str(), arguments.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start,
                          &process)) {
        errno = windows::errno_of(::GetLastError());
        return -1;
    }
    ::CloseHandle(process.hThread);
    children()[static_cast<process_id>(process.dwProcessId)] = process.hProcess;
    return static_cast<process_id>(process.dwProcessId);
}

HANDLE handle_of(process_id pid)
{
    auto found = children().find(pid);
    return found == children().end() ? nullptr : found->second;
}

// A process that ends by Ctrl+C reports this code.
constexpr DWORD control_c_exit = 0xC000013AUL;

// The exit code as the browser reads a wait status: codes 0 to 255 as the
// exit code; cmd.exe's code for a command it cannot find (9009) as 127, the
// code of other interpreters; an end by Ctrl+C as the interrupt signal; an
// error status of the system (an exception, a forced end) as the
// termination signal; any other code beyond 255 as 255, never as success.
int encode_status(DWORD code)
{
    if (code <= 255)
        return static_cast<int>(code) << 8;
    if (code == 9009)
        return 127 << 8;
    if (code == control_c_exit)
        return SIGINT;
    if (code >= 0xC0000000UL)
        return SIGTERM;
    return 255 << 8;
}

// Collects a child that has ended: its status.
int collect(process_id pid)
{
    HANDLE process = handle_of(pid);
    if (!process)
        return 0;
    ::WaitForSingleObject(process, INFINITE);
    DWORD code = 0;
    ::GetExitCodeProcess(process, &code);
    ::CloseHandle(process);
    children().erase(pid);
    return encode_status(code);
}

bool has_ended(process_id pid)
{
    HANDLE process = handle_of(pid);
    return !process || ::WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
}

// A pipe whose ends are not inherited: each child gets its own copy of the
// end it uses (inheritable above).
struct pipe_ends {
    HANDLE read = nullptr, write = nullptr;
    pipe_ends() { ::CreatePipe(&read, &write, nullptr, 0); }
    ~pipe_ends()
    {
        close_read();
        close_write();
    }
    pipe_ends(const pipe_ends &) = delete;
    pipe_ends &operator=(const pipe_ends &) = delete;
    bool failed() const { return !read || !write; }
    void close_read()
    {
        if (read)
            ::CloseHandle(read);
        read = nullptr;
    }
    void close_write()
    {
        if (write)
            ::CloseHandle(write);
        write = nullptr;
    }
};

// What lies in a pipe now, without waiting: false at its end (the writers
// have gone).
bool take_available(HANDLE pipe, std::string &into)
{
    for (;;) {
        DWORD available = 0;
        if (!::PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr))
            return false;
        if (available == 0)
            return true;
        char buffer[16384];
        DWORD got = 0;
        if (!::ReadFile(pipe, buffer, std::min<DWORD>(available, sizeof buffer), &got, nullptr) || got == 0)
            return false;
        into.append(buffer, got);
    }
}

// A command's output as text: its line ends (CR LF) become "\n", as the C
// runtime's text mode reads them; a CR at the end of one piece waits for
// the next.
class text_reader {
public:
    explicit text_reader(const output_reader *reader) : reader_(reader) {}
    void hand_on(std::string_view piece)
    {
        std::string text;
        if (pending_cr_) {
            if (piece.empty() || piece.front() != '\n')
                text += '\r';
            pending_cr_ = false;
        }
        for (std::size_t i = 0; i < piece.size(); ++i) {
            if (piece[i] == '\r' && i + 1 == piece.size()) {
                pending_cr_ = true;
                break;
            }
            if (piece[i] == '\r' && piece[i + 1] == '\n')
                continue;
            text += piece[i];
        }
        if (!text.empty())
            (*reader_)(text);
    }
    void finish()
    {
        if (pending_cr_)
            (*reader_)("\r");
        pending_cr_ = false;
    }

private:
    const output_reader *reader_;
    bool pending_cr_ = false;
};

// Waits a moment for a child to end or the interrupt to come, whichever is
// first; with a pipe to read, only a short while, so that the pipe is read
// as the command writes.
void wait_a_moment(process_id pid, bool reading)
{
    HANDLE waited[2] = {handle_of(pid), windows::interrupt_event()};
    ::WaitForMultipleObjects(waited[0] ? 2 : 1, waited[0] ? waited : waited + 1, FALSE, reading ? 10 : INFINITE);
}

HANDLE handle_of_descriptor(int fd)
{
    if (fd == inherit_output)
        return nullptr;
    intptr_t handle = ::_get_osfhandle(fd);
    return handle == -1 ? nullptr : reinterpret_cast<HANDLE>(handle);
}

bool write_all(HANDLE to, const std::string &text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        DWORD wrote = 0;
        DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size() - done, 1u << 20));
        if (!::WriteFile(to, text.data() + done, chunk, &wrote, nullptr) || wrote == 0)
            return false;
        done += wrote;
    }
    return true;
}

bool is_blank(const std::string &stage)
{
    return stage.find_first_not_of(" \t") == std::string::npos;
}

// The output of a pipeline: the descriptor given, or the named file opened
// to add to its end.
class pipeline_output {
public:
    pipeline_output(const watched_pipeline &pipeline, int output)
    {
        if (pipeline.output_name) {
            opened_ = ::CreateFileA(pipeline.output_name->c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            handle_ = opened_ == INVALID_HANDLE_VALUE ? nullptr : opened_;
        } else {
            handle_ = handle_of_descriptor(output);
            if (!handle_)
                handle_ = ::GetStdHandle(STD_OUTPUT_HANDLE);
        }
    }
    ~pipeline_output()
    {
        if (opened_ != INVALID_HANDLE_VALUE)
            ::CloseHandle(opened_);
    }
    pipeline_output(const pipeline_output &) = delete;
    pipeline_output &operator=(const pipeline_output &) = delete;
    HANDLE get() const { return handle_; }

private:
    HANDLE opened_ = INVALID_HANDLE_VALUE;
    HANDLE handle_ = nullptr;
};

// Collected standard error is kept up to this size; the rest is dropped.
constexpr std::size_t errors_kept = 1 << 20;

// cmd.exe gives a pipeline the status of its last command only, so the
// browser runs the stages itself, each through cmd.exe, joined by pipes,
// and collects each one's status. When the text must pass through the
// browser (a compressor, which starts on its first byte and not at all when
// there is none; a reader; text that is required), the last stage's output
// comes to the browser; otherwise the last stage (a pager) writes to the
// output itself. The quiet stages' standard error comes to the browser too.
command_run run_pipeline(const watched_pipeline &pipeline, const volatile std::sig_atomic_t *stop, int output,
                         const output_reader *reader)
{
    command_run run;
    pipeline_output destination(pipeline, output);
    if (!destination.get()) {
        run.wait.pid = 0;
        run.wait.status = 1 << 8;
        run.pid = 0;
        return run;
    }
    const bool through_browser = pipeline.compressor || pipeline.output_name || pipeline.require_text || reader;
    pipe_ends errors;
    if (pipeline.quiet_stages > 0 && errors.failed())
        return run;
    std::vector<process_id> stages;
    std::vector<std::unique_ptr<pipe_ends>> pipes;
    HANDLE input = nullptr; // the browser's own standard input for the first stage
    for (std::size_t i = 0; i < pipeline.stages.size(); ++i) {
        const std::string &stage = pipeline.stages[i];
        const bool last = i + 1 == pipeline.stages.size();
        HANDLE out = destination.get();
        if (!last || through_browser) {
            pipes.push_back(std::make_unique<pipe_ends>());
            if (pipes.back()->failed())
                return run;
            out = pipes.back()->write;
        }
        process_id pid = 0; // a blank stage passes nothing on
        if (!is_blank(stage)) {
            pid = spawn_interpreter(stage, input, out, i < pipeline.quiet_stages ? errors.write : nullptr);
            if (pid < 0)
                return run;
        }
        if (!last || through_browser) {
            pipes.back()->close_write();
            if (pipes.size() > 1)
                pipes[pipes.size() - 2]->close_read();
            input = pipes.back()->read;
        }
        stages.push_back(pid);
    }
    errors.close_write();
    run.pid = stages.empty() ? 0 : stages.front();

    pipe_ends to_compressor;
    process_id compressor = 0;
    bool text_seen = false;
    bool output_failed = false;
    text_reader text(reader);
    HANDLE last = through_browser && !pipes.empty() ? pipes.back()->read : nullptr;
    auto pass_on = [&](const std::string &piece) {
        if (piece.empty() || output_failed)
            return;
        if (!text_seen && pipeline.compressor && !is_blank(*pipeline.compressor)) {
            if (to_compressor.failed() ||
                (compressor = spawn_interpreter(*pipeline.compressor, to_compressor.read, destination.get())) < 0) {
                output_failed = true;
                return;
            }
            to_compressor.close_read();
        }
        text_seen = true;
        if (pipeline.compressor && is_blank(*pipeline.compressor))
            output_failed = true;
        else if (reader && compressor <= 0)
            text.hand_on(piece);
        else if (!write_all(compressor > 0 ? to_compressor.write : destination.get(), piece))
            output_failed = true;
    };
    bool errors_open = pipeline.quiet_stages > 0;
    process_id last_stage = stages.empty() ? 0 : stages.back();
    for (bool open = last != nullptr;;) {
        if (open) {
            std::string piece;
            open = take_available(last, piece);
            pass_on(piece);
        }
        if (errors_open) {
            std::string piece;
            errors_open = take_available(errors.read, piece);
            if (run.errors.size() < errors_kept)
                run.errors += piece;
        }
        if (stop && *stop) {
            run.wait.error = EINTR;
            return run;
        }
        // Without text to pass on, the run goes on until the last stage
        // has ended.
        if (!open && (through_browser || last_stage <= 0 || has_ended(last_stage)))
            break;
        ::WaitForSingleObject(windows::interrupt_event(), 10);
    }
    if (reader)
        text.finish();
    to_compressor.close_write();

    // A stage still running once the last one has ended was cut off by it
    // (its reader went): its status is no failure of its own.
    std::vector<bool> cut_off(stages.size(), false);
    if (!through_browser)
        for (std::size_t i = 0; i + 1 < stages.size(); ++i)
            cut_off[i] = stages[i] > 0 && !has_ended(stages[i]);
    run.wait.pid = run.pid;
    int status = 0;
    for (std::size_t i = 0; i < stages.size(); ++i) {
        int stage_status = stages[i] > 0 ? collect(stages[i]) : 0;
        if (status == 0 && !cut_off[i])
            status = stage_status;
    }
    if (errors_open) {
        std::string piece;
        take_available(errors.read, piece);
        if (run.errors.size() < errors_kept)
            run.errors += piece;
    }
    int compressor_status = compressor > 0 ? collect(compressor) : 0;
    if (status == 0 && pipeline.require_text && !text_seen)
        status = 1 << 8;
    if (status == 0 && output_failed)
        status = 1 << 8;
    if (status == 0)
        status = compressor_status;
    run.wait.status = status;
    return run;
}

} // namespace

command_run run_command(const command_line &command, const volatile std::sig_atomic_t *stop, int output,
                        const output_reader *reader)
{
    ::ResetEvent(windows::interrupt_event());
    if (command.pipeline)
        return run_pipeline(*command.pipeline, stop, output, reader);
    command_run run;
    pipe_ends pipe;
    if (reader && pipe.failed())
        return run;
    run.pid = spawn_interpreter(command.text, nullptr, reader ? pipe.write : handle_of_descriptor(output));
    pipe.close_write();
    if (run.pid < 0)
        return run;
    text_reader text(reader);
    bool open = reader != nullptr;
    for (;;) {
        if (open) {
            std::string piece;
            open = take_available(pipe.read, piece);
            text.hand_on(piece);
        }
        if (has_ended(run.pid)) {
            // What the command wrote before it ended is in the pipe; a
            // process that it left behind holding the pipe is not waited for.
            if (open) {
                std::string piece;
                take_available(pipe.read, piece);
                text.hand_on(piece);
            }
            if (reader)
                text.finish();
            run.wait.pid = run.pid;
            run.wait.status = collect(run.pid);
            return run;
        }
        if (stop && *stop) {
            run.wait.error = EINTR;
            return run;
        }
        wait_a_moment(run.pid, open);
    }
}

// A child is ended as Ctrl+C ends a process: the console's own Ctrl+C has
// reached it already when the user pressed it, and a command whose output
// is no longer wanted has nothing more to do.
void interrupt_child(process_id pid)
{
    if (HANDLE process = handle_of(pid))
        ::TerminateProcess(process, control_c_exit);
}

void command_pipe::close()
{
    if (stream_) {
        std::fclose(stream_);
        stream_ = nullptr;
    }
    if (pid_ > 0) {
        if (!has_ended(pid_))
            interrupt_child(pid_);
        collect(pid_);
        pid_ = -1;
    }
}

// The pipe is read in text mode, as the command's lines end in CR LF.
command_pipe open_command_pipe(const std::string &command)
{
    pipe_ends pipe;
    if (pipe.failed()) {
        errno = EMFILE;
        return {};
    }
    process_id pid = spawn_interpreter(command, nullptr, pipe.write);
    pipe.close_write();
    if (pid < 0)
        return {};
    int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(pipe.read), _O_RDONLY | _O_TEXT);
    if (fd < 0) {
        interrupt_child(pid);
        collect(pid);
        errno = EMFILE;
        return {};
    }
    pipe.read = nullptr; // the descriptor owns it now
    std::FILE *stream = ::_fdopen(fd, "r");
    if (!stream) {
        int error = errno;
        ::_close(fd);
        interrupt_child(pid);
        collect(pid);
        errno = error;
        return {};
    }
    return {stream, pid};
}


} // namespace tovik::platform
