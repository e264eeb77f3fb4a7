#include "conversion.h"

#include <memory>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "html.h"
#include "lookup.h"
#include "page_copy.h"
#include "page_read.h"
#include "tree_file.h"

namespace darvaze {

namespace {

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
    if (body != std::string_view::npos)
        head = head.substr(0, body);
    return find_folded(head, "<title>" + std::string(title) + "</title>") != std::string_view::npos;
}

command converter_command(const converter_links &links, const std::vector<std::string> &env,
                          deadline_clock::time_point deadline)
{
    command cmd;
    cmd.argv = {"", "-s", links.stylesheet};
    if (links.lynxcgi.empty()) {
        cmd.argv.push_back("-H");
        cmd.argv.push_back(links.host);
    } else {
        cmd.argv.push_back("-L");
        cmd.argv.push_back(links.lynxcgi);
    }
    cmd.argv.push_back("-M");
    cmd.argv.push_back(links.program);
    cmd.argv.push_back(links.separator == '/' ? "-p" : "-q");
    cmd.env = env;
    cmd.directory = "/";
    cmd.output_limit = max_converted_bytes;
    cmd.deadline = deadline;
    return cmd;
}

bool regular_file(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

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

std::string declared_charset(std::string_view document)
{
    std::string_view head = document.substr(0, 2048);
    std::size_t at = find_folded(head, "<meta charset=");
    if (at == std::string_view::npos)
        return {};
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

bool includes_readable_in_place(const std::string &text, const std::string &root, const std::string &boundary,
                                int depth)
{
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string name = included_name(text.substr(start, end - start));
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

conversion convert_page(const settings &s, const converter_links &links, const std::vector<std::string> &env,
                        const page_location &page, const std::string &asked, deadline_clock::time_point deadline)
{
    std::string boundary = include_boundary(page.root);
    if (boundary.empty())
        return error(500, "The page could not be read.", "the directory above " + page.root + " cannot be resolved");
    std::string problem;
    bool missing = false;
    open_file file = open_inside(page.path, boundary, problem, missing);
    if (!file.ok())
        return error(500, "The page could not be read.", problem);
    std::string text;
    read_result read = read_page_text(page.path, file, deadline, text);
    if (read == read_result::timed_out)
        return too_slow("the page " + page.path + " took too long to decompress");
    if (read != read_result::ok)
        return error(500, "The page could not be read.", "the page " + page.path + " could not be read or decompressed");

    command cmd = converter_command(links, env, deadline);
    cmd.argv[0] = s.parvane;
    conversion result;
    result.includes = has_include_request(text);
    std::unique_ptr<scratch_tree> scratch;
    if (includes_readable_in_place(text, page.root, boundary)) {
        // The converter changes into ROOT (the directory two levels above
        // the path it is given) and reads the page from its standard input.
        cmd.argv.push_back("-D");
        cmd.argv.push_back(page.path);
        cmd.argv.push_back("-");
        if (decompressor_for(page.path).empty() && lseek(file.fd(), 0, SEEK_SET) == 0)
            cmd.input_fd = file.fd();
        else
            cmd.input_text = &text;
    } else {
        scratch = std::make_unique<scratch_tree>(s.temp);
        if (!scratch->ok())
            return error(500, "The page could not be prepared.", "no scratch directory under " + s.temp);
        page_copy copy = copy_page(page.path, page.root, scratch->path() + "/tree", deadline);
        if (copy.state == page_copy::timed_out)
            return too_slow(copy.problem);
        if (copy.state != page_copy::copied)
            return error(500, "The page could not be read.", copy.problem);
        cmd.argv.push_back(copy.path);
        cmd.directory = scratch->path();
        result.copied = true;
    }
    outcome out = run(cmd);
    if (out.timed_out || out.interrupted)
        return too_slow("the converter was stopped on " + page.path + ": " +
                        (out.timed_out ? "it ran beyond the request's time" : "the front was told to end"));
    if (!out.started || (out.exited && (out.status == 126 || out.status == 127)))
        return error(500, "The converter could not be run.", "the converter " + s.parvane + " could not be run");
    if (out.truncated)
        return error(500, "The page is too large to be shown.",
                     "the converter's answer on " + page.path + " went beyond " + std::to_string(max_converted_bytes) +
                         " bytes");
    if (!out.exited)
        return error(500, "The page could not be converted.", "the converter ended abnormally on " + page.path);
    if (error_page_titled(out.output, "Invalid Manpage")) {
        result.response = response(200, invalid_page_body(asked));
        return result;
    }
    if (error_page_titled(out.output, "File not found"))
        return error(500, "The page could not be read.", "the converter did not find its copy of " + page.path);
    if (error_page_titled(out.output, "parvane: bad invocation"))
        return error(500, "The converter could not be run.", "the converter " + s.parvane + " refused its options");
    std::string_view body = body_of(out.output);
    result.charset = declared_charset(body);
    std::string type = "text/html";
    if (!result.charset.empty())
        type += "; charset=" + result.charset;
    result.response = response(200, type, {}, body);
    result.converted = true;
    return result;
}

}  // namespace darvaze
