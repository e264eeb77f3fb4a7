/*
 * Turns a manual page into a complete CGI response by running the converter library in this
 * process. The page is read first, then its include requests decide the route: the text goes to
 * the converter as input, or a scratch copy of the page is made and its path is given instead. The
 * answer is then checked for size and for the converter's own error pages before its body gets a
 * new header. Failures become a response with an error status and a line for the log, while
 * messages and include names are gathered for the caller.
 */
#include "conversion.h"

#include <exception>
#include <memory>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "driver.h"
#include "html.h"
#include "lookup.h"
#include "page_copy.h"
#include "page_read.h"
#include "tree_file.h"

namespace darvaze {

namespace {

// Starts from a fresh conversion, so `copied` and `converted` stay false and nothing gathered
// earlier goes along with the error.
conversion error(int status, std::string_view reason, std::string problem)
{
    conversion c;
    c.response = response(status, error_body(status, reason, {}));
    c.problem = std::move(problem);
    return c;
}

conversion too_slow(std::string problem)
{
    return error(503, "The page could not be prepared in time. Please try again later.", std::move(problem));
}

// The body of the converter's answer, behind its CGI header.
std::string_view body_of(const std::string &answer)
{
    std::size_t end = answer.find("\n\n");
    return end == std::string::npos ? std::string_view() : std::string_view(answer).substr(end + 2);
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::size_t find_folded(std::string_view text, std::string_view what)
{
    // Written as a sum because text.size() - what.size() would wrap around when the text is the
    // shorter one.
    for (std::size_t i = 0; i + what.size() <= text.size(); ++i) {
        std::size_t k = 0;
        while (k < what.size() && lower(text[i + k]) == lower(what[k]))
            ++k;
        if (k == what.size())
            return i;
    }
    return std::string_view::npos;
}

// Whether the converter answered with one of its own error pages titled
// `title` (they show the file name the converter was given).
bool error_page_titled(const std::string &answer, std::string_view title)
{
    std::string_view head = body_of(answer).substr(0, 600);
    std::size_t body = find_folded(head, "<body");
    // Cutting at the body keeps a page that merely shows such a title in its text from being taken
    // for an error page.
    if (body != std::string_view::npos)
        head = head.substr(0, body);
    return find_folded(head, "<title>" + std::string(title) + "</title>") != std::string_view::npos;
}

// The converter's options for the links and the head of the document.
std::vector<std::string> converter_options(const converter_links &links)
{
    std::vector<std::string> args = {"-s", links.stylesheet};
    if (links.lynxcgi.empty()) {
        args.push_back("-H");
        args.push_back(links.host);
    } else {
        args.push_back("-L");
        args.push_back(links.lynxcgi);
    }
    args.push_back("-M");
    args.push_back(links.program);
    args.push_back(links.separator == '/' ? "-p" : "-q");
    return args;
}

// What the converter's run gave, or that it could not end by itself.
struct converter_run {
    parvane::conversion_result result;
    bool failed = false;
};

// Converts in this process, held to the deadline.
converter_run run_converter(const std::vector<std::string> &args, const std::string &input, const std::string &page,
                            deadline_clock::time_point deadline)
{
    converter_run run;
    // The guard lives until the function returns and so covers the whole conversion. An exception
    // ends in `failed`, and the caller answers for it.
    deadline_guard guard(deadline, "the conversion of " + page + " ran beyond its time");
    try {
        run.result = parvane::convert(args, input);
    } catch (const std::exception &) {
        run.failed = true;
    }
    return run;
}

char shown_in_log(char c)
{
    // Without the cast, bytes from 0x80 up would be negative where char is signed and count as
    // control characters; this way UTF-8 text passes unchanged.
    auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7f ? '?' : c;
}

bool regular_file(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Unlike regular_file(), this does not follow a link, so a link that leads nowhere still counts as
// existing.
bool exists(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

}  // namespace

converter_links links_of_settings(const settings &s)
{
    return {s.host, s.lynxcgi, s.program, s.separator, s.stylesheet};
}

// The longest matching directory wins. The byte behind the match must be '/', so "/usr/man" holds
// "/usr/man/de" but not "/usr/manual"; "/" is excepted because it ends in its own slash.
std::string served_tree(const std::vector<std::string> &manpath, const std::string &root)
{
    std::string tree;
    for (const std::string &dir : manpath) {
        bool holds = root == dir || (root.size() > dir.size() && root.compare(0, dir.size(), dir) == 0 &&
                                     (dir == "/" || root[dir.size()] == '/'));
        if (holds && dir.size() > tree.size())
            tree = dir;
    }
    return tree.empty() ? root : tree;
}

std::string messages_naming(const std::string &page, const std::string &messages)
{
    // A message of the converter begins with its name; those without a
    // line end of their own follow one another on a line.
    std::vector<std::string> lines;
    std::string line;
    auto end_line = [&] {
        if (!line.empty())
            lines.push_back(std::move(line));
        // A moved-from string has no defined content, so it is cleared before it is filled again.
        line.clear();
    };
    for (std::size_t i = 0; i < messages.size(); ++i) {
        if (messages[i] == '\n') {
            end_line();
            continue;
        }
        // 9 is the length of "parvane: ". The text "parvane: aparvane: b" thus gives two lines,
        // "parvane: a" and "parvane: b".
        if (messages.compare(i, 9, "parvane: ") == 0)
            end_line();
        line += shown_in_log(messages[i]);
    }
    end_line();
    std::string out;
    for (std::size_t k = 0; k < lines.size() && k < max_message_lines; ++k)
        out += page + ": " + lines[k] + "\n";
    // With 23 lines and a limit of 20, the last line says "3 more messages".
    if (lines.size() > max_message_lines)
        out += page + ": " + std::to_string(lines.size() - max_message_lines) + " more messages\n";
    return out;
}

// The result goes into the Content-Type header, so it stops at the first character that is not a
// letter, digit, '-' or '_', and at 40 characters. No line break or ';' from the document can get
// into the header.
std::string declared_charset(std::string_view document)
{
    std::string_view head = document.substr(0, 2048);
    std::size_t at = find_folded(head, "<meta charset=");
    if (at == std::string_view::npos)
        return {};
    // 14 is the length of "<meta charset="; a quote of either kind may follow it.
    at += 14;
    if (at < head.size() && (head[at] == '"' || head[at] == '\''))
        ++at;
    std::string out;
    while (at < head.size() && out.size() < 40) {
        char c = head[at++];
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!ok)
            break;
        out += c;
    }
    return out;
}

// A request is '.' or '\'' at the start of a line, then blanks, then "so" with a blank or the
// line's end behind it: ".  so man1/x" counts, ".soft" does not.
bool has_include_request(const std::string &text)
{
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        if (text[start] == '.' || text[start] == '\'') {
            std::size_t i = start + 1;
            while (i < end && (text[i] == ' ' || text[i] == '\t'))
                ++i;
            if (text.compare(i, 2, "so") == 0 && (i + 2 == end || text[i + 2] == ' ' || text[i + 2] == '\t'))
                return true;
        }
        start = end + 1;
    }
    return false;
}

// Looks for a reason to make a copy and returns false at the first include found only in
// compressed form. Includes that are missing altogether or cannot be read give no such reason and
// are passed over.
bool includes_readable_in_place(const std::string &text, const std::string &root, const std::string &boundary,
                                int depth)
{
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string name = included_name(text.substr(start, end - start));
        // Moved on here, before the tests below, so that each `continue` goes to the next line.
        start = end + 1;
        if (name.empty())
            continue;
        std::string path = root + "/" + name;
        if (!exists(path)) {
            // Only a compressed file of that name: the converter cannot read it.
            for (const char *ext : {".gz", ".bz2", ".xz", ".zst", ".Z", ".z", ".lzma"}) {
                if (exists(path + ext))
                    return false;
            }
            continue;
        }
        // The depth limit also ends the recursion for pages that include each other in a circle.
        if (depth >= max_include_depth || !regular_file(path))
            continue;
        // What the include includes in turn, read as the converter would.
        std::string problem;
        bool missing = false;
        open_file file = open_inside(path, boundary, problem, missing);
        std::string inner;
        if (!file.ok() || read_page_text(name, file, deadline_clock::now() + std::chrono::seconds(5), inner,
                                         1024 * 1024) != read_result::ok)
            continue;
        if (!includes_readable_in_place(inner, root, boundary, depth + 1))
            return false;
    }
    return true;
}

// Works in a fixed order: boundaries, reading, choice of route, conversion, checks of the answer,
// response. Running out of time gives 503 and other failures 500, while a file that is no manual
// page gives 200 with a page that says so.
conversion convert_page(const settings &s, const converter_links &links,
                        [[maybe_unused]] const std::vector<std::string> &env, const page_location &page,
                        const std::string &asked, deadline_clock::time_point deadline)
{
    // The page is read where the index found it; what it includes only
    // from inside the served tree.
    std::string tree = served_tree(s.manpath, page.root);
    std::string boundary = tree_boundary(tree);
    std::string page_boundary = include_boundary(page.root);
    if (boundary.empty() || page_boundary.empty())
        return error(500, "The page could not be read.", "the tree " + tree + " cannot be resolved");
    std::string problem;
    bool missing = false;
    open_file file = open_inside(page.path, page_boundary, problem, missing);
    if (!file.ok())
        return error(500, "The page could not be read.", problem);
    std::string text;
    read_result read = read_page_text(page.path, file, deadline, text);
    // Told apart from other read failures because a later request may succeed, which is what the
    // 503 text says.
    if (read == read_result::timed_out)
        return too_slow("the page " + page.path + " took too long to decompress");
    if (read != read_result::ok)
        return error(500, "The page could not be read.", "the page " + page.path + " could not be read or decompressed");

    std::vector<std::string> args = converter_options(links);
    conversion result;
    // Declared outside the branch so that the scratch tree's object still lives while the
    // converter reads the copy.
    std::unique_ptr<scratch_tree> scratch;
    std::string input;
    // This must look at `text` before the branch moves it into `input`.
    if (includes_readable_in_place(text, page.root, boundary)) {
        // The converter changes into ROOT (the directory two levels above
        // the path it is given) and reads the page's text as its input.
        args.insert(args.end(), {"-I", boundary, "-D", page.path, "-"});
        input = std::move(text);
    } else {
        scratch = std::make_unique<scratch_tree>(s.temp);
        if (!scratch->ok())
            return error(500, "The page could not be prepared.", "no scratch directory under " + s.temp);
        page_copy copy = copy_page(page.path, page.root, scratch->path() + "/tree", deadline);
        result.messages = messages_naming(page.path, copy.notes);
        if (copy.state == page_copy::timed_out)
            return too_slow(copy.problem);
        if (copy.state != page_copy::copied)
            return error(500, "The page could not be read.", copy.problem);
        // Here the converter gets the copy's path instead of "-", and `input` stays empty. The
        // scratch tree also takes the place of the boundary after "-I".
        args.insert(args.end(), {"-I", scratch->path() + "/tree", copy.path});
        result.copied = true;
    }
    // Asked just before the longest step, so that a front told to end does not begin a conversion.
    if (termination_requested())
        return too_slow("the conversion of " + page.path + " was not begun: the front was told to end");
    converter_run run = run_converter(args, input, page.path, deadline);
    if (run.failed)
        return error(500, "The page could not be converted.", "the converter failed on " + page.path);
    const std::string &answer = run.result.out;
    // Appended, since the notes of a scratch copy may already be there.
    result.messages += messages_naming(page.path, run.result.err);
    result.included = std::move(run.result.includes);
    // Must follow the move above, as it looks at the list in `result`.
    result.includes = !result.included.empty();
    if (answer.size() > max_converted_bytes)
        return error(500, "The page is too large to be shown.",
                     "the converter's answer on " + page.path + " went beyond " + std::to_string(max_converted_bytes) +
                         " bytes");
    // `converted` stays false here, which tells the caller that this is not the page's document
    // although the status is 200.
    if (error_page_titled(answer, "Invalid Manpage")) {
        result.response = response(200, invalid_page_body(asked));
        return result;
    }
    if (error_page_titled(answer, "File not found"))
        return error(500, "The page could not be read.", "the converter did not find its copy of " + page.path);
    if (error_page_titled(answer, "parvane: bad invocation"))
        return error(500, "The converter could not be run.", "the converter refused its options");
    // A view into `run`, which must outlive it. The converter's own header is dropped, and
    // response() builds another with the declared character set, such as "text/html;
    // charset=utf-8".
    std::string_view body = body_of(answer);
    result.charset = declared_charset(body);
    std::string type = "text/html";
    if (!result.charset.empty())
        type += "; charset=" + result.charset;
    result.response = response(200, type, {}, body);
    result.converted = true;
    return result;
}

}  // namespace darvaze
