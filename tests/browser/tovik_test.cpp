/*
 * Runs the built program as a child process, through run_program or at a pseudo-terminal, and
 * hands its output, exit status and signal to tests. Both ways start it through env -i, so a run
 * sees a fixed PATH, the sanitizer options and the variables the test names, and nothing else of
 * the caller's environment. A terminal session forks in its constructor, gathers output through
 * pump while a test waits, and reaps the child in finish or else in the destructor. The rest
 * serves tests that work in their own process or need files: guards that restore the environment
 * or working directory, output capture, and trees of pages.
 */
#include "tovik_test.h"

#include "gripes.h"
#include "run.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iconv.h>
#include <poll.h>
#include <pwd.h>
#include <pty.h>
#include <utmp.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace tovik_test {

namespace {

// Converts in pieces of at most 256 output bytes, since the result may be longer than the input.
// Empty text comes back empty; text that is malformed, cut off inside a character or has no
// counterpart in the target set throws.
std::string convert(std::string_view text, const char *to, const char *from)
{
    iconv_t converter = iconv_open(to, from);
    if (converter == reinterpret_cast<iconv_t>(-1))
        throw std::runtime_error("iconv_open failed");
    std::string input(text), output;
    char *in = input.data();
    std::size_t in_left = input.size();
    while (in_left > 0) {
        char buffer[256];
        char *out = buffer;
        std::size_t out_left = sizeof buffer;
        std::size_t done = iconv(converter, &in, &in_left, &out, &out_left);
        output.append(buffer, static_cast<std::size_t>(out - buffer));
        // E2BIG means just that the buffer is full: iconv has moved in and in_left past what it
        // converted, so the next round carries on from there.
        if (done == static_cast<std::size_t>(-1) && errno != E2BIG) {
            iconv_close(converter);
            throw std::runtime_error("text cannot be converted");
        }
    }
    iconv_close(converter);
    return output;
}

} // namespace

// CP932 is the Windows form of Shift_JIS. For example の, the bytes E3 81 AE in UTF-8, becomes 82
// CC.
std::string sjis(std::string_view text)
{
    return convert(text, "CP932", "UTF-8");
}

std::string utf8(std::string_view bytes)
{
    return convert(bytes, "UTF-8", "CP932");
}

