// Command lines for cmd.exe (cmd.exe /c LINE).
#include "platform_commands.h"

#include <string_view>

namespace tovik::platform {

namespace {

// Bytes that cmd.exe or the programs' own reading of their command line
// (the C runtime's rules) would take for something else even inside double
// quotes: the quote itself, which no rule lets a quoted word hold for both;
// "%", which cmd.exe expands as a variable wherever it stands; and the line
// ends, which end the command. Such a word is refused, never run.
bool cannot_quote(std::string_view word)
{
    return word.find_first_of(std::string_view("\"%\r\n\0", 5)) != std::string_view::npos;
}

// Bytes that cmd.exe takes as they are outside quotes; every other byte
// (blanks, & | < > ^ ( ) = , ; and the rest) is quoted, and so is "/", which
// cmd.exe's own commands (type, del, move) take for the start of a switch
// unless it stands inside quotes.
bool is_plain_byte(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("_-.\\+:@").find(c) != std::string_view::npos;
}

// Inside double quotes cmd.exe passes & | < > ^ as they are; the C runtime
// takes a backslash literally except before a quote, so the backslashes
// just before the closing quote are doubled.
std::string double_quoted(std::string_view word)
{
    std::size_t trailing = 0;
    while (trailing < word.size() && word[word.size() - 1 - trailing] == '\\')
        ++trailing;
    return "\"" + std::string(word) + std::string(trailing, '\\') + "\"";
}

} // namespace

bool holds_unquotable(std::string_view command)
{
    return command.find(unquotable_mark) != std::string_view::npos;
}

std::string quote_word(std::string_view word)
{
    if (cannot_quote(word))
        return std::string(1, unquotable_mark);
    bool plain = !word.empty();
    for (char c : word)
        plain = plain && is_plain_byte(c);
    return plain ? std::string(word) : double_quoted(word);
}

// A name that begins with "-" is led by "./", as a switch begins with "/"
// and a program may take "-" for one too.
std::string quote_file_name(std::string_view name)
{
    if (!name.empty() && name.front() == '-')
        return quote_word("./" + std::string(name));
    return quote_word(name);
}

// The search word stands between double quotes.
std::string quote_inside_quotes(std::string_view word)
{
    if (cannot_quote(word))
        return std::string(1, unquotable_mark);
    std::string inside = !word.empty() && word.front() == '-' ? "[-]" + std::string(word.substr(1)) : std::string(word);
    std::size_t trailing = 0;
    while (trailing < inside.size() && inside[inside.size() - 1 - trailing] == '\\')
        ++trailing;
    return inside + std::string(trailing, '\\');
}

// cmd.exe's own command for showing a file.
std::string page_copy_program()
{
    return "type";
}

// cmd.exe lets a redirection stand before the arguments: fc compares in
// binary, and its report goes to the null device.
std::string file_comparison_command()
{
    return "fc /b >nul 2>nul";
}

// Creates an empty file, failing when the name is taken ("if exist" runs
// "exit 1" then); error output goes to the null device.
std::string create_file_command(const std::string &name)
{
    const std::string quoted = quote_file_name(name);
    return "if exist " + quoted + " (exit 1) else (type nul > " + quoted + ") 2>nul";
}

std::string remove_file_command(const std::string &name)
{
    return "del /f /q " + quote_file_name(name) + " 2>nul";
}

std::string rename_file_command(const std::string &from, const std::string &to)
{
    return "move /y " + quote_file_name(from) + " " + quote_file_name(to) + " >nul";
}

} // namespace tovik::platform
