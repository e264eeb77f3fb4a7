#include "roff_command.h"

#include "commands.h"
#include "config.h"
#include "first_line.h"
#include "gripes.h"
#include "line_length.h"
#include "options.h"
#include "platform.h"

#include <array>

namespace tovik {

namespace {

struct directive_letter {
    char letter;
    std::string_view key;
    int message;
};

// Every directive letter; e names EQN instead under troff.
constexpr std::array<directive_letter, 6> directive_letters{{
    {'e', "NEQN", 30},
    {'g', "GRAP", 31},
    {'p', "PIC", 32},
    {'t', "TBL", 33},
    {'v', "VGRIND", 34},
    {'r', "REFER", 35},
}};

const directive_letter *find_letter(char c)
{
    for (const directive_letter &each : directive_letters)
        if (each.letter == c)
            return &each;
    return nullptr;
}

bool ends_letters(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\0';
}

// The first line of a page carries directive letters after a comment that
// begins with these four characters.
constexpr std::string_view directive_mark = "'\\\" ";

} // namespace

void add_directive(std::string_view key, const std::string &file, std::string &command)
{
    std::string value = getval(key);
    if (value.empty())
        return;
    if (command.empty())
        command = value + " " + quote_file_name(file);
    else
        command += " | " + value;
}

int parse_roff_directive(std::string_view letters, const std::string &file, std::string &command)
{
    int tables = 0;
    for (char c : letters) {
        if (ends_letters(c))
            break;
        const directive_letter *letter = find_letter(c);
        if (!letter)
            return directive_error;
        if (opt.debug)
            gripe(letter->message);
        if (c == 't')
            ++tables;
        add_directive(c == 'e' && opt.do_troff ? "EQN" : letter->key, file, command);
    }
    if (command.empty())
        return directive_empty;
    command += " | " + getval(opt.do_troff ? "TROFF" : "NROFF");
    if (!opt.do_troff && tables > 0) {
        std::string col = getval("COL");
        if (!col.empty())
            command += " | " + col;
    }
    return directive_complete;
}

namespace {

// The stage that reads the page before any preprocessor: its decompressor,
// or cat under nroff; under troff a plain page goes to the first program.
std::string first_stage(const std::string &file)
{
    int ll = setll();
    std::optional<std::string> pl = setpl();
    std::optional<std::string> expander = get_expander(file);
    if (expander && !expander->empty())
        return *expander + " " + quote_file_name(file);
    if (ll != 0 || pl)
        return "cat " + quote_file_name(file);
    return {};
}

// One source of directive letters, tried on a copy of the first stage; the
// command is taken only when the letters made a complete one.
bool try_directive(std::string_view letters, const std::string &file, const std::string &start,
                   std::string &command, int error_message, const std::string *error_value)
{
    std::string attempt = start;
    int result = parse_roff_directive(letters, file, attempt);
    if (result == directive_complete) {
        command = attempt;
        return true;
    }
    if (result == directive_error) {
        if (error_value)
            gripe(error_message, *error_value);
        else
            gripe(error_message);
    }
    return false;
}

// The letters from the page's own first line, if it carries a directive.
std::optional<std::string> page_directive(const page_line &line)
{
    if (!line.text.starts_with(directive_mark))
        return std::nullopt;
    return line.text.substr(directive_mark.size());
}

std::optional<std::string> complete_command(std::string command)
{
    if (!fits_command_buffer(command)) {
        refuse(long_command, static_cast<int>(command_buffer - 1), command);
        return std::nullopt;
    }
    return command;
}

} // namespace

std::optional<std::string> make_roff_command(const std::string &file)
{
    const std::string start = first_stage(file);
    std::string command;

    if (opt.roff_directive) {
        if (opt.debug)
            gripe(36);
        if (try_directive(*opt.roff_directive, file, start, command, 17, nullptr))
            return complete_command(command);
    }

    std::optional<page_line> line = read_first_line(file);
    if (!line)
        return std::nullopt;
    if (std::optional<std::string> letters = page_directive(*line)) {
        if (opt.debug)
            gripe(37, file);
        if (try_directive(*letters, file, start, command, 15, &file))
            return complete_command(command);
    }

    if (std::optional<std::string> sequence = platform::getenv("MANROFFSEQ")) {
        if (opt.debug)
            gripe(38);
        if (try_directive(*sequence, file, start, command, 16, nullptr))
            return complete_command(command);
    }

    if (opt.debug)
        gripe(39);
    command = start;
    parse_roff_directive("t", file, command);
    return complete_command(command);
}

} // namespace tovik