test_support::program_result run_tovik(const std::vector<std::string> &args, const env_list &env,
                                       const std::string &directory, const std::string &program)
{
    test_support::program_call call;
    call.program = "/usr/bin/env";
    call.args = {"-i", "PATH=/usr/bin:/bin"};
    // env -i would drop these too, and a sanitizer build would then run without the options set
    // for the test run.
    for (const char *name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"})
        if (const char *value = std::getenv(name))
            call.args.push_back(std::string(name) + "=" + value);
    // env applies assignments in order, so a name given twice takes its later value: LANG=C.UTF-8
    // followed by LANG=ja_JP.UTF-8 runs in Japanese. A test can thus append to a list of defaults
    // to override them.
    for (const auto &[name, value] : env)
        call.args.push_back(name + "=" + value);
    call.args.push_back(program);
    call.args.insert(call.args.end(), args.begin(), args.end());
    call.directory = directory;
    return test_support::run_program(call);
}

namespace {

// The argument vector of a run: env -i with a clean environment, then tovik.
std::vector<std::string> clean_command(const std::vector<std::string> &args, const env_list &env,
                                       const std::string &program)
{
    // Kept in step with the list run_tovik builds, so that a run at a terminal differs from a
    // piped one by the terminal alone.
    std::vector<std::string> command = {"/usr/bin/env", "-i", "PATH=/usr/bin:/bin"};
    for (const char *name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"})
        if (const char *value = std::getenv(name))
            command.push_back(std::string(name) + "=" + value);
    for (const auto &[name, value] : env)
        command.push_back(name + "=" + value);
    command.push_back(program);
    command.insert(command.end(), args.begin(), args.end());
    return command;
}

// The terminal as a test wants it: no echo, newlines left alone.
void quiet_terminal(int fd)
{
    termios settings;
    if (tcgetattr(fd, &settings) != 0)
        return;
    // Echo would mix the typed keys into the captured output. ICANON and ISIG stay as they were,
    // so line input and the interrupt key still work as at an ordinary terminal.
    settings.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL);
    // With output processing on, the terminal would turn each "\n" into "\r\n" and the output
    // would not compare equal to a formatter's.
    settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    tcsetattr(fd, TCSANOW, &settings);
}

} // namespace

terminal_session::terminal_session(const std::vector<std::string> &args, const env_list &env,
                                   const std::string &directory, int columns, const std::string &program)
{
    std::vector<std::string> command = clean_command(args, env, program);
    // Standard error gets a pipe of its own, because a terminal would merge it with standard
    // output and tests check the two apart.
    int error_pipe[2];
    if (pipe(error_pipe) != 0)
        throw std::runtime_error("pipe failed");
    // The terminal is set up before the run starts, so that keys typed at
    // once are not echoed either.
    int terminal = -1;
    winsize size{};
    size.ws_row = 24;
    size.ws_col = static_cast<unsigned short>(columns);
    // A width of zero or less passes no size at all, which leaves the terminal's size unset rather
    // than 24 rows by some width.
    if (openpty(&master_, &terminal, nullptr, nullptr, columns > 0 ? &size : nullptr) != 0)
        throw std::runtime_error("openpty failed");
    quiet_terminal(terminal);
    pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    // Failures in the child surface as exit statuses: 125 for the terminal, 126 for the directory,
    // 127 for the exec. _exit keeps the child from flushing stdio buffers and running exit
    // handlers copied from the test process.
    if (pid == 0) {
        close(master_);
        if (login_tty(terminal) != 0)
            _exit(125);
        // Must follow login_tty, which points descriptors 0, 1 and 2 at the terminal and would
        // undo this.
        dup2(error_pipe[1], 2);
        // As a shell at a terminal starts programs, whatever this test
        // process ignores.
        signal(SIGINT, SIG_DFL);
        signal(SIGPIPE, SIG_DFL);
        close(error_pipe[0]);
        close(error_pipe[1]);
        if (!directory.empty() && chdir(directory.c_str()) != 0)
            _exit(126);
        std::vector<char *> argv;
        // The pointers lead into command's own strings, which stay untouched until execv replaces
        // the process.
        for (std::string &word : command)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    pid_ = pid;
    // The parent must give up its copies of the child's ends. While it held them, pump would never
    // see either stream end and finish would drain until its time limit.
    close(terminal);
    close(error_pipe[1]);
    error_ = error_pipe[0];
}

terminal_session::~terminal_session()
{
    // A session dropped without finish, as when a test fails early, must leave neither a running
    // child nor a zombie.
    if (!ended_ && pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0)
        close(master_);
    if (error_ >= 0)
        close(error_);
}

// Reads what is there to read; false when both streams have ended.
bool terminal_session::pump(int milliseconds)
{
    pollfd fds[2];
    int n = 0;
    if (master_ >= 0)
        fds[n++] = {master_, POLLIN, 0};
    if (error_ >= 0)
        fds[n++] = {error_, POLLIN, 0};
    if (n == 0)
        return false;
    if (poll(fds, n, milliseconds) <= 0)
        return true;
    for (int i = 0; i < n; ++i) {
        if (!fds[i].revents)
            continue;
        char buffer[4096];
        ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
        // Settled before the close below sets the member to -1, after which the comparison would
        // no longer tell the streams apart.
        bool is_master = fds[i].fd == master_;
        if (got > 0) {
            (is_master ? out_ : err_).append(buffer, static_cast<std::size_t>(got));
        } else {
            // The terminal reports EIO once the last process holding it ends.
            close(fds[i].fd);
            (is_master ? master_ : error_) = -1;
        }
    }
    return true;
}

// Searches everything received since the start, so text that appeared earlier satisfies the wait
// at once. To wait for a second prompt, look for something that only it contains.
bool terminal_session::wait_for(const std::string &text, bool from_error, int seconds)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while ((from_error ? err_ : out_).find(text) == std::string::npos) {
        // Looks once more before giving up, since the last pump may have brought the text.
        if (std::chrono::steady_clock::now() > deadline || !pump(100))
            return (from_error ? err_ : out_).find(text) != std::string::npos;
    }
    return true;
}

void terminal_session::type(const std::string &keys)
{
    if (master_ >= 0 && write(master_, keys.data(), keys.size()) < 0)
        throw std::runtime_error("cannot type at the terminal");
}

void terminal_session::send_signal(int signal_number)
{
    if (pid_ > 0 && !ended_)
        kill(pid_, signal_number);
}

test_support::program_result terminal_session::finish(int seconds)
{
    // The child can be reaped once only; later calls return the stored result.
    if (ended_)
        return result_;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int raw = 0;
    for (;;) {
        // Polls for the end instead of blocking, because a child with much to write stalls on a
        // full pipe or terminal until pump reads it. On timeout the child is killed, and the
        // result then shows status -1 and signal 9.
        pid_t done = waitpid(pid_, &raw, WNOHANG);
        if (done == pid_)
            break;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &raw, 0);
            break;
        }
        pump(50);
    }
    // What the run wrote last, up to the end of both streams.
    auto drain_until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while ((master_ >= 0 || error_ >= 0) && std::chrono::steady_clock::now() < drain_until)
        pump(50);
    ended_ = true;
    result_.out = out_;
    result_.err = err_;
    result_.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    result_.signal = WIFSIGNALED(raw) ? WTERMSIG(raw) : 0;
    return result_;
}

