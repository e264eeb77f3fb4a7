#include "keyword_search.h"

#include "commands.h"
#include "config.h"
#include "display.h"
#include "glob.h"
#include "gripes.h"
#include "manpath.h"
#include "options.h"
#include "page_search.h"
#include "platform.h"

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <vector>

namespace tovik {

namespace {

constexpr std::string_view show_letters = "YyJj";
constexpr std::string_view quit_letters = "QqXx";

int run_search_program(std::string_view key, const std::string &name)
{
    int result = do_system_command(getval(key) + " " + quote_word(name), 0);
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

void search_directory(const std::string &dir, const std::string &name, const std::vector<std::string> &sections)
{
    if (opt.debug)
        gripe(46, dir);
    for (const std::string &section : sections)
        for_each_page_holding(searchable_files(dir + "/man" + section + "/*"), name, offer_page);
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

void do_global_apropos(const std::string &name, const std::optional<std::string> &section)
{
    init_manpath();
    const std::vector<std::string> sections = sections_to_search(section);
    for (const std::string &dir : manpath.mandirlist)
        search_directory(dir, name, sections);
}

} // namespace tovik
