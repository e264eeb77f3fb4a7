/*
 * Answers the browser's questions about files, directories, the terminal, the locale and installed
 * programs through POSIX calls. Lookups that fail return nullopt, a null stream or an errno value,
 * where 0 means success. Replacing a file runs in steps: replacement_file creates or names a
 * temporary file beside the target, arms its removal on ending signals, and is then renamed over
 * the target, removed or released, each of which disarms it. The armed path, its flag and the
 * saved signal actions are shared by the whole process, so one replacement can be armed at a time.
 */
#include "platform.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iterator>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace tovik::platform {

// POSIX streams do not translate line ends, so there is no mode to switch.
void set_text_mode() {}

void setenv(const char *name, const std::optional<std::string> &value)
{
    // An empty string is still a value: the variable is then set to nothing, while nullopt takes
    // it out of the environment.
    if (value)
        ::setenv(name, value->c_str(), 1);
    else
        ::unsetenv(name);
}

std::optional<std::string> current_directory()
{
    std::vector<char> buffer(4096);
    for (;;) {
        if (::getcwd(buffer.data(), buffer.size()))
            return std::string(buffer.data());
        // ERANGE alone means that the buffer was too short. It doubles from 4096 bytes, and after
        // the eighth doubling, at 1048576, the search gives up.
        if (errno != ERANGE || buffer.size() >= (1u << 20))
            return std::nullopt;
        buffer.resize(buffer.size() * 2);
    }
}

namespace {

file_status status_from(const struct stat &st)
{
    file_status result;
    result.is_directory = S_ISDIR(st.st_mode);
    result.is_regular = S_ISREG(st.st_mode);
    result.size = static_cast<std::uint64_t>(st.st_size);
    result.modified = static_cast<std::uint64_t>(st.st_mtime);
    // Keeps the permission, set-id and sticky bits and drops the file type: 0100644 becomes 0644.
    result.mode = static_cast<unsigned>(st.st_mode & 07777);
    return result;
}

// Why a file of this kind is not read as a page: 0 for a regular file.
int kind_error(mode_t mode)
{
    if (S_ISREG(mode))
        return 0;
    return S_ISDIR(mode) ? EISDIR : ENXIO;
}

} // namespace

std::optional<file_status> status_of(const std::string &path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return status_from(st);
}

// Describes a symbolic link itself, where status_of follows it to its target.
std::optional<file_status> link_status_of(const std::string &path)
{
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0)
        return std::nullopt;
    return status_from(st);
}

// access() judges by the real user and group ids, so in a set-id run the answer can differ from
// what open() would allow.
bool can_read(const std::string &path)
{
    return ::access(path.c_str(), R_OK) == 0;
}

// Gives 0 for a regular file, EISDIR for a directory, ENXIO for other kinds, or the error of stat
// itself. Links are followed.
int regular_file_error(const std::string &path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return errno;
    return kind_error(st.st_mode);
}

bool can_read_regular(const std::string &path)
{
    return regular_file_error(path) == 0 && can_read(path);
}

bool can_write_directory(const std::string &path)
{
    struct stat st;
    // Making or renaming entries in a directory takes search permission as well as write
    // permission, hence both bits.
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && ::access(path.c_str(), W_OK | X_OK) == 0;
}

std::optional<std::string> shared_cat_directory()
{
    return std::string("/var/cache/man");
}

// $XDG_CACHE_HOME/tovik when that directory is there, else
// $HOME/.cache/tovik; either must be an absolute path.
std::optional<private_directory> user_cache_directory()
{
    struct stat st;
    const char *cache = std::getenv("XDG_CACHE_HOME");
    if (cache && cache[0] == '/' && ::stat(cache, &st) == 0 && S_ISDIR(st.st_mode))
        return private_directory{cache, "tovik"};
    const char *home = std::getenv("HOME");
    if (home && home[0] == '/' && ::stat(home, &st) == 0 && S_ISDIR(st.st_mode))
        return private_directory{home, ".cache/tovik"};
    return std::nullopt;
}