test_support::program_result run_tovik_on_terminal(const std::vector<std::string> &args, const env_list &env,
                                                   const std::string &input, const std::string &directory,
                                                   int columns, const std::string &program)
{
    terminal_session session(args, env, directory, columns, program);
    // Typed without waiting for a prompt: the terminal holds the keys until the program reads
    // them.
    session.type(input);
    return session.finish();
}

// Run as root, the program is started through setpriv as "nobody", so that file permissions apply
// to it. Without root, or when the account or setpriv is missing, switched stays unset and the
// program runs directly.
ordinary_user::ordinary_user() : program(TOVIK_BINARY)
{
    if (::geteuid() != 0)
        return;
    const passwd *entry = ::getpwnam("nobody");
    if (!entry || !std::filesystem::exists("/usr/bin/setpriv"))
        return;
    switched = true;
    uid = entry->pw_uid;
    gid = entry->pw_gid;
    program = "/usr/bin/setpriv";
}

// To be used together with program: after a switch that is setpriv, and the real binary moves into
// the arguments, after the options and before its own.
std::vector<std::string> ordinary_user::args(const std::vector<std::string> &tovik_args) const
{
    if (!switched)
        return tovik_args;
    std::vector<std::string> all = {"--reuid=" + std::to_string(uid), "--regid=" + std::to_string(gid),
                                    "--clear-groups", TOVIK_BINARY};
    all.insert(all.end(), tovik_args.begin(), tovik_args.end());
    return all;
}

// Returns standard output alone. The exit status is dropped, so a command that fails yields
// whatever it printed, perhaps nothing.
std::string shell_output(const std::string &command)
{
    std::FILE *pipe = popen(command.c_str(), "r");
    if (!pipe)
        throw std::runtime_error("popen failed");
    std::string output;
    char buffer[4096];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, got);
    pclose(pipe);
    return output;
}

