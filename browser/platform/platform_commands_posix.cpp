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
