#include "keyword_search.h"

#include "commands.h"
#include "config.h"
#include "display.h"
#include "glob.h"
#include "gripes.h"
#include "manpath.h"
#include "options.h"
#include "platform.h"

#include <cstdio>
#include <string_view>

namespace tovik {

namespace {

constexpr std::string_view show_letters = "YyJj";
constexpr std::string_view quit_letters = "QqXx";

void run_search_program(std::string_view key, const std::string &name)
{
    do_system_command(getval(key) + " " + quote_word(name), 0);
}

// The command that exits with 0 when file holds the word: grep in quiet
// mode on the page's source, decompressed when it has a decompressor.
std::string search_command(const std::string &file, const std::string &word)
{
    const std::string pattern = "'" + quote_inside_quotes(word) + "'";
    std::optional<std::string> expander = get_expander(file);
    if (expander && !expander->empty())
        return *expander + " " + quote_file_name(file) + " | grep -q " + pattern;
    return "grep -q " + pattern + " " + quote_file_name(file);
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

void search_directory(const std::string &dir, const std::string &name, const std::optional<std::string> &section)
{
    if (opt.debug)
        gripe(46, dir);
    glob_result files = glob_filename(dir + "/man" + section.value_or("*") + "/*");
    if (!files.has_paths())
        return;
    // A file that is not a regular one cannot be searched (grep would wait
    // for ever on a FIFO): it holds no match.
    for (const std::string &file : files.paths)
        if (platform::regular_file_error(file) == 0 && do_buffered_command(search_command(file, name), 1) == 0)
            offer_page(file);
}

} // namespace

void do_whatis(const std::string &name)
{
    run_search_program("WHATIS", name);
}

void do_apropos(const std::string &name)
{
    run_search_program("APROPOS", name);
}

void do_global_apropos(const std::string &name, const std::optional<std::string> &section)
{
    init_manpath();
    for (const std::string &dir : manpath.mandirlist)
        search_directory(dir, name, section);
}

} // namespace tovik
