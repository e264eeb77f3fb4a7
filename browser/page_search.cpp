#include "page_search.h"

#include "commands.h"
#include "config.h"
#include "platform.h"
#include "platform_search.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>

namespace tovik {

namespace {

using platform::search_run;

std::string expander_of(const std::string &file)
{
    std::optional<std::string> expander = get_expander(file);
    return expander ? *expander : std::string();
}

// A quick test first for compressed pages, when it cannot miss a page: the
// pages of a group are decompressed together by one command into one grep,
// and only the pages of groups that hold the word are tested one by one.
// The decompressors that take several files go on past a damaged one, so a
// damaged page hides none of the others of its group.
std::optional<std::string> group_test(const search_run &run, const std::string &word, bool ignore_case)
{
    if (run.expander.empty() || !takes_several_files(run.expander) || !commands_are_run())
        return std::nullopt;
    return platform::group_test_head(run, word, ignore_case);
}

// The pages of groups of group_size that may hold the word: a "y" or "n"
// line comes back for each group, in order.
std::vector<std::string> test_groups(const std::string &head, const std::vector<std::string> &files,
                                     std::size_t group_size)
{
    std::vector<std::string> kept;
    std::size_t first = 0;
    while (first < files.size()) {
        // As many groups as fit one command line.
        std::string command = head;
        std::vector<std::pair<std::size_t, std::size_t>> groups;
        for (std::size_t start = first; start < files.size();) {
            std::size_t count = std::min(group_size, files.size() - start);
            std::string call = platform::group_test_call(files, start, count);
            if (!groups.empty() && !fits_command_buffer(command + call))
                break;
            command += call;
            groups.emplace_back(start, count);
            start += count;
        }
        std::string output;
        const platform::output_reader reader = [&output](std::string_view piece) { output.append(piece); };
        do_buffered_command(command, 1, platform::inherit_output, &reader);
        for (std::size_t g = 0; g < groups.size(); ++g) {
            // A group without its answer counts as one that holds the word.
            bool holds = g * 2 + 1 >= output.size() || output.compare(g * 2, 2, "n\n") != 0;
            if (holds)
                for (std::size_t i = groups[g].first; i < groups[g].first + groups[g].second; ++i)
                    kept.push_back(files[i]);
        }
        first = groups.back().first + groups.back().second;
    }
    return kept;
}

// Tests one run and reports its pages that hold the word.
void search(const search_run &run, const std::string &word, bool ignore_case,
            const std::function<void(const std::string &)> &found)
{
    std::string output;
    const platform::output_reader reader = [&output](std::string_view piece) { output.append(piece); };
    const std::string command = platform::search_command(run, word, ignore_case);
    const bool succeeded = do_buffered_command(command, 1, platform::inherit_output, &reader) == 0;
    std::vector<bool> holds;
    if (!commands_are_run())
        holds.assign(run.files.size(), succeeded); // only shown: each page counts, unless refused
    else
        holds = platform::pages_holding(run, output, succeeded);
    for (std::size_t i = 0; i < run.files.size() && i < holds.size(); ++i)
        if (holds[i])
            found(run.files[i]);
}

// A run of compressed pages narrowed down by a test of each group of 16
// pages, before the pages of the groups that hold the word are tested one
// by one. (On this system's section 7, groups of 16 cost the least for
// words that a few dozen pages hold; larger groups help only for words that
// no page holds.)
void search_compressed(search_run run, const std::string &word, bool ignore_case,
                       const std::function<void(const std::string &)> &found)
{
    constexpr std::size_t group_size = 16;
    if (run.files.size() > 1)
        if (std::optional<std::string> head = group_test(run, word, ignore_case))
            run.files = test_groups(*head, run.files, group_size);
    if (!run.files.empty())
        search(run, word, ignore_case, found);
}

} // namespace

void for_each_page_holding(const std::vector<std::string> &files, const std::string &word, bool ignore_case,
                           const std::function<void(const std::string &)> &found)
{
    const bool several = platform::search_runs_take_several_pages();
    search_run run;
    for (const std::string &file : files) {
        std::string expander = expander_of(file);
        if (!run.files.empty() && (expander != run.expander || !several)) {
            search_compressed(run, word, ignore_case, found);
            run.files.clear();
        }
        run.expander = expander;
        run.files.push_back(file);
        if (run.files.size() > 1 && !fits_command_buffer(platform::search_command(run, word, ignore_case))) {
            run.files.pop_back();
            search_compressed(run, word, ignore_case, found);
            run.files.assign(1, file);
        }
    }
    if (!run.files.empty())
        search_compressed(run, word, ignore_case, found);
}

} // namespace tovik
