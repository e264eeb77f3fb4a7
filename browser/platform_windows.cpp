// The browser's services on Windows: the C runtime's streams in text mode,
// file status through _stat64, directories through FindFirstFile, paths with
// drive letters (handed on with "/" between their parts), console control
// events in place of the interrupt and ending signals, and processes started
// through cmd.exe with CreateProcess, their output read through pipes.
#include "platform.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <map>
#include <random>

#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <getopt.h>

namespace tovik::platform {

namespace {

std::string with_slashes(std::string path)
{
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

// The C runtime refuses the status of a directory named with a separator at
// its end ("c:/man/"), except for a drive's root ("c:/").
std::string without_trailing_separator(std::string path)
{
    while (path.size() > 1 && (path.back() == '/' || path.back() == '\\') &&
           !(path.size() == 3 && path[1] == ':'))
        path.pop_back();
    return path;
}

file_status status_from(const struct _stat64 &st)
{
    file_status result;
    result.is_directory = (st.st_mode & _S_IFMT) == _S_IFDIR;
    result.is_regular = (st.st_mode & _S_IFMT) == _S_IFREG;
    result.size = static_cast<std::uint64_t>(st.st_size);
    result.modified = static_cast<std::uint64_t>(st.st_mtime);
    result.mode = static_cast<unsigned>(st.st_mode & 0777);
    return result;
}

int kind_error(const struct _stat64 &st)
{
    if ((st.st_mode & _S_IFMT) == _S_IFREG)
        return 0;
    return (st.st_mode & _S_IFMT) == _S_IFDIR ? EISDIR : ENXIO;
}

bool stat_path(const std::string &path, struct _stat64 &st)
{
    return ::_stat64(without_trailing_separator(path).c_str(), &st) == 0;
}

// The error number that stands nearest to a system error code.
int errno_of(DWORD code)
{
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_DRIVE: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_DIRECTORY: return ENOTDIR;
    case ERROR_WRITE_PROTECT: return EROFS;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    default: return EIO;
    }
}

} // namespace

void set_text_mode()
{
    ::_setmode(::_fileno(stdin), _O_TEXT);
    ::_setmode(::_fileno(stdout), _O_TEXT);
}

std::optional<std::string> getenv(const char *name)
{
    const char *value = std::getenv(name);
    if (!value)
        return std::nullopt;
    return std::string(value);
}

std::optional<std::string> current_directory()
{
    char *cwd = ::_getcwd(nullptr, 0);
    if (!cwd)
        return std::nullopt;
    std::string path = with_slashes(cwd);
    std::free(cwd);
    return path;
}

std::optional<file_status> status_of(const std::string &path)
{
    struct _stat64 st;
    if (!stat_path(path, st))
        return std::nullopt;
    return status_from(st);
}

// The system's links are not followed by the browser's own lookups, so the
// status of a path itself is the status of what it names.
std::optional<file_status> link_status_of(const std::string &path)
{
    return status_of(path);
}

bool can_read(const std::string &path)
{
    return ::_access(without_trailing_separator(path).c_str(), 4) == 0;
}

int regular_file_error(const std::string &path)
{
    struct _stat64 st;
    if (!stat_path(path, st))
        return errno;
    return kind_error(st);
}

bool can_read_regular(const std::string &path)
{
    return regular_file_error(path) == 0 && can_read(path);
}

namespace {

// Calls take(name) for each entry of a directory, "." and ".." included as
// on other systems; false (errno set) when it cannot be read.
template <typename Take> bool each_entry(const std::string &path, Take take)
{
    std::string pattern = without_trailing_separator(path.empty() ? std::string(".") : path);
    if (pattern.back() != '/' && pattern.back() != '\\')
        pattern += '/';
    pattern += '*';
    WIN32_FIND_DATAA found;
    HANDLE search = ::FindFirstFileA(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        DWORD code = ::GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_NO_MORE_FILES)
            return true; // an empty directory
        errno = code == ERROR_DIRECTORY ? ENOTDIR : errno_of(code);
        return false;
    }
    try {
        do
            take(std::string_view(found.cFileName));
        while (::FindNextFileA(search, &found));
    } catch (...) {
        ::FindClose(search);
        throw;
    }
    ::FindClose(search);
    return true;
}

// Entries have no inode numbers here; every entry is a live one.
constexpr std::uint64_t live_entry = 1;

} // namespace

