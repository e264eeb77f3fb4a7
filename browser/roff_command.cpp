#include "roff_command.h"

#include "commands.h"
#include "config.h"
#include "first_line.h"
#include "gripes.h"
#include "line_length.h"
#include "options.h"
#include "pipelines.h"
#include "platform.h"
#include "platform_commands.h"
#include "recode.h"

#include <array>
#include <vector>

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

// The pipeline kept as its stages, so that a caller can watch each one.
using stage_list = std::vector<std::string>;

std::string joined(const stage_list &stages)
{
    return join_stages(stages);
}

// A command built so far counts as one stage.
stage_list as_stages(const std::string &command)
{
    if (command.empty())
        return {};
    return {command};
}

void add_stage(std::string_view key, const std::string &file, stage_list &stages)
{
    std::string value = getval(key);
    if (value.empty())
        return;
    if (stages.empty())
        stages.push_back(value + " " + quote_file_name(file));
    else
        stages.push_back(value);
}

int parse_stages(std::string_view letters, const std::string &file, stage_list &stages)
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
        add_stage(c == 'e' && opt.do_troff ? "EQN" : letter->key, file, stages);
    }
    if (stages.empty())
        return directive_empty;
    if (opt.do_troff) {
        stages.push_back(getval("TROFF"));
    } else {
        // The formatter is told a line length other than the standard one.
        std::string nroff = getval("NROFF");
        if (!nroff.empty())
            nroff += line_length_options();
        stages.push_back(nroff);
    }
    if (!opt.do_troff && tables > 0) {
        std::string col = getval("COL");
        if (!col.empty())
            stages.push_back(col);
    }
    return directive_complete;
}

} // namespace

void add_directive(std::string_view key, const std::string &file, std::string &command)
{
    stage_list stages = as_stages(command);
    add_stage(key, file, stages);
    command = joined(stages);
}

int parse_roff_directive(std::string_view letters, const std::string &file, std::string &command)
{
    stage_list stages = as_stages(command);
    int result = parse_stages(letters, file, stages);
    command = joined(stages);
    return result;
}

namespace {

// The stage that reads the page before any preprocessor: its decompressor,
// or the system's program that copies a file (cat) under nroff; under troff
// a plain page goes to the first program.
std::string first_stage(const std::string &file)
{
    int ll = setll();
    std::optional<std::string> pl = setpl();
    std::optional<std::string> expander = get_expander(file);
    if (expander && !expander->empty())
        return *expander + " " + quote_file_name(file);
    if (ll != 0 || pl)
        return platform::page_copy_program() + " " + quote_file_name(file);
    return {};
}

// One source of directive letters, tried on a copy of the first stage; the
// stages are taken only when the letters made a complete pipeline.
bool try_directive(std::string_view letters, const std::string &file, const stage_list &start,
                   stage_list &stages, int error_message, const std::string *error_value)
{
    stage_list attempt = start;
    int result = parse_stages(letters, file, attempt);
    if (result == directive_complete) {
        stages = attempt;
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

// The recoding stage goes right after the stage that reads the page; when
// the first preprocessor (or the formatter) reads the page itself, the
// recoding reads it instead and that program becomes a filter.
void add_recoding(stage_list &stages, const std::string &file, bool first_stage_reads_page)
{
    if (stages.empty())
        return;
    std::optional<std::string> recoding = recoding_stage(file);
    if (!recoding)
        return;
    if (first_stage_reads_page) {
        stages.insert(stages.begin() + 1, *recoding);
        return;
    }
    const std::string reading = " " + quote_file_name(file);
    if (!stages.front().ends_with(reading))
        return;
    stages.front().erase(stages.front().size() - reading.size());
    stages.insert(stages.begin(), *recoding + reading);
}

std::optional<stage_list> complete_stages(stage_list stages, const std::string &file, const stage_list &start)
{
    add_recoding(stages, file, !start.empty());
    const std::string command = joined(stages);
    if (!fits_command_buffer(command)) {
        refuse(long_command, static_cast<int>(command_buffer - 1), command);
        return std::nullopt;
    }
    return stages;
}

} // namespace

std::optional<std::vector<std::string>> make_roff_stages(const std::string &file)
{
    const stage_list start = as_stages(first_stage(file));
    stage_list stages;

    if (opt.roff_directive) {
        if (opt.debug)
            gripe(36);
        if (try_directive(*opt.roff_directive, file, start, stages, 17, nullptr))
            return complete_stages(stages, file, start);
    }

    std::optional<page_line> line = read_first_line(file);
    if (!line)
        return std::nullopt;
    if (std::optional<std::string> letters = page_directive(*line)) {
        if (opt.debug)
            gripe(37, file);
        if (try_directive(*letters, file, start, stages, 15, &file))
            return complete_stages(stages, file, start);
    }

    if (std::optional<std::string> sequence = platform::getenv("MANROFFSEQ")) {
        if (opt.debug)
            gripe(38);
        if (try_directive(*sequence, file, start, stages, 16, nullptr))
            return complete_stages(stages, file, start);
    }

    if (opt.debug)
        gripe(39);
    stages = start;
    parse_stages("t", file, stages);
    return complete_stages(stages, file, start);
}

std::optional<std::string> make_roff_command(const std::string &file)
{
    std::optional<std::vector<std::string>> stages = make_roff_stages(file);
    if (!stages)
        return std::nullopt;
    return joined(*stages);
}

} // namespace tovik