// Walks below one component at a time, holding a descriptor of the directory reached so far, so
// that each step is relative to a directory already open and not to a path that may change
// meanwhile. Gives 0 or an errno value; after an error the directories already made stay.
int make_directories_below(const std::string &base, const std::string &below, unsigned mode, bool same_owner)
{
    int dir = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return errno;
    struct stat owner {};
    if (same_owner && ::fstat(dir, &owner) != 0)
        same_owner = false;
    std::size_t start = 0;
    int error = 0;
    while (error == 0 && start < below.size()) {
        std::size_t end = below.find('/', start);
        if (end == std::string::npos)
            end = below.size();
        const std::string name = below.substr(start, end - start);
        // Skips the slash; after the last component start passes the end of below and the loop
        // stops. "a//b" yields "a", an empty name that is passed over, and "b".
        start = end + 1;
        if (name.empty() || name == ".")
            continue;
        if (name == "..") {
            error = EINVAL;
            break;
        }
        // A directory that is already there is accepted and keeps its owner and mode. A new one is
        // closed to others until its final mode is set below.
        bool made = ::mkdirat(dir, name.c_str(), 0700) == 0;
        if (!made && errno != EEXIST) {
            error = errno;
            break;
        }
        // O_NOFOLLOW refuses a symbolic link in any component below base; base itself may be one.
        int next = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            error = errno == ELOOP ? ENOTDIR : errno;
            break;
        }
        // The mode is set after the owner, since a change of owner can clear set-id bits, and by
        // fchmod, which the umask does not cut down.
        if (made) {
            // The owner is only given where it can be; the mode decides.
            if (same_owner && ::geteuid() == 0 && ::fchown(next, owner.st_uid, owner.st_gid) != 0) {
            }
            ::fchmod(next, static_cast<mode_t>(mode));
        }
        ::close(dir);
        dir = next;
    }
    ::close(dir);
    return error;
}

// The entries come in the system's order, unsorted, with "." and ".." among them.
std::optional<std::vector<directory_entry>> read_directory(const std::string &path)
{
    DIR *dir = ::opendir(path.c_str());
    if (!dir)
        return std::nullopt;
    std::vector<directory_entry> entries;
    errno = 0;
    while (const dirent *entry = ::readdir(dir))
        entries.push_back({entry->d_name, static_cast<std::uint64_t>(entry->d_ino)});
    ::closedir(dir);
    return entries;
}

// Lists the names whose first byte is first, or every name for any_first_byte. The byte is
// compared unsigned, so a name beginning with 0xC3 matches 195 even where char is signed.
std::optional<directory_listing> read_directory_listing(const std::string &path, int first)
{
    DIR *dir = ::opendir(path.c_str());
    if (!dir)
        return std::nullopt;
    directory_listing listing;
    // The directory's own size is a fair guess at the length of all its names.
    struct stat st;
    if (first == any_first_byte && ::fstat(::dirfd(dir), &st) == 0 && st.st_size > 0)
        listing.reserve(static_cast<std::size_t>(st.st_size));
    errno = 0;
    // Adding a name can run out of memory, and the directory stream has no owner that would close
    // it on the way out.
    try {
        while (const dirent *entry = ::readdir(dir))
            if (first == any_first_byte || static_cast<unsigned char>(entry->d_name[0]) == first)
                listing.add(entry->d_name, static_cast<std::uint64_t>(entry->d_ino));
    } catch (...) {
        ::closedir(dir);
        throw;
    }
    ::closedir(dir);
    return listing;
}

file_ptr open_for_reading(const std::string &path)
{
    // Opened without waiting: a FIFO would otherwise wait in the opening
    // until something writes to it.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat st;
    // The kind is checked on the open descriptor, so it holds for the very file that will be read,
    // even if the path is replaced meanwhile.
    int error = ::fstat(fd, &st) != 0 ? errno : kind_error(st.st_mode);
    if (error == 0) {
        // Once the file is known to be regular, reads go back to the ordinary waiting mode.
        int flags = ::fcntl(fd, F_GETFL);
        if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
            error = errno;
    }
    std::FILE *stream = error == 0 ? ::fdopen(fd, "r") : nullptr;
    // Until fdopen succeeds the descriptor belongs to this function. The error is kept aside
    // because close may overwrite errno, which the caller reads.
    if (!stream) {
        if (error == 0)
            error = errno;
        ::close(fd);
        errno = error;
        return nullptr;
    }
    return file_ptr(stream);
}

// Takes FIFOs and devices too, unlike open_for_reading, and so may wait in the opening. A
// directory can be opened for reading and would fail at the first read, so it is turned away here.
file_ptr open_stream_for_reading(const std::string &path)
{
    file_ptr file(std::fopen(path.c_str(), "r"));
    if (!file)
        return nullptr;
    struct stat st;
    if (::fstat(::fileno(file.get()), &st) == 0 && S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return nullptr;
    }
    return file;
}

int remove_file(const std::string &path)
{
    return ::unlink(path.c_str()) == 0 ? 0 : errno;
}

