// The search commands for the POSIX shell: many pages to one grep run, the
// compressed ones decompressed in a shell loop behind a mark of their own.
#include "platform_search.h"

#include "platform.h"
#include "platform_commands.h"

namespace tovik::platform {

namespace {

// The mark drawn at random for the run of the browser, so no page can
// hold it.
const std::string &page_mark()
{
    static const std::string mark = "tovik-" + random_letters(24);
    return mark;
}

std::string quoted_pattern(const std::string &word)
{
    return "'" + quote_inside_quotes(word) + "'";
}

// Pages read as they are stored: grep itself reads them and counts the
// matching lines of each, one "name:count" line per page in order (a count
// alone when there is one page). -a keeps grep from taking a page for a
// binary file and reporting that instead.
std::string plain_command(const search_run &run, const std::string &word, bool ignore_case)
{
    std::string command = std::string("grep -c -a ") + (ignore_case ? "-i " : "") + "-e " + quoted_pattern(word);
    for (const std::string &file : run.files)
        command += " " + quote_file_name(file);
    return command;
}

// Compressed pages: each is decompressed in turn behind a line that marks
// where it starts, and one grep reads them all and numbers the lines it
// prints: the marks, which it always prints, and the lines that hold the
// word.
std::string compressed_command(const search_run &run, const std::string &word, bool ignore_case)
{
    const std::string &mark = page_mark();
    std::string command = "for f in";
    for (const std::string &file : run.files)
        command += " " + quote_file_name(file);
    command += "; do printf '\\n%s\\n' " + mark + "; " + run.expander + " \"$f\"; done | grep -a -n " +
               (ignore_case ? "-i " : "") + "-e " + mark + " -e " + quoted_pattern(word);
    return command;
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
std::vector<bool> read_marked_lines(const search_run &run, std::string_view output)
{
    const std::string &mark = page_mark();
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

} // namespace

bool search_runs_take_several_pages()
{
    return true;
}

std::string search_command(const search_run &run, const std::string &word, bool ignore_case)
{
    return run.expander.empty() ? plain_command(run, word, ignore_case) : compressed_command(run, word, ignore_case);
}

std::vector<bool> pages_holding(const search_run &run, std::string_view output, bool succeeded)
{
    if (!succeeded && output.empty())
        return std::vector<bool>(run.files.size(), false);
    return run.expander.empty() ? read_counts(run, output) : read_marked_lines(run, output);
}

// Decompressed together, the last line of a page that does not end with a
// newline runs into the first line of the next, which can only add matches
// for a word without anchors and without escapes (no "^", "$" or "\\").
std::optional<std::string> group_test_head(const search_run &run, const std::string &word, bool ignore_case)
{
    if (word.find_first_of("^$\\") != std::string::npos)
        return std::nullopt;
    return "t() { if " + run.expander + " \"$@\" 2>/dev/null | grep -q -a " + (ignore_case ? "-i " : "") + "-e " +
           quoted_pattern(word) +
           "; then echo y; else echo n; fi; };";
}

std::string group_test_call(const std::vector<std::string> &files, std::size_t first, std::size_t count)
{
    std::string call = " t";
    for (std::size_t i = first; i < first + count; ++i)
        call += " " + quote_file_name(files[i]);
    return call + ";";
}

} // namespace tovik::platform
