#include "page_search.h"

#include "commands.h"
#include "config.h"
#include "platform.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>

namespace tovik {

namespace {

// One run: consecutive files with the same decompressor (empty: none).
struct search_run {
    std::string expander;
    std::vector<std::string> files;
};

std::string expander_of(const std::string &file)
{
    std::optional<std::string> expander = get_expander(file);
    return expander ? *expander : std::string();
}

std::string quoted_pattern(const std::string &word)
{
    return "'" + quote_inside_quotes(word) + "'";
}

// Pages read as they are stored: grep itself reads them and counts the
// matching lines of each, one "name:count" line per page in order (a count
// alone when there is one page). -a keeps grep from taking a page for a
// binary file and reporting that instead.
std::string plain_command(const search_run &run, const std::string &word)
{
    std::string command = "grep -c -a -e " + quoted_pattern(word);
    for (const std::string &file : run.files)
        command += " " + quote_file_name(file);
    return command;
}

// Compressed pages: each is decompressed in turn behind a line that marks
// where it starts, and one grep reads them all and numbers the lines it
// prints: the marks, which it always prints, and the lines that hold the
// word. The mark is drawn at random for the run of the browser, so no page
// can hold it.
std::string compressed_command(const search_run &run, const std::string &word, const std::string &mark)
{
    std::string command = "for f in";
    for (const std::string &file : run.files)
        command += " " + quote_file_name(file);
    command += "; do printf '\\n%s\\n' " + mark + "; " + run.expander + " \"$f\"; done | grep -a -n -e " + mark +
               " -e " + quoted_pattern(word);
    return command;
}

std::string command_for(const search_run &run, const std::string &word, const std::string &mark)
{
    return run.expander.empty() ? plain_command(run, word) : compressed_command(run, word, mark);
}

// The name under which grep reports a page: as quote_file_name hands it on.
std::string reported_name(const std::string &file)
{
    return !file.empty() && file.front() == '-' ? "./" + file : file;
}

bool read_count(std::string_view &text, long &count)
{
    std::size_t digits = 0;
    count = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9' && digits < 18)
        count = count * 10 + (text[digits++] - '0');
    if (digits == 0 || digits >= text.size() || text[digits] != '\n')
        return false;
    text.remove_prefix(digits + 1);
    return true;
}

// The pages of a plain run that hold the word, from grep's counts. A page
// that grep could not read has no line.
std::vector<bool> read_counts(const search_run &run, std::string_view output)
{
    std::vector<bool> holds(run.files.size(), false);
    if (run.files.size() == 1) {
        long count = 0;
        holds[0] = read_count(output, count) && count > 0;
        return holds;
    }
    for (std::size_t i = 0; i < run.files.size(); ++i) {
        const std::string prefix = reported_name(run.files[i]) + ":";
        if (!output.starts_with(prefix))
            continue;
        std::string_view rest = output.substr(prefix.size());
        long count = 0;
        if (!read_count(rest, count))
            continue;
        holds[i] = count > 0;
        output = rest;
    }
    return holds;
}

// The pages of a compressed run that hold the word, from grep's numbered
// lines. Each page's text follows a newline and its mark; that newline makes
// an empty line of its own just before the mark when the page before ended
// with a newline, and such a line, printed when the word matches an empty
// line, is the command's, not the page's. A page's own text that ends
// without a newline ends in a line that is not empty.
std::vector<bool> read_marked_lines(const search_run &run, std::string_view output, const std::string &mark)
{
    std::vector<bool> holds(run.files.size(), false);
    constexpr long none = -1;
    long page = -1;          // the page whose text is being read
    long pending_empty = none; // the number of an empty line not yet known to be the page's
    auto count_for_page = [&] {
        if (page >= 0 && static_cast<std::size_t>(page) < holds.size())
            holds[static_cast<std::size_t>(page)] = true;
    };
    while (!output.empty()) {
        std::size_t end = output.find('\n');
        std::string_view line = output.substr(0, end);
        output.remove_prefix(end == std::string_view::npos ? output.size() : end + 1);
        std::size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        long number = 0;
        std::string_view digits = line.substr(0, colon);
        if (digits.empty() || digits.size() > 18 || digits.find_first_not_of("0123456789") != std::string_view::npos)
            continue;
        for (char c : digits)
            number = number * 10 + (c - '0');
        std::string_view text = line.substr(colon + 1);
        if (text == mark) {
            if (pending_empty != none && pending_empty != number - 1)
                count_for_page();
            pending_empty = none;
            ++page;
            continue;
        }
        if (pending_empty != none) {
            count_for_page();
            pending_empty = none;
        }
        if (text.empty())
            pending_empty = number;
        else
            count_for_page();
    }
    if (pending_empty != none)
        count_for_page();
    return holds;
}

// A quick test first for compressed pages, when it cannot miss a page: the
// pages of a group are decompressed together by one command into one grep,
// and only the pages of groups that hold the word are tested one by one.
// Decompressed together, the last line of a page that does not end with a
// newline runs into the first line of the next, which can only add matches
// for a word without anchors and without escapes (no "^", "$" or "\\").
// The decompressors that take several files go on past a damaged one, so a
// damaged page hides none of the others of its group.
bool can_test_groups(const search_run &run, const std::string &word)
{
    return !run.expander.empty() && takes_several_files(run.expander) &&
           word.find_first_of("^$\\") == std::string::npos && commands_are_run();
}

std::string group_test_function(const search_run &run, const std::string &word)
{
    return "t() { if " + run.expander + " \"$@\" 2>/dev/null | grep -q -a -e " + quoted_pattern(word) +
           "; then echo y; else echo n; fi; };";
}

std::string group_call(const std::vector<std::string> &files, std::size_t first, std::size_t count)
{
    std::string call = " t";
    for (std::size_t i = first; i < first + count; ++i)
        call += " " + quote_file_name(files[i]);
    return call + ";";
}

// The pages of groups of group_size that may hold the word: a "y" or "n"
// line comes back for each group, in order.
std::vector<std::string> test_groups(const search_run &run, const std::vector<std::string> &files,
                                     const std::string &word, std::size_t group_size)
{
    const std::string function = group_test_function(run, word);
    std::vector<std::string> kept;
    std::size_t first = 0;
    while (first < files.size()) {
        // As many groups as fit one command line.
        std::string command = function;
        std::vector<std::pair<std::size_t, std::size_t>> groups;
        for (std::size_t start = first; start < files.size();) {
            std::size_t count = std::min(group_size, files.size() - start);
            std::string call = group_call(files, start, count);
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
void search(const search_run &run, const std::string &word, const std::string &mark,
            const std::function<void(const std::string &)> &found)
{
    std::string output;
    const platform::output_reader reader = [&output](std::string_view piece) { output.append(piece); };
    const std::string command = command_for(run, word, mark);
    if (do_buffered_command(command, 1, platform::inherit_output, &reader) != 0 && output.empty())
        return;
    std::vector<bool> holds;
    if (!commands_are_run())
        holds.assign(run.files.size(), true);
    else
        holds = run.expander.empty() ? read_counts(run, output) : read_marked_lines(run, output, mark);
    for (std::size_t i = 0; i < run.files.size(); ++i)
        if (holds[i])
            found(run.files[i]);
}

// A run of compressed pages narrowed down by a test of each group of 16
// pages, before the pages of the groups that hold the word are tested one
// by one. (On this system's section 7, groups of 16 cost the least for
// words that a few dozen pages hold; larger groups help only for words that
// no page holds.)
void search_compressed(search_run run, const std::string &word, const std::string &mark,
                       const std::function<void(const std::string &)> &found)
{
    constexpr std::size_t group_size = 16;
    if (run.files.size() > 1 && can_test_groups(run, word))
        run.files = test_groups(run, run.files, word, group_size);
    if (!run.files.empty())
        search(run, word, mark, found);
}

} // namespace

void for_each_page_holding(const std::vector<std::string> &files, const std::string &word,
                           const std::function<void(const std::string &)> &found)
{
    static const std::string mark = "tovik-" + platform::random_letters(24);
    search_run run;
    for (const std::string &file : files) {
        std::string expander = expander_of(file);
        if (!run.files.empty() && expander != run.expander) {
            search_compressed(run, word, mark, found);
            run.files.clear();
        }
        run.expander = expander;
        run.files.push_back(file);
        if (run.files.size() > 1 && !fits_command_buffer(command_for(run, word, mark))) {
            run.files.pop_back();
            search_compressed(run, word, mark, found);
            run.files.assign(1, file);
        }
    }
    if (!run.files.empty())
        search_compressed(run, word, mark, found);
}

} // namespace tovik
