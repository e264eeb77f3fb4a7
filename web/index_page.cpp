/*
 * Gathers what the index stores about one manual page: its names, description, headings and body,
 * and the state of the files it includes. `read_indexed_page` does the whole work, going from the
 * source text to its includes and then to the converter's output; `description_of_page` reads only
 * the head of the file. A failing step does not raise an error: the page comes back with what was
 * found until then. The states from `include_state` are what the builder later compares to see
 * whether a page must be read again.
 */
#include "index_page.h"

#include <algorithm>
#include <set>
#include <sys/stat.h>

#include "conversion.h"
#include "name_line.h"
#include "page_copy.h"
#include "page_read.h"
#include "page_text.h"
#include "tree_file.h"

namespace darvaze {

namespace {

// Compressed forms of an included file that the tree may hold instead.
const char *const include_extensions[] = {"", ".gz", ".bz2", ".xz", ".zst", ".Z"};

// The file that answers an include name under ROOT: its name as it is,
// else a compressed one. Empty when there is none.
std::string include_file(const std::string &root, const std::string &name, struct stat &st)
{
    // The plain name is tried first, so it wins over a compressed copy beside it. `st` describes
    // the file found only when the returned path is not empty.
    for (const char *ext : include_extensions) {
        std::string path = root + "/" + name + ext;
        if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            return path;
    }
    return {};
}

// In nanoseconds, so that two changes within one second can differ: 2 s and 5 ns give 2000000005.
std::int64_t mtime_of(const struct stat &st)
{
    return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// The slash after the root is checked so that /usr/share/manual/x does not count as lying under
// /usr/share/man. `root` must come without a slash at its end.
bool lies_under(const std::string &path, const std::string &root)
{
    return path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/';
}

std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> out;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

bool is_comment_or_blank(const std::string &line)
{
    std::size_t i = line.find_first_not_of(" \t\r");
    if (i == std::string::npos)
        return true;
    // Only a control line can still be a comment here: a dot or an apostrophe, then perhaps
    // blanks, then \" or \#. A control character with nothing but blanks after it counts as blank.
    if (line[i] != '.' && line[i] != '\'')
        return false;
    std::size_t j = line.find_first_not_of(" \t", i + 1);
    return j == std::string::npos || line.compare(j, 2, "\\\"") == 0 || line.compare(j, 2, "\\#") == 0;
}

void collect_includes(const std::string &text, const std::string &root, const std::string &boundary, int depth,
                      std::set<std::string> &seen, std::vector<included_file> &out)
{
    for (const std::string &line : lines_of(text)) {
        std::string name = included_name(line);
        // `seen` is shared by all levels and ends loops: if a includes b and b includes a, then b
        // and a are each recorded once, and the second b is skipped.
        if (name.empty() || out.size() >= static_cast<std::size_t>(max_included_files) || !seen.insert(name).second)
            continue;
        included_file state = include_state(root + "/" + name);
        // Recorded before it is opened, and even when missing, so that the page is read again once
        // the file appears. At the greatest depth a file is recorded but not searched.
        out.push_back(state);
        if (state.mtime < 0 || depth >= max_include_depth)
            continue;
        struct stat st;
        std::string path = include_file(root, name, st);
        std::string problem, inner;
        bool missing = false;
        open_file file = open_inside(path, boundary, problem, missing);
        if (file.ok() &&
            read_page_text(path, file, deadline_clock::now() + std::chrono::seconds(10), inner, 1024 * 1024) ==
                read_result::ok)
            collect_includes(inner, root, boundary, depth + 1, seen, out);
    }
}

// The description of an included page, following includes a few deep.
std::string description_of_include(const std::string &root, const std::string &boundary, const std::string &name,
                                   int depth)
{
    struct stat st;
    std::string path = include_file(root, name, st);
    if (path.empty())
        return {};
    std::string problem, head;
    bool missing = false;
    open_file file = open_inside(path, boundary, problem, missing);
    if (!file.ok() ||
        read_page_head(path, file, deadline_clock::now() + std::chrono::seconds(10), head, 64 * 1024) !=
            read_result::ok)
        return {};
    name_line line = read_name_line(head);
    // The depth limit also ends loops, as no names are remembered here. Counting from 0, the file
    // at depth 3 is the last one read, and its description is returned even when empty.
    if (!line.description.empty() || depth >= 3)
        return line.description;
    std::string target = included_name(head.substr(0, head.find('\n')));
    return target.empty() ? std::string() : description_of_include(root, boundary, target, depth + 1);
}

}  // namespace

// The path is returned without the extension found, so a later call with the stored path tries all
// forms again and notices a plain file replaced by a compressed one through its time or size.
included_file include_state(const std::string &path)
{
    for (const char *ext : include_extensions) {
        struct stat st;
        if (stat((path + ext).c_str(), &st) == 0 && S_ISREG(st.st_mode))
            return {path, mtime_of(st), static_cast<std::int64_t>(st.st_size)};
    }
    return {path, -1, -1};
}

// True for exactly one include with only comments and blank lines around it. An empty text or two
// includes give false.
bool only_an_include(const std::string &text)
{
    int includes = 0;
    for (const std::string &line : lines_of(text)) {
        if (is_comment_or_blank(line))
            continue;
        if (included_name(line).empty())
            return false;
        ++includes;
    }
    return includes == 1;
}

std::vector<included_file> includes_of_text(const std::string &text, const std::string &root,
                                            const std::string &boundary)
{
    std::vector<included_file> out;
    std::set<std::string> seen;
    collect_includes(text, root, boundary, 0, seen, out);
    return out;
}

std::string description_of_page(const std::string &root, const page_file &page)
{
    std::string boundary = include_boundary(root);
    std::string path = root + "/" + page.file;
    std::string problem, head;
    bool missing = false;
    open_file file = open_inside(path, boundary, problem, missing);
    if (!file.ok() ||
        read_page_head(path, file, deadline_clock::now() + std::chrono::seconds(10), head, 64 * 1024) !=
            read_result::ok)
        return {};
    name_line line = read_name_line(head);
    if (!line.description.empty())
        return line.description;
    std::string target = included_name(head.substr(0, head.find('\n')));
    return target.empty() ? std::string() : description_of_include(root, boundary, target, 0);
}

indexed_page read_indexed_page(const settings &s, const std::vector<std::string> &child_env, const std::string &root,
                               const page_file &page)
{
    indexed_page out;
    out.words.names = page.name;
    std::string boundary = include_boundary(root);
    std::string path = root + "/" + page.file;
    std::string problem, text;
    bool missing = false;
    open_file file = open_inside(path, boundary, problem, missing);
    // One deadline covers both the reading and the conversion, and is at least 20 seconds: a
    // timeout of 5 becomes 20, one of 60 stays.
    auto deadline = deadline_clock::now() + std::chrono::seconds(std::max(s.timeout, 20u));
    if (!file.ok() || read_page_text(path, file, deadline, text) != read_result::ok)
        return out;
    name_line line = read_name_line(text);
    if (!line.names.empty() && line.names != page.name)
        out.words.names += ", " + line.names;
    out.words.description = line.description;
    out.includes = includes_of_text(text, root, boundary);
    std::string first = text.substr(0, text.find('\n'));
    if (out.words.description.empty() && !included_name(first).empty())
        out.words.description = description_of_include(root, boundary, included_name(first), 0);
    // Such a page keeps its names, description and includes, but is not converted, so its headings
    // and body stay empty.
    if (page.link || only_an_include(text))
        return out;
    converter_links links{{}, {}, s.program, '?', {}};
    std::string asked = page.name + "(" + page.section + ")";
    conversion c = convert_page(s, links, child_env, {path, root}, asked, deadline);
    // Every file the converter looked for, as it lies in the tree.
    for (const std::string &looked : c.included) {
        bool known = std::any_of(out.includes.begin(), out.includes.end(),
                                 [&](const included_file &f) { return f.path == looked; });
        // This comes before the check for a failed conversion, so such a page too is read again
        // when one of these files changes. Files outside the root are left out.
        if (!known && lies_under(looked, root) && out.includes.size() < 256)
            out.includes.push_back(include_state(looked));
    }
    if (!c.converted)
        return out;
    // The body starts after the empty line that ends the headers; without one the whole response
    // is taken as body.
    std::size_t body = c.response.find("\n\n");
    page_text words = text_of_page(std::string_view(c.response).substr(body == std::string::npos ? 0 : body + 2),
                                   c.charset);
    out.words.headings = std::move(words.headings);
    out.words.body = std::move(words.body);
    out.converted = true;
    return out;
}

}  // namespace darvaze
