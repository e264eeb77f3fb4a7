// The search commands for cmd.exe: one page to a grep run, as cmd.exe has
// no loop that keeps each page's text apart in one run's output; grep's
// quiet mode answers by its status alone.
#include "platform_search.h"

#include "platform_commands.h"

namespace tovik::platform {

bool search_runs_take_several_pages()
{
    return false;
}

// "grep -q "word" page", or "decompressor page | grep -q "word"" (with -i
// when the case does not count).
std::string search_command(const search_run &run, const std::string &word, bool ignore_case)
{
    const std::string pattern = std::string(ignore_case ? "-i " : "") + "\"" + quote_inside_quotes(word) + "\"";
    const std::string file = run.files.empty() ? std::string() : quote_file_name(run.files.front());
    if (run.expander.empty())
        return "grep -q " + pattern + " " + file;
    return run.expander + " " + file + " | grep -q " + pattern;
}

std::vector<bool> pages_holding(const search_run &run, std::string_view, bool succeeded)
{
    return std::vector<bool>(run.files.size(), succeeded);
}

std::optional<std::string> group_test_head(const search_run &, const std::string &, bool)
{
    return std::nullopt;
}

std::string group_test_call(const std::vector<std::string> &, std::size_t, std::size_t)
{
    return {};
}

} // namespace tovik::platform