namespace {

// The file that the ending signals remove: its path, copied before the
// signals are let in, so that the handler needs nothing but unlink.
constexpr int ending_signals[] = {SIGHUP, SIGTERM, SIGQUIT};
constexpr std::size_t armed_path_size = 4096;
char armed_path[armed_path_size];
// Read inside the handler, hence the type that a signal cannot catch half written.
volatile std::sig_atomic_t armed = 0;
struct sigaction ending_before[std::size(ending_signals)];

// The signal is blocked while its handler runs, so the raised one is delivered on return, now with
// the default action. The parent thus sees a process ended by that signal, not an ordinary exit.
extern "C" void remove_and_end(int signal_number)
{
    if (armed)
        ::unlink(armed_path);
    ::signal(signal_number, SIG_DFL);
    ::raise(signal_number);
}

sigset_t ending_set()
{
    sigset_t set;
    sigemptyset(&set);
    for (int signal_number : ending_signals)
        sigaddset(&set, signal_number);
    return set;
}

// The ending signals held back while the armed path changes, so that the
// handler never sees it half copied nor acts on a file after it changed
// hands.
class ending_signals_held {
public:
    ending_signals_held()
    {
        sigset_t set = ending_set();
        ::sigprocmask(SIG_BLOCK, &set, &before_);
    }
    ~ending_signals_held() { ::sigprocmask(SIG_SETMASK, &before_, nullptr); }
    ending_signals_held(const ending_signals_held &) = delete;
    ending_signals_held &operator=(const ending_signals_held &) = delete;

private:
    sigset_t before_;
};

// Called with the ending signals held. A signal that the process ignores
// (a run under nohup) stays ignored.
void arm_removal(const std::string &path)
{
    // A path that does not fit with its closing null is left unarmed; the destructor of
    // replacement_file still removes that file.
    if (path.size() >= armed_path_size)
        return;
    std::memcpy(armed_path, path.c_str(), path.size() + 1);
    armed = 1;
    for (std::size_t i = 0; i < std::size(ending_signals); ++i) {
        ::sigaction(ending_signals[i], nullptr, &ending_before[i]);
        if (ending_before[i].sa_handler == SIG_IGN)
            continue;
        struct sigaction action {};
        action.sa_handler = remove_and_end;
        sigemptyset(&action.sa_mask);
        ::sigaction(ending_signals[i], &action, nullptr);
    }
}

void disarm_removal()
{
    // Without an earlier arming, ending_before holds no saved actions, and restoring them would
    // overwrite the real ones.
    if (!armed)
        return;
    armed = 0;
    for (std::size_t i = 0; i < std::size(ending_signals); ++i)
        if (ending_before[i].sa_handler != SIG_IGN)
            ::sigaction(ending_signals[i], &ending_before[i], nullptr);
}

// A name that begins with a dot, so that no lookup of a page takes it for
// one, followed by letters and digits drawn at random.
std::string fresh_name_beside(const std::string &target)
{
    // The directory part is kept so that the later rename stays within one directory: "cat1/ls.1"
    // gives "cat1/.tovik-" and twelve characters. Without a slash the name lies in the current
    // directory.
    std::size_t slash = target.rfind('/');
    std::string name = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    return name + ".tovik-" + random_letters(12);
}

} // namespace

// A file neither renamed, removed nor released by now is unfinished and is deleted.
replacement_file::~replacement_file()
{
    if (!path_.empty())
        remove();
    if (fd_ >= 0)
        ::close(fd_);
}

int replacement_file::create_beside(const std::string &target)
{
    // Held from before the creation until the path is armed, so that no ending signal can leave a
    // file behind that nobody removes.
    ending_signals_held held;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = fresh_name_beside(target);
        // O_EXCL makes the creation fail if the name exists, link or file; another name is then
        // drawn, up to 100 times.
        int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return errno;
        }
        if (::fchmod(fd, static_cast<mode_t>(replacement_mode)) != 0) {
            int error = errno;
            ::close(fd);
            ::unlink(name.c_str());
            return error;
        }
        fd_ = fd;
        path_ = name;
        arm_removal(path_);
        return 0;
    }
    return EEXIST;
}

// Creates nothing: the name is reserved for a file made elsewhere and is armed before that file
// exists. A removal that finds no file does no harm.
void replacement_file::adopt_fresh_name_beside(const std::string &target)
{
    ending_signals_held held;
    path_ = fresh_name_beside(target);
    arm_removal(path_);
}

