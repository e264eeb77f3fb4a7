// The converter's services on Windows: file status, the working directory
// with its drive letter, real paths and the clock.  The standard streams
// (platform_streams.cpp) are the C runtime's, in text mode: a line end is
// written as CR LF and read back as LF.
#include "platform.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <direct.h>
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <string>
#include <sys/stat.h>

namespace parvane::platform {

namespace {

// Paths are handed on with '/' between their parts, as the rest of the
// converter writes them; the C runtime takes either separator.
std::string with_slashes(std::string path)
{
    for (char &c : path)
        if (c == '\\')
            c = '/';
    return path;
}

bool is_regular(const struct _stat64 &st) { return (st.st_mode & _S_IFMT) == _S_IFREG; }

}  // namespace

long file_size(const char *path)
{
    struct _stat64 st;
    if (_stat64(path, &st) != 0)
        return 0;
    return static_cast<long>(st.st_size);
}

namespace {

// The path the system opens for `path`, links and junctions followed, in
// the converter's form: the "\\?\" prefix dropped ("\\?\UNC\host" becomes
// "//host") and '/' between the parts.  Empty when it cannot be opened.
std::string final_path(const char *path)
{
    HANDLE h = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return {};
    std::string resolved(_MAX_PATH * 4, '\0');
    DWORD n = GetFinalPathNameByHandleA(h, resolved.data(), static_cast<DWORD>(resolved.size()),
                                        FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    CloseHandle(h);
    if (n == 0 || n >= resolved.size())
        return {};
    resolved.resize(n);
    if (resolved.compare(0, 8, "\\\\?\\UNC\\") == 0)
        resolved = "\\\\" + resolved.substr(8);
    else if (resolved.compare(0, 4, "\\\\?\\") == 0)
        resolved.erase(0, 4);
    return with_slashes(resolved);
}

}  // namespace

std::string real_path(const char *path)
{
    struct _stat64 st;
    if (_stat64(path, &st) != 0)
        return {};
    return final_path(path);
}

long regular_file_size(const char *path)
{
    struct _stat64 st;
    if (_stat64(path, &st) != 0 || !is_regular(st))
        return -1;
    return static_cast<long>(st.st_size);
}

bool read_regular_file(const char *path, std::size_t limit, std::string &data)
{
    int fd = _open(path, _O_RDONLY | _O_TEXT | _O_NOINHERIT);
    if (fd < 0)
        return false;
    struct _stat64 st;
    if (_fstat64(fd, &st) != 0 || !is_regular(st)) {
        _close(fd);
        return false;
    }
    data.resize(limit);
    std::size_t done = 0;
    while (done < limit) {
        unsigned chunk = static_cast<unsigned>(std::min<std::size_t>(limit - done, 1u << 20));
        int n = _read(fd, data.data() + done, chunk);
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    data.resize(done);
    _close(fd);
    return true;
}

bool change_directory(const char *path) { return _chdir(path) == 0; }

std::string current_directory()
{
    char dir[_MAX_PATH * 4];
    if (!_getcwd(dir, sizeof dir))
        return {};
    return with_slashes(dir);
}

const char *get_environment(const char *name) { return std::getenv(name); }

// The system's strftime knows the formats of C89 only: %T is written out.
std::string format_utc(std::time_t t, const char *pattern)
{
    std::string expanded;
    for (const char *p = pattern; *p; p++) {
        if (p[0] == '%' && p[1] == 'T') {
            expanded += "%H:%M:%S";
            p++;
        } else {
            expanded += *p;
        }
    }
    const std::tm *parts = std::gmtime(&t);
    if (!parts)
        return {};
    char buf[500];
    std::size_t n = std::strftime(buf, sizeof buf, expanded.c_str(), parts);
    return std::string(buf, n);
}

}  // namespace parvane::platform
