// The command lines of the search of pages' source text for a word (-K),
// and the reading of what they answer: how pages are handed to grep, and
// how a run of several pages is told apart in its output, are matters of the
// command interpreter. Each system has its own implementation, picked by the
// build.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovik::platform {

// Consecutive page files with the same decompressor (empty: none), tested
// by one command.
struct search_run {
    std::string expander;
    std::vector<std::string> files;
};

// True when one command may test several pages; otherwise every page is a
// run of its own.
bool search_runs_take_several_pages();

// The command that tests the pages of a run for the word, taken as grep's
// pattern (in any case with ignore_case), each page read through the run's
// decompressor when it has one.
std::string search_command(const search_run &run, const std::string &word, bool ignore_case);

// Which pages of the run hold the word, from what the command wrote to its
// standard output and whether it succeeded.
std::vector<bool> pages_holding(const search_run &run, std::string_view output, bool succeeded);

// A quick test of compressed pages in groups, where the interpreter has one:
// the head of a command that tests groups of pages of the run (given by
// group_test_call, several to a command) and writes for each group in order
// the line "y" when the group may hold the word, else "n". Nothing when
// groups cannot be tested for this word.
std::optional<std::string> group_test_head(const search_run &run, const std::string &word, bool ignore_case);
std::string group_test_call(const std::vector<std::string> &files, std::size_t first, std::size_t count);

} // namespace tovik::platform