// An empty file gives an empty string; nullopt means that it could not be opened.
std::optional<std::string> contents_of(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

captured capture(const std::function<void()> &call)
{
    captured result;
    // Text buffered before the call must go out first, or it would land in the capture; the flush
    // after the call brings the call's own text in.
    std::fflush(stdout);
    std::fflush(stderr);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    try {
        call();
    } catch (const tovik::exit_request &request) {
        result.exit_status = request.status;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    result.err = ::testing::internal::GetCapturedStderr();
    result.out = ::testing::internal::GetCapturedStdout();
    return result;
}

// nullopt removes the variable, while an empty string sets it to empty. Guards on the same name
// must end in reverse order, as each restores what it found.
scoped_env::scoped_env(std::string name, const std::optional<std::string> &value) : name_(std::move(name))
{
    if (const char *old = std::getenv(name_.c_str()))
        old_ = old;
    if (value)
        ::setenv(name_.c_str(), value->c_str(), 1);
    else
        ::unsetenv(name_.c_str());
}

scoped_env::~scoped_env()
{
    if (old_)
        ::setenv(name_.c_str(), old_->c_str(), 1);
    else
        ::unsetenv(name_.c_str());
}

scoped_cwd::scoped_cwd(const std::string &directory) : old_(std::filesystem::current_path().string())
{
    std::filesystem::current_path(directory);
}

scoped_cwd::~scoped_cwd()
{
    // The error code form does not throw, which would end the process from a destructor; the old
    // directory may be gone by now.
    std::error_code ignored;
    std::filesystem::current_path(old_, ignored);
}

void fresh_browser::SetUp()
{
    for (const char *name : {"LANG", "LANGUAGE", "LC_MESSAGES", "LC_ALL", "LC_CTYPE", "MANPATH", "MAN_CONF",
                             "MANSECT", "MANPAGER", "PAGER", "SYSTEM", "MAN_HP_DIREXT", "MAN_IRIX_CATNAMES",
                             "MANWIDTH", "COLUMNS", "MAN_KEEP_FORMATTING"})
        cleared_.push_back(std::make_unique<scoped_env>(name, std::nullopt));
    // The built-in program table follows the locale: made afresh without it.
    tovik::reset_state();
}

void fresh_browser::TearDown()
{
    // The variables come back first, so that the state reset next does not date from the cleared
    // environment.
    cleared_.clear();
    tovik::reset_state();
}

std::string tree::shared_cache() const
{
    // The tree's absolute path is appended whole: a tree at /tmp/a has its cache at
    // /var/cache/man/tmp/a.
    return "/var/cache/man" + path();
}

tree::~tree()
{
    std::error_code ignored;
    std::filesystem::path shared = shared_cache();
    if (!std::filesystem::exists(shared, ignored))
        return;
    std::filesystem::remove_all(shared, ignored);
    // The directories above it that were made for it alone.
    for (std::filesystem::path up = shared.parent_path(); up != "/var/cache/man" && up.has_relative_path();
         up = up.parent_path())
        if (!std::filesystem::remove(up, ignored))
            break;
}

std::string tree::file(const std::string &relative, const std::string &contents) const
{
    return write(relative, contents);
}

std::string tree::script(const std::string &relative, const std::string &body) const
{
    std::string path = write(relative, body);
    // Mode 755, so that a run switched to another user can execute the script too.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                           std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                           std::filesystem::perms::others_exec);
    return path;
}

std::string tree::compressed(const std::string &relative, const std::string &contents,
                             const std::string &compressor) const
{
    std::string path = write(relative, "");
    // The shell runs this line, so the compressor may carry options, as in "zstd -q", but the path
    // must not contain a single quote.
    std::string command = compressor + " > '" + path + "'";
    std::FILE *pipe = popen(command.c_str(), "w");
    if (!pipe)
        throw std::runtime_error("popen failed");
    std::fwrite(contents.data(), 1, contents.size(), pipe);
    // pclose waits for the compressor, so the file is complete when the path is returned.
    if (pclose(pipe) != 0)
        throw std::runtime_error("compression failed");
    return path;
}

std::string tree::dir(const std::string &relative) const
{
    std::filesystem::create_directories(at(relative));
    return at(relative);
}

std::string system_manual_path()
{
    std::string path;
    for (const char *dir : {"/usr/local/share/man", "/usr/share/man"})
        if (std::filesystem::is_directory(dir))
            path += (path.empty() ? "" : ";") + std::string(dir);
    return path;
}

// Newlines end lines rather than separate them: "a\n\nb\n" gives "a", "" and "b", with no empty
// line at the end. A last line without a newline still counts, and empty text has no lines.
std::vector<std::string> lines(const std::string &text)
{
    std::vector<std::string> result;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        result.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return result;
}

} // namespace tovik_test