std::optional<file_status> replacement_file::status() const
{
    struct stat st;
    // An open descriptor goes first; it still describes the file after a rename has cleared path_.
    if (fd_ >= 0)
        return ::fstat(fd_, &st) == 0 ? std::optional<file_status>(status_from(st)) : std::nullopt;
    if (path_.empty())
        return std::nullopt;
    return link_status_of(path_);
}

int replacement_file::rename_over(const std::string &target)
{
    ending_signals_held held;
    // On failure the path stays set and armed, so the temporary file can still be removed later.
    if (::rename(path_.c_str(), target.c_str()) != 0)
        return errno;
    disarm_removal();
    path_.clear();
    return 0;
}

// The path is forgotten even when unlink fails, so the destructor does not try again; the error
// goes to the caller.
int replacement_file::remove()
{
    ending_signals_held held;
    int error = ::unlink(path_.c_str()) == 0 ? 0 : errno;
    disarm_removal();
    path_.clear();
    return error;
}

// Leaves the file where it is: from here on neither the destructor nor a signal removes it.
void replacement_file::release()
{
    ending_signals_held held;
    disarm_removal();
    path_.clear();
}

permissions user_and_group_ids()
{
    return {static_cast<long>(::getuid()), static_cast<long>(::geteuid()),
            static_cast<long>(::getgid()), static_cast<long>(::getegid())};
}

bool stdin_is_terminal()
{
    return ::isatty(0) != 0;
}

bool stdout_is_terminal()
{
    return ::isatty(1) != 0;
}

bool names_a_file(const std::string &name)
{
    return name.find('/') != std::string::npos;
}

std::optional<int> terminal_width()
{
    struct winsize size {};
    // Some terminals report zero columns when their size is not known; that counts as no answer.
    if (::ioctl(1, TIOCGWINSZ, &size) != 0 || size.ws_col == 0)
        return std::nullopt;
    return static_cast<int>(size.ws_col);
}

std::string default_configuration_file()
{
    return "/etc/tovik/man.conf";
}

std::string system_manual_path()
{
    return "/usr/local/share/man;/usr/share/man";
}

// A name with a slash is tested as it stands; others are looked for along PATH. The test for a
// regular file matters because directories commonly have execute permission too.
bool program_is_available(const std::string &name)
{
    auto runnable = [](const std::string &path) {
        struct stat st;
        return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
    };
    if (name.empty())
        return false;
    if (name.find('/') != std::string::npos)
        return runnable(name);
    const char *path = std::getenv("PATH");
    std::string_view dirs = path ? path : "/usr/bin:/bin";
    for (;;) {
        std::size_t colon = dirs.find(':');
        std::string dir(dirs.substr(0, colon));
        // An empty entry means the current directory: "/bin::/opt" tries "/bin/x", "./x" and
        // "/opt/x" for the program x.
        if (runnable((dir.empty() ? "." : dir) + "/" + name))
            return true;
        if (colon == std::string_view::npos)
            return false;
        dirs.remove_prefix(colon + 1);
    }
}

namespace {

// The first of the variables that is set to something.
std::string locale_in_force(std::initializer_list<const char *> variables)
{
    for (const char *variable : variables) {
        const char *value = std::getenv(variable);
        // A variable set to the empty string counts as unset, so the next in order is asked.
        if (value && *value)
            return value;
    }
    return {};
}

// A locale name is language_territory.codeset@modifier; the codeset is
// compared without case, dashes and underscores.
character_set set_of_locale(std::string_view name)
{
    std::size_t dot = name.find('.');
    if (dot == std::string_view::npos)
        return character_set::other;
    // "de_DE.ISO-8859-1@euro" is cut to "ISO-8859-1" and becomes "iso88591", hence latin1. "C",
    // having no dot, is other, and so is "iso885915".
    std::string_view codeset = name.substr(dot + 1);
    codeset = codeset.substr(0, codeset.find('@'));
    std::string plain;
    for (char c : codeset)
        if (c != '-' && c != '_')
            plain += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (plain == "utf8")
        return character_set::utf8;
    if (plain == "iso88591" || plain == "latin1")
        return character_set::latin1;
    return character_set::other;
}

} // namespace

std::string message_locale()
{
    return locale_in_force({"LC_ALL", "LC_MESSAGES", "LANG"});
}

character_set message_character_set()
{
    return set_of_locale(message_locale());
}

// Can differ from the set of the messages: LC_CTYPE is asked here and LC_MESSAGES there, unless
// LC_ALL overrides both.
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
