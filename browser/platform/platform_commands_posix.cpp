// Command lines for the POSIX shell (/bin/sh -c LINE).
#include "platform_commands.h"

namespace tovik::platform {

namespace {

bool is_plain_byte(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("_-./+,:=@%").find(c) != std::string_view::npos;
}

// Inside single quotes every byte is literal but the quote itself, which
// closes the quoting, is escaped and opens it again.
std::string escape_quotes(std::string_view word)
{
    std::string escaped;
    for (char c : word) {
        if (c == '\'')
            escaped += "'\\''";
        else
            escaped += c;
    }
    return escaped;
}

} // namespace

bool holds_unquotable(std::string_view command)
{
    return command.find(unquotable_mark) != std::string_view::npos;
}

// Quoted when the word holds anything but letters, digits and
// "_-./+,:=@%"; the shell takes every byte of a single-quoted word as it is,
// so no word is refused.
std::string quote_word(std::string_view word)
{
    bool plain = !word.empty();
    for (char c : word)
        plain = plain && is_plain_byte(c);
    if (plain)
        return std::string(word);
    return "'" + escape_quotes(word) + "'";
}

// A name that begins with "-" is led by "./".
std::string quote_file_name(std::string_view name)
{
    if (!name.empty() && name.front() == '-')
        return quote_word("./" + std::string(name));
    return quote_word(name);
}

std::string quote_inside_quotes(std::string_view word)
{
    if (!word.empty() && word.front() == '-')
        return "[-]" + escape_quotes(word.substr(1));
    return escape_quotes(word);
}

std::string page_copy_program()
{
    return "cat";
}

std::string file_comparison_command()
{
    return "cmp -s";
}

namespace {

// The shell has no way of its own to tell that one stage of a pipeline
// failed when a later one succeeded. Each stage therefore writes a mark to
// descriptor 5 when it fails; the marks are gathered by a command
// substitution, and the command fails when there are any.
std::string watched(const std::string &stage)
{
    // An empty program setting leaves an empty stage, which passes nothing on.
    bool blank = stage.find_first_not_of(" \t") == std::string::npos;
    return "{ " + (blank ? std::string(":") : stage) + " || echo x >&5; }";
}

// Passes the formatted text on and fails when there is none: dd copies the
// first byte and reports on standard error whether there was one ("1+0
// records out" in the POSIX locale), then cat copies the rest untouched.
constexpr std::string_view text_not_empty =
    "{ case $(LC_ALL=C dd bs=1 count=1 2>&1 >&7) in (*'1+0 records out'*) cat;; (*) false;; esac || echo x >&5; } "
    "7>&1";

// The formatting writes into the new cat page: handed to the command as its
// standard output when the browser opened it, else (made through the
// command interpreter) named, which the interpreter opens with the real
// user's rights only. The result goes to the shell's descriptor 6.
std::string output_redirection(const replacement_file &page)
{
    if (page.descriptor() >= 0)
        return "6>&1";
    return "6>>" + quote_file_name(page.path());
}

} // namespace

command_line cat_page_command(const std::vector<std::string> &stages, const std::optional<std::string> &compressor,
                              const replacement_file &page, const std::string &)
{
    std::string pipeline;
    for (const std::string &stage : stages)
        pipeline += watched(stage) + " | ";
    pipeline += text_not_empty;
    if (compressor)
        pipeline += " | " + watched(*compressor);
    return command_line("{ test -z \"$({ " + pipeline + "; } 5>&1 >&6)\"; } " + output_redirection(page));
}

// The interpreter gives up the browser's rights, so the real user's rights
// decide; under set -C it creates the name exclusively, never through a link
// nor over a file that is there, and under umask 022 with the mode 0644.
std::string create_file_command(const std::string &name)
{
    return "umask 022; set -C; : 2>/dev/null >" + quote_file_name(name);
}

std::string remove_file_command(const std::string &name)
{
    return "rm -f " + quote_file_name(name);
}

std::string rename_file_command(const std::string &from, const std::string &to)
{
    return "mv -f " + quote_file_name(from) + " " + quote_file_name(to);
}

} // namespace tovik::platform