std::optional<std::vector<directory_entry>> read_directory(const std::string &path)
{
    std::vector<directory_entry> entries;
    if (!each_entry(path, [&](std::string_view name) { entries.push_back({std::string(name), live_entry}); }))
        return std::nullopt;
    return entries;
}

void directory_listing::reserve(std::size_t bytes)
{
    names_.reserve(bytes);
    entries_.reserve(bytes / 32);
}

void directory_listing::add(std::string_view name, std::uint64_t inode)
{
    entries_.push_back({names_.size(), name.size(), inode});
    names_.append(name);
}

std::optional<directory_listing> read_directory_listing(const std::string &path, int first)
{
    directory_listing listing;
    bool read = each_entry(path, [&](std::string_view name) {
        if (first == any_first_byte || (!name.empty() && static_cast<unsigned char>(name[0]) == first))
            listing.add(name, live_entry);
    });
    if (!read)
        return std::nullopt;
    return listing;
}

// Only a regular file is opened: a device name such as "con" or "nul", or a
// directory, counts as unreadable.
file_ptr open_for_reading(const std::string &path)
{
    struct _stat64 st;
    if (!stat_path(path, st))
        return nullptr;
    if (int error = kind_error(st); error != 0) {
        errno = error;
        return nullptr;
    }
    return file_ptr(std::fopen(path.c_str(), "r"));
}

file_ptr open_stream_for_reading(const std::string &path)
{
    file_ptr file(std::fopen(path.c_str(), "r"));
    if (!file)
        return nullptr;
    struct _stat64 st;
    if (::_fstat64(::_fileno(file.get()), &st) == 0 && (st.st_mode & _S_IFMT) == _S_IFDIR) {
        errno = EISDIR;
        return nullptr;
    }
    return file;
}

int remove_file(const std::string &path)
{
    return ::_unlink(path.c_str()) == 0 ? 0 : errno;
}

std::string random_letters(std::size_t count)
{
    static std::mt19937_64 draw = [] {
        std::seed_seq seed{static_cast<std::uint64_t>(std::random_device{}()),
                           static_cast<std::uint64_t>(::GetCurrentProcessId()),
                           static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count())};
        return std::mt19937_64(seed);
    }();
    constexpr std::string_view letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
        text += letters[draw() % letters.size()];
    return text;
}

namespace {

// The console control events. One routine, installed once, does what the
// browser's state asks for each event: Ctrl+C and Ctrl+Break stand for the
// interrupt signal (ignored, handled by the handler of an interrupt_scope,
// or ending the process as by default); a closed console, a logoff or a
// shutdown stand for the ending signals, and first remove the file that a
// replacement_file has armed.
enum class interrupt_action { end, ignore, handle };

struct console_events {
    CRITICAL_SECTION lock;
    volatile LONG action = static_cast<LONG>(interrupt_action::end);
    void (*handler)(int) = nullptr;
    HANDLE interrupted = nullptr; // set when the handler has run
    char armed_path[MAX_PATH * 4] = {};
    bool armed = false;
};

console_events &events();

BOOL WINAPI on_console_event(DWORD event)
{
    console_events &state = events();
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
        switch (static_cast<interrupt_action>(state.action)) {
        case interrupt_action::ignore: return TRUE;
        case interrupt_action::handle:
            if (state.handler)
                state.handler(SIGINT);
            ::SetEvent(state.interrupted);
            return TRUE;
        default: return FALSE;
        }
    }
    ::EnterCriticalSection(&state.lock);
    if (state.armed)
        ::DeleteFileA(state.armed_path);
    state.armed = false;
    ::LeaveCriticalSection(&state.lock);
    return FALSE;
}

console_events &events()
{
    static console_events *state = [] {
        auto *made = new console_events;
        ::InitializeCriticalSection(&made->lock);
        made->interrupted = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
        ::SetConsoleCtrlHandler(on_console_event, TRUE);
        return made;
    }();
    return *state;
}

void arm_removal(const std::string &path)
{
    console_events &state = events();
    ::EnterCriticalSection(&state.lock);
    if (path.size() < sizeof state.armed_path) {
        std::memcpy(state.armed_path, path.c_str(), path.size() + 1);
        state.armed = true;
    }
    ::LeaveCriticalSection(&state.lock);
}

