// The one module that knows the system the browser runs on: standard streams,
// the environment, file status, directory reading, access checks, the working
// directory, creating and removing files, option parsing, user and group ids,
// terminals and their size, the locale's character set, the system's own
// places (configuration file, manual directories) and programs, and process
// control (the command interpreter, waiting, the interrupt signal, pipes from
// a command). Everything else asks here.
#pragma once

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tovik::platform {

// Standard input and output switched to text mode: on a system whose text
// files end their lines otherwise, "\n" is read and written as that ending.
void set_text_mode();

// The value of an environment variable, or nothing when it is unset.
std::optional<std::string> getenv(const char *name);

// Sets an environment variable for this process and the commands it starts
// from now on, or, with nothing, unsets it.
void setenv(const char *name, const std::optional<std::string> &value);

// The current working directory with "/" separators (after its drive letter
// where the system has them), or nothing.
std::optional<std::string> current_directory();

struct file_status {
    bool is_directory = false;
    bool is_regular = false;
    std::uint64_t size = 0;
    std::uint64_t modified = 0; // seconds since the epoch
    unsigned mode = 0;          // the permission bits
};

// The status of a path (symbolic links followed), or nothing when it cannot
// be obtained; errno then tells why.
std::optional<file_status> status_of(const std::string &path);

// The status of a path itself: a symbolic link is not followed.
std::optional<file_status> link_status_of(const std::string &path);

// True when the path can be opened for reading by the real user.
bool can_read(const std::string &path);

// 0 when the path (links followed) is a regular file; otherwise the error
// number of why it is not read as a page: the system's when it cannot be
// examined, EISDIR for a directory, ENXIO for any other kind of file (a
// FIFO, a device, a socket).
int regular_file_error(const std::string &path);

// True when the path is a regular file that the real user can read. A
// command that reads a page by its name is run only on such a file: a FIFO
// would hold it (and the browser waiting for it) for ever.
bool can_read_regular(const std::string &path);

// True when the real user may create files in the directory.
bool can_write_directory(const std::string &path);

// The places where cat pages go when a manual tree keeps none of its own:
// the directory that the system's manual programs share for them (the FHS
// one, /var/cache/man), where the system has one; and the user's own cache
// directory for the browser, as the directory it lies in (which exists and
// is the user's) and the part below it to create, such as ".cache/tovik"
// below the home directory. Nothing where the system has none, or the
// environment does not tell.
std::optional<std::string> shared_cat_directory();
struct private_directory {
    std::string base;
    std::string below;
};
std::optional<private_directory> user_cache_directory();

// Creates the directories of the relative path below base (which exists),
// one component at a time, each new one with the mode given; none is made
// or entered through a symbolic link, and an existing component must be a
// directory. With same_owner, a new directory gets the owner and group of
// base where the process may give them. 0 on success, else the error
// number.
int make_directories_below(const std::string &base, const std::string &below, unsigned mode, bool same_owner);

struct directory_entry {
    std::string name;
    std::uint64_t inode = 0;
};

// The entries of a directory in the order the system delivers them, or
// nothing when it cannot be opened (errno tells why).
std::optional<std::vector<directory_entry>> read_directory(const std::string &path);

// The same entries kept in one block of names, for directories of thousands
// of pages that a lookup reads whole: no allocation per entry.
class directory_listing {
public:
    std::size_t size() const { return entries_.size(); }
    std::string_view name(std::size_t i) const
    {
        return std::string_view(names_).substr(entries_[i].offset, entries_[i].length);
    }
    std::uint64_t inode(std::size_t i) const { return entries_[i].inode; }
    void add(std::string_view name, std::uint64_t inode);
    void reserve(std::size_t name_bytes);

private:
    struct entry {
        std::size_t offset;
        std::size_t length;
        std::uint64_t inode;
    };
    std::string names_;
    std::vector<entry> entries_;
};

// The entries of path as a listing; given a byte, only the names that begin
// with it are kept.
inline constexpr int any_first_byte = -1;
std::optional<directory_listing> read_directory_listing(const std::string &path, int first = any_first_byte);

struct file_closer {
    void operator()(std::FILE *f) const { std::fclose(f); }
};
using file_ptr = std::unique_ptr<std::FILE, file_closer>;

// Opens a page file for reading. The opening never waits: only a regular
// file is opened; a directory counts as unreadable (EISDIR), and so does any
// other kind of file (ENXIO), which is met without waiting for a writer.
file_ptr open_for_reading(const std::string &path);

// Opens any file that reads as a stream, such as the configuration file,
// which may be the null device; a directory counts as unreadable (EISDIR).
file_ptr open_stream_for_reading(const std::string &path);

// Removes a file: 0 on success, else the error number.
int remove_file(const std::string &path);

// The mode of a file that replaces another (below).
inline constexpr unsigned replacement_mode = 0644;

// A new file written in place of another (a cat page) and renamed over it
// once complete, so that no reader sees it half written and a link planted
// at the final name is replaced instead of written through. It lies in the
// same directory under a fresh name that begins with a dot, is created
// exclusively and never through a link, and has the mode 0644 whatever the
// umask (where the system has modes). Until it is renamed or removed, the
// signals or events that end the process from outside (a hang-up,
// termination or quit; a closed console, a logoff or a shutdown) remove it
// first; when the object goes, the file goes too unless it was renamed.
class replacement_file {
public:
    replacement_file() = default;
    ~replacement_file();
    replacement_file(const replacement_file &) = delete;
    replacement_file &operator=(const replacement_file &) = delete;

    // Creates the file beside target: 0 on success, else the error number.
    int create_beside(const std::string &target);
    // Takes charge of a fresh name beside target that another process (the
    // command interpreter) is to create; it has no descriptor here.
    void adopt_fresh_name_beside(const std::string &target);
    // The open file (write only), or -1 for an adopted name.
    int descriptor() const { return fd_; }
    const std::string &path() const { return path_; }
    // The status of the file itself (a link is not followed), or nothing.
    std::optional<file_status> status() const;
    // Renames the file over target: 0 on success (the object then lets go
    // of it), else the error number (the file stays in the object's charge).
    int rename_over(const std::string &target);
    // Removes the file now: 0 on success, else the error number. Either way
    // the object lets go of it.
    int remove();
    // Lets go of the file without removing it.
    void release();

private:
    std::string path_;
    int fd_ = -1;
};

// The system's text for an error number.
std::string error_text(int error_number);

// Option parsing under POSIX rules: parsing stops at the first argument that
// is not an option. Beside the letters, long options ("--help") are read,
// each standing for a value of its own (beyond any letter); a unique
// beginning of one names it too. The parser keeps no state across runs.
struct long_option {
    const char *name;
    int value;
};

class option_reader {
public:
    option_reader(int argc, char **argv, const char *options, std::vector<long_option> long_options = {});
    // Given by next() for an option that is not known, or that lacks its
    // argument.
    static constexpr int bad_option = -2;
    // The next option letter (a "?" given as an option is the letter '?'),
    // the value of a long option, bad_option, or -1 after the last option.
    int next();
    // The argument of the option just read (null for options without one).
    const char *argument() const { return argument_; }
    // The index of the first argument after the options.
    int first_operand() const;

private:
    int argc_;
    char **argv_;
    std::string options_;
    std::vector<long_option> long_options_;
    const char *argument_ = nullptr;
};

struct permissions {
    long ruid, euid, rgid, egid;
};
permissions user_and_group_ids();

bool stdin_is_terminal();
bool stdout_is_terminal();

// True when a name given on the command line names a page file by its path
// rather than a page by its name.
bool names_a_file(const std::string &name);

// The width in columns of the terminal that standard output is, or nothing
// when it is no terminal or does not tell.
std::optional<int> terminal_width();

// The system's own places and programs.

// The configuration file read when neither -C nor MAN_CONF names one.
std::string default_configuration_file();

// The manual directories of the system, separated by ";", in search order;
// those that do not exist are dropped by whoever builds the manual path.
std::string system_manual_path();

// True when a program of that name can be started along the executable
// search path.
bool program_is_available(const std::string &name);

// The character sets that the locale can name, as far as the browser cares.
enum class character_set { utf8, latin1, shift_jis, other };

// The name of the locale in force for messages: LC_ALL, else LC_MESSAGES,
// else LANG (an empty value counts as unset); when none is set, on a system
// that keeps the user's language elsewhere, a name for that language; else
// empty.
std::string message_locale();

// The character set of the locale in force for messages.
character_set message_character_set();

// The character set of the locale in force for characters (what the
// terminal shows): LC_ALL, else LC_CTYPE, else LANG.
character_set terminal_character_set();

// The formatter's name for a terminal device that shows a character set.
std::string terminal_device(character_set set);

// A pattern of grep's basic regular expressions, compiled by the system's
// own matcher, for searching the text of pages: a text holds the pattern
// when one of its lines (the text between newlines, which may hold any byte)
// matches it somewhere. A pattern that does not compile is invalid and
// matches nothing.
class basic_pattern {
public:
    basic_pattern(const std::string &pattern, bool ignore_case);
    ~basic_pattern();
    basic_pattern(const basic_pattern &) = delete;
    basic_pattern &operator=(const basic_pattern &) = delete;
    bool valid() const { return compiled_ != nullptr; }
    bool search(std::string_view text) const;

private:
    struct compiled;
    std::unique_ptr<compiled> compiled_;
};

// Letters and digits drawn at random, count of them: for texts that nothing
// read from outside can be expected to hold.
std::string random_letters(std::size_t count);

// Process control. Every command line goes to the system's command
// interpreter, which inherits the environment and the standard streams.

using process_id = long;

// The stages of a pipeline that the browser runs itself, each stage through
// the command interpreter and each watched: each stage's standard output
// goes into the next one's standard input, and the last one's to the output
// given to run_command (or its reader). The first quiet_stages stages have
// their standard error collected instead of shown (command_run::errors).
// With require_text, the last stage's text must not be empty; with a
// compressor, the text passes through the compressor, which is started only
// when there is some; with output_name, it is added to the end of the file
// of that name, which the command interpreter opens. The run fails with the
// status of the first stage (in order) that failed (a stage before the last
// that ended because a later one stopped reading did not fail), else with
// the compressor's, else with a failure when the text that was required is
// empty or could not be written.
struct watched_pipeline {
    std::vector<std::string> stages;
    std::size_t quiet_stages = 0;
    bool require_text = false;
    std::optional<std::string> compressor;
    std::optional<std::string> output_name;
};

// A command: the line for the command interpreter, which is what is run,
// shown and reported; or, with a pipeline, what is shown and reported (the
// pipeline as a user would type it), while the pipeline is what is run.
struct command_line {
    command_line(std::string line) : text(std::move(line)) {}
    command_line(const char *line) : text(line) {}
    std::string text;
    std::optional<watched_pipeline> pipeline;
};

// How the wait for a command came back: the process collected (-1 when the
// wait failed, errno then in error; EINTR when it was given up because of an
// interrupt) and, for a collected child, its status: the signal that ended it
// in bits 0 to 6, its exit code in bits 8 to 15.
struct child_wait {
    process_id pid = -1;
    int status = 0;
    int error = 0;
};

struct command_run {
    process_id pid = -1; // -1 when the command interpreter could not be started
    child_wait wait;
    std::string errors; // what the quiet stages of a pipeline wrote to standard error
};

// What a command writes to its standard output, handed over piece by piece
// as it comes (through a pipe).
using output_reader = std::function<void(std::string_view)>;

// Starts the command interpreter on a command line and waits for it. The
// wait is given up, with the child still running, as soon as *stop is
// nonzero, which the interrupt handler sets; an interrupt that comes at any
// moment after the start, even before the wait begins, is seen.
// With output other than inherit_output, that descriptor is the command's
// standard output; with a reader, its standard output goes to the reader
// instead, while the command runs.
inline constexpr int inherit_output = -1;
command_run run_command(const command_line &command, const volatile std::sig_atomic_t *stop,
                        int output = inherit_output, const output_reader *reader = nullptr);

// Sends the interrupt signal to a child.
void interrupt_child(process_id pid);

// While an object lives, the interrupt signal calls handler, and a wait that
// it cuts short returns instead of going on; the disposition in force before
// comes back when the object goes.
class interrupt_scope {
public:
    explicit interrupt_scope(void (*handler)(int));
    ~interrupt_scope();
    interrupt_scope(const interrupt_scope &) = delete;
    interrupt_scope &operator=(const interrupt_scope &) = delete;

private:
    struct saved;
    std::unique_ptr<saved> previous_;
};

// The interrupt signal ignored, or back to its default action.
void ignore_interrupts();
void default_interrupts();

// The standard output of a command, read through a pipe. Closing it (or its
// end of life) closes the pipe, stops the command with the interrupt signal
// if it still runs (it cannot write anything more in any case) and collects
// it.
class command_pipe {
public:
    command_pipe() = default;
    command_pipe(std::FILE *stream, process_id pid) : stream_(stream), pid_(pid) {}
    command_pipe(command_pipe &&other) noexcept;
    command_pipe &operator=(command_pipe &&other) noexcept;
    ~command_pipe();
    explicit operator bool() const { return stream_ != nullptr; }
    std::FILE *stream() const { return stream_; }
    void close();

private:
    std::FILE *stream_ = nullptr;
    process_id pid_ = -1;
};

// Starts a command whose standard output comes back through a pipe; an empty
// pipe object when the pipe or the process cannot be made (errno tells why).
command_pipe open_command_pipe(const std::string &command);

} // namespace tovik::platform
