#include "keyword_search.h"

#include "commands.h"
#include "config.h"
#include "display.h"
#include "glob.h"
#include "gripes.h"
#include "manpath.h"
#include "options.h"
#include "page_match.h"
#include "page_search.h"
#include "page_text.h"
#include "platform.h"

#include <algorithm>
#include <functional>
#include <cstdio>
#include <string_view>
#include <vector>

namespace tovik {

namespace {

constexpr std::string_view show_letters = "YyJj";
constexpr std::string_view quit_letters = "QqXx";

int run_search_program(std::string_view key, const std::string &name)
{
    int result = do_system_command(getval(key) + " " + quote_word(name), 1);
    return result == 0 ? 0 : exit_code_of(result);
}

// The first character of the answer line; the rest of the line is dropped.
int read_answer()
{
    int answer = std::getchar();
    if (answer != '\n' && answer != EOF) {
        int c;
        while ((c = std::getchar()) != '\n' && c != EOF) {
        }
    }
    return answer;
}

bool is_one_of(int c, std::string_view letters)
{
    return c != EOF && letters.find(static_cast<char>(c)) != std::string_view::npos;
}

// Offers one page that holds the word.
void offer_page(const std::string &file)
{
    if (opt.print_where) {
        const std::string line = file + "\n";
        std::fwrite(line.data(), 1, line.size(), stdout);
        return;
    }
    const std::string question = file + "? [ynq] ";
    std::fwrite(question.data(), 1, question.size(), stdout);
    std::fflush(stdout);
    int answer = read_answer();
    if (is_one_of(answer, quit_letters))
        exit_process(0);
    if (is_one_of(answer, show_letters))
        format_and_display(file);
}

// The page files of one section directory pattern that can be searched:
// a file that is not a regular one (grep would wait for ever on a FIFO)
// holds no match.
std::vector<std::string> searchable_files(const std::string &pattern)
{
    glob_result files = glob_filename(pattern);
    std::vector<std::string> regular;
    if (!files.has_paths())
        return regular;
    for (std::string &file : files.paths)
        if (platform::regular_file_error(file) == 0)
            regular.push_back(std::move(file));
    return regular;
}

// The sections whose directories are searched: the one given, else those
// of -S, else every one.
std::vector<std::string> sections_to_search(const std::optional<std::string> &section)
{
    if (section)
        return {*section};
    if (!opt.section_option)
        return {"*"};
    std::vector<std::string> sections;
    for (const std::string &each : opt.section_list)
        if (std::find(sections.begin(), sections.end(), each) == sections.end())
            sections.push_back(each);
    return sections;
}

// The pages that the browser reads itself: those read as stored and those
// whose decompression command is a built-in one.
bool read_in_process(const std::string &file)
{
    std::optional<std::string> expander = get_expander(file);
    return !expander || expander->empty() || built_in_compression(*expander);
}

// Whether the page's text holds the word. A page that cannot be read (or
// whose data is damaged) holds nothing.
bool page_holds(const std::string &file, const page_matcher &matcher, std::string &text)
{
    text.clear();
    bool read = read_page_text(file, [&text](std::string_view piece) {
        text.append(piece);
        return true;
    });
    return read && matcher.search(text);
}

// Tests the files in order, each page read by the browser itself where it
// can, the others through their decompression commands and grep; calls
// found for each that holds the word. The number found.
int search_files(const std::vector<std::string> &files, const std::string &name, const page_matcher &matcher,
                 const std::function<void(const std::string &)> &found)
{
    int count = 0;
    auto counted = [&](const std::string &file) {
        ++count;
        found(file);
    };
    std::vector<std::string> through_commands;
    auto run_commands = [&] {
        if (!through_commands.empty())
            for_each_page_holding(through_commands, name, !opt.match_case, counted);
        through_commands.clear();
    };
    std::string text;
    for (const std::string &file : files) {
        if (!read_in_process(file)) {
            through_commands.push_back(file);
            continue;
        }
        run_commands();
        if (page_holds(file, matcher, text))
            counted(file);
    }
    run_commands();
    return count;
}

// The number of pages of the directory that hold the word.
int search_directory(const std::string &dir, const std::string &name, const page_matcher &matcher,
                     const std::vector<std::string> &sections)
{
    if (opt.debug)
        gripe(46, dir);
    int found = 0;
    for (const std::string &section : sections)
        found += search_files(searchable_files(dir + "/man" + section + "/*"), name, matcher, offer_page);
    return found;
}

} // namespace

int do_whatis(const std::string &name)
{
    return run_search_program("WHATIS", name);
}

int do_apropos(const std::string &name)
{
    return run_search_program("APROPOS", name);
}

bool do_global_apropos(const std::string &name, const std::optional<std::string> &section)
{
    init_manpath();
    const std::vector<std::string> sections = sections_to_search(section);
    const page_matcher matcher(name, !opt.match_case);
    int found = 0;
    for (const std::string &dir : manpath.mandirlist)
        found += search_directory(dir, name, matcher, sections);
    return found > 0;
}

} // namespace tovik