void disarm_removal()
{
    console_events &state = events();
    ::EnterCriticalSection(&state.lock);
    state.armed = false;
    ::LeaveCriticalSection(&state.lock);
}

std::string fresh_name_beside(const std::string &target)
{
    std::size_t slash = target.find_last_of("/\\");
    std::string name = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    return name + ".tovik-" + random_letters(12);
}

} // namespace

replacement_file::~replacement_file()
{
    if (!path_.empty())
        remove();
    if (fd_ >= 0)
        ::_close(fd_);
}

// The file is created new (never over a file that is there) and shared for
// deletion, so that a console event can remove it while it is open. It is
// written in binary mode: the formatted text goes into it as it comes.
int replacement_file::create_beside(const std::string &target)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = fresh_name_beside(target);
        HANDLE file = ::CreateFileA(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            DWORD code = ::GetLastError();
            if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS)
                continue;
            return errno_of(code);
        }
        int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_BINARY);
        if (fd < 0) {
            ::CloseHandle(file);
            ::DeleteFileA(name.c_str());
            return EMFILE;
        }
        fd_ = fd;
        path_ = name;
        arm_removal(path_);
        return 0;
    }
    return EEXIST;
}

void replacement_file::adopt_fresh_name_beside(const std::string &target)
{
    path_ = fresh_name_beside(target);
    arm_removal(path_);
}

std::optional<file_status> replacement_file::status() const
{
    struct _stat64 st;
    if (fd_ >= 0)
        return ::_fstat64(fd_, &st) == 0 ? std::optional<file_status>(status_from(st)) : std::nullopt;
    if (path_.empty())
        return std::nullopt;
    return link_status_of(path_);
}

// The file is closed first: an open file keeps its name on this system.
int replacement_file::rename_over(const std::string &target)
{
    if (fd_ >= 0) {
        ::_close(fd_);
        fd_ = -1;
    }
    if (!::MoveFileExA(path_.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING))
        return errno_of(::GetLastError());
    disarm_removal();
    path_.clear();
    return 0;
}

int replacement_file::remove()
{
    if (fd_ >= 0) {
        ::_close(fd_);
        fd_ = -1;
    }
    int error = ::DeleteFileA(path_.c_str()) ? 0 : errno_of(::GetLastError());
    disarm_removal();
    path_.clear();
    return error;
}

void replacement_file::release()
{
    disarm_removal();
    path_.clear();
}

std::string error_text(int error_number)
{
    return std::strerror(error_number);
}

option_reader::option_reader(int argc, char **argv, const char *options)
    : argc_(argc), argv_(argv), options_(std::string("+") + options)
{
    ::optind = 0;
    ::opterr = 0;
}

int option_reader::next()
{
    if (argc_ < 1 || !argv_) {
        argument_ = nullptr;
        return -1;
    }
    int c = ::getopt(argc_, argv_, options_.c_str());
    argument_ = c == -1 ? nullptr : ::optarg;
    return c;
}

int option_reader::first_operand() const
{
    if (argc_ < 1 || !argv_)
        return argc_ < 0 ? 0 : argc_;
    return ::optind == 0 ? 1 : ::optind;
}

// A single-user system: the process has its user's rights and no others.
permissions user_and_group_ids()
{
    return {0, 0, 0, 0};
}

bool stdin_is_terminal()
{
    return ::_isatty(0) != 0;
}

bool stdout_is_terminal()
{
    return ::_isatty(1) != 0;
}

// Either separator, or a drive letter ("c:ls.1").
bool names_a_file(const std::string &name)
{
    return name.find_first_of("/\\") != std::string::npos || (name.size() >= 2 && name[1] == ':');
}

std::optional<int> terminal_width()
{
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!::_isatty(1) || !::GetConsoleScreenBufferInfo(::GetStdHandle(STD_OUTPUT_HANDLE), &info))
        return std::nullopt;
    int width = info.srWindow.Right - info.srWindow.Left + 1;
    if (width <= 0)
        return std::nullopt;
    return width;
}

std::string default_configuration_file()
{
    return "c:/os2/etc/man.conf";
}

