// The browser's services on Windows: the C runtime's streams in text mode,
// file status through _stat64, directories through FindFirstFile, paths with
// drive letters (handed on with "/" between their parts), the replacement of
// a file, and the system's places and programs. Console control events are
// in platform_console_windows.cpp, processes in platform_process_windows.cpp.
#include "platform.h"
#include "platform_windows_support.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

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

} // namespace

namespace windows {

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

} // namespace windows

using windows::errno_of;

void set_text_mode()
{
    ::_setmode(::_fileno(stdin), _O_TEXT);
    ::_setmode(::_fileno(stdout), _O_TEXT);
}

// An empty value given to _putenv_s removes the variable.
void setenv(const char *name, const std::optional<std::string> &value)
{
    ::_putenv_s(name, value ? value->c_str() : "");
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

bool can_write_directory(const std::string &path)
{
    const std::string name = without_trailing_separator(path);
    struct _stat64 st;
    return ::_stat64(name.c_str(), &st) == 0 && (st.st_mode & _S_IFMT) == _S_IFDIR && ::_access(name.c_str(), 2) == 0;
}

// No directory of cat pages is shared by the system's programs here.
std::optional<std::string> shared_cat_directory()
{
    return std::nullopt;
}

// The user's local application data: %LOCALAPPDATA%\tovik\cache.
std::optional<private_directory> user_cache_directory()
{
    const char *local = std::getenv("LOCALAPPDATA");
    if (!local || !*local)
        return std::nullopt;
    const std::string base = with_slashes(local);
    struct _stat64 st;
    if (::_stat64(without_trailing_separator(base).c_str(), &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFDIR)
        return std::nullopt;
    return private_directory{base, "tovik/cache"};
}

// Directories made one by one; a component that is there must be a
// directory, and one that is a link (a reparse point) is not entered.
int make_directories_below(const std::string &base, const std::string &below, unsigned, bool)
{
    std::string path = without_trailing_separator(with_slashes(base));
    std::size_t start = 0;
    while (start < below.size()) {
        std::size_t end = below.find('/', start);
        if (end == std::string::npos)
            end = below.size();
        const std::string name = below.substr(start, end - start);
        start = end + 1;
        if (name.empty() || name == ".")
            continue;
        if (name == "..")
            return EINVAL;
        path += "/" + name;
        if (::_mkdir(path.c_str()) != 0 && errno != EEXIST)
            return errno;
        DWORD attributes = ::GetFileAttributesA(path.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
            (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
            return ENOTDIR;
    }
    return 0;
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
// directory, counts as unreadable. Files are opened in text mode and are
// not inherited ("N") by the commands that run while they are open.
file_ptr open_for_reading(const std::string &path)
{
    struct _stat64 st;
    if (!stat_path(path, st))
        return nullptr;
    if (int error = kind_error(st); error != 0) {
        errno = error;
        return nullptr;
    }
    return file_ptr(std::fopen(path.c_str(), "rN"));
}

file_ptr open_stream_for_reading(const std::string &path)
{
    file_ptr file(std::fopen(path.c_str(), "rN"));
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

namespace {

// A name that begins with a dot, so that no lookup of a page takes it for
// one, followed by letters and digits drawn at random.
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
        windows::arm_removal(path_);
        return 0;
    }
    return EEXIST;
}

void replacement_file::adopt_fresh_name_beside(const std::string &target)
{
    path_ = fresh_name_beside(target);
    windows::arm_removal(path_);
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
    windows::disarm_removal();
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
    windows::disarm_removal();
    path_.clear();
    return error;
}

void replacement_file::release()
{
    windows::disarm_removal();
    path_.clear();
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

// Without a locale variable, the language of the user's interface: a
// Japanese one reads Japanese, in the console's code page (UTF-8 or 932).
std::string message_locale()
{
    std::string name = locale_in_force({"LC_ALL", "LC_MESSAGES", "LANG"});
    if (!name.empty())
        return name;
    if (PRIMARYLANGID(::GetUserDefaultUILanguage()) != LANG_JAPANESE)
        return {};
    return ::GetConsoleOutputCP() == CP_UTF8 ? "ja_JP.UTF-8" : "ja_JP.932";
}

character_set message_character_set()
{
    return set_of_locale(message_locale());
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

} // namespace tovik::platform