// The manual tree installed with the browser: share/man beside the
// directory that holds tovik.exe.
std::string system_manual_path()
{
    char module[MAX_PATH * 4];
    DWORD length = ::GetModuleFileNameA(nullptr, module, sizeof module);
    if (length == 0 || length >= sizeof module)
        return {};
    std::string path = with_slashes(std::string(module, length));
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {};
    path.erase(slash);
    slash = path.rfind('/');
    path.erase(slash == std::string::npos ? 0 : slash);
    return path + "/share/man";
}

// Along PATH (";" between directories), with each of the extensions that
// PATHEXT names when the name has none of its own.
bool program_is_available(const std::string &name)
{
    if (name.empty())
        return false;
    auto runnable = [](const std::string &path) {
        struct _stat64 st;
        return ::_stat64(path.c_str(), &st) == 0 && (st.st_mode & _S_IFMT) == _S_IFREG;
    };
    std::vector<std::string> extensions{""};
    if (name.find('.') == std::string::npos) {
        const char *pathext = std::getenv("PATHEXT");
        std::string_view list = pathext ? pathext : ".COM;.EXE;.BAT;.CMD";
        for (;;) {
            std::size_t semi = list.find(';');
            if (semi != 0 && !list.empty())
                extensions.emplace_back(list.substr(0, semi));
            if (semi == std::string_view::npos)
                break;
            list.remove_prefix(semi + 1);
        }
    }
    auto found_in = [&](const std::string &dir) {
        for (const std::string &extension : extensions)
            if (runnable(dir + name + extension))
                return true;
        return false;
    };
    if (names_a_file(name))
        return found_in("");
    if (found_in("./"))
        return true;
    const char *path = std::getenv("PATH");
    std::string_view dirs = path ? path : "";
    while (!dirs.empty()) {
        std::size_t semi = dirs.find(';');
        std::string dir(dirs.substr(0, semi));
        if (!dir.empty() && found_in(dir + "/"))
            return true;
        if (semi == std::string_view::npos)
            break;
        dirs.remove_prefix(semi + 1);
    }
    return false;
}

namespace {

std::string locale_in_force(std::initializer_list<const char *> variables)
{
    for (const char *variable : variables) {
        const char *value = std::getenv(variable);
        if (value && *value)
            return value;
    }
    return {};
}

// As on other systems, the codeset of a locale name language_territory.
// codeset@modifier; the code page names that this system gives the same
// character sets count too (65001, 1252, 932).
character_set set_of_locale(std::string_view name)
{
    std::size_t dot = name.find('.');
    if (dot == std::string_view::npos)
        return character_set::other;
    std::string_view codeset = name.substr(dot + 1);
    codeset = codeset.substr(0, codeset.find('@'));
    std::string plain;
    for (char c : codeset)
        if (c != '-' && c != '_')
            plain += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (plain == "utf8" || plain == "65001" || plain == "cp65001")
        return character_set::utf8;
    if (plain == "iso88591" || plain == "latin1" || plain == "1252" || plain == "cp1252")
        return character_set::latin1;
    if (plain == "sjis" || plain == "shiftjis" || plain == "932" || plain == "cp932")
        return character_set::shift_jis;
    return character_set::other;
}

} // namespace

character_set message_character_set()
{
    return set_of_locale(locale_in_force({"LC_ALL", "LC_MESSAGES", "LANG"}));
}

character_set terminal_character_set()
{
    return set_of_locale(locale_in_force({"LC_ALL", "LC_CTYPE", "LANG"}));
}

std::string terminal_device(character_set set)
{
    switch (set) {
    case character_set::utf8: return "utf8";
    case character_set::latin1: return "latin1";
    default: return "ascii";
    }
}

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

// Starts cmd.exe on one command line, with the given standard input and
// output (null: the browser's own) and the browser's standard error. /s
// makes cmd.exe take everything between the first and the last quote as
// the line, whatever quotes the line holds; /d keeps AutoRun commands out.
process_id spawn_interpreter(const std::string &line, HANDLE input = nullptr, HANDLE output = nullptr)
{
    inheritable in(input ? input : ::GetStdHandle(STD_INPUT_HANDLE));
    inheritable out(output ? output : ::GetStdHandle(STD_OUTPUT_HANDLE));
    inheritable err(::GetStdHandle(STD_ERROR_HANDLE));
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
        errno = errno_of(::GetLastError());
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
// code of other interpreters; an end by Ctrl+C as the interrupt signal; any
// other code (an exception, a forced end) as the termination signal.
int encode_status(DWORD code)
{
    if (code <= 255)
        return static_cast<int>(code) << 8;
    if (code == 9009)
        return 127 << 8;
    if (code == control_c_exit)
        return SIGINT;
    return SIGTERM;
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
    HANDLE waited[2] = {handle_of(pid), events().interrupted};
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

// cmd.exe gives a pipeline the status of its last command only, so the
// browser runs the stages itself, each through cmd.exe, joined by pipes,
// and collects each one's status. The last stage's output comes through the
// browser, which starts the compressor on its first byte (and not at all
// when there is none) and passes the text on.
command_run run_pipeline(const watched_pipeline &pipeline, const volatile std::sig_atomic_t *stop, int output)
{
    command_run run;
    pipeline_output destination(pipeline, output);
    if (!destination.get()) {
        run.wait.pid = 0;
        run.wait.status = 1 << 8;
        run.pid = 0;
        return run;
    }
    std::vector<process_id> stages;
    std::vector<std::unique_ptr<pipe_ends>> pipes;
    HANDLE input = nullptr; // the browser's own standard input for the first stage
    for (const std::string &stage : pipeline.stages) {
        pipes.push_back(std::make_unique<pipe_ends>());
        pipe_ends &next = *pipes.back();
        if (next.failed())
            return run;
        process_id pid = 0; // a blank stage passes nothing on
        if (!is_blank(stage)) {
            pid = spawn_interpreter(stage, input, next.write);
            if (pid < 0)
                return run;
        }
        next.close_write();
        if (pipes.size() > 1)
            pipes[pipes.size() - 2]->close_read();
        stages.push_back(pid);
        input = next.read;
    }
    run.pid = stages.empty() ? 0 : stages.front();

    pipe_ends to_compressor;
    process_id compressor = 0;
    bool text_seen = false;
    bool output_failed = false;
    HANDLE last = pipes.empty() ? nullptr : pipes.back()->read;
    auto pass_on = [&](const std::string &text) {
        if (text.empty() || output_failed)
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
        HANDLE to = compressor > 0 ? to_compressor.write : destination.get();
        if (!(pipeline.compressor && is_blank(*pipeline.compressor)) && !write_all(to, text))
            output_failed = true;
    };
    for (bool open = last != nullptr; open;) {
        std::string text;
        open = take_available(last, text);
        pass_on(text);
        if (stop && *stop) {
            run.wait.error = EINTR;
            return run;
        }
        if (open)
            ::WaitForSingleObject(events().interrupted, 10);
    }
    to_compressor.close_write();

    run.wait.pid = run.pid;
    int status = 0;
    for (process_id pid : stages) {
        int stage_status = pid > 0 ? collect(pid) : 0;
        if (status == 0)
            status = stage_status;
    }
    int compressor_status = compressor > 0 ? collect(compressor) : 0;
    if (status == 0 && !text_seen)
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
    ::ResetEvent(events().interrupted);
    if (command.pipeline)
        return run_pipeline(*command.pipeline, stop, output);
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

struct interrupt_scope::saved {
    LONG action;
    void (*handler)(int);
};

interrupt_scope::interrupt_scope(void (*handler)(int)) : previous_(std::make_unique<saved>())
{
    console_events &state = events();
    previous_->action = state.action;
    previous_->handler = state.handler;
    state.handler = handler;
    ::InterlockedExchange(&state.action, static_cast<LONG>(interrupt_action::handle));
}

interrupt_scope::~interrupt_scope()
{
    console_events &state = events();
    ::InterlockedExchange(&state.action, previous_->action);
    state.handler = previous_->handler;
}

void ignore_interrupts()
{
    ::InterlockedExchange(&events().action, static_cast<LONG>(interrupt_action::ignore));
}

void default_interrupts()
{
    ::InterlockedExchange(&events().action, static_cast<LONG>(interrupt_action::end));
}

command_pipe::command_pipe(command_pipe &&other) noexcept : stream_(other.stream_), pid_(other.pid_)
{
    other.stream_ = nullptr;
    other.pid_ = -1;
}

command_pipe &command_pipe::operator=(command_pipe &&other) noexcept
{
    if (this != &other) {
        close();
        stream_ = other.stream_;
        pid_ = other.pid_;
        other.stream_ = nullptr;
        other.pid_ = -1;
    }
    return *this;
}

command_pipe::~command_pipe()
{
    close();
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
