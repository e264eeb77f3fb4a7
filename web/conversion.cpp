#include "conversion.h"

#include <string_view>

#include "html.h"
#include "page_copy.h"

namespace darvaze {

namespace {

conversion error(int status, std::string_view reason, std::string problem)
{
    return {response(status, error_body(status, reason, {})), std::move(problem)};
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

// Whether the converter answered with one of its own error pages titled
// `title` (they show the file name the converter was given: a path of the
// scratch tree).
bool error_page_titled(const std::string &answer, std::string_view title)
{
    std::string head = "<HTML><HEAD><TITLE>" + std::string(title) + "</TITLE>";
    return body_of(answer).substr(0, head.size()) == head;
}

command converter_command(const settings &s, const environment &env, const std::string &copy,
                          const std::string &directory, deadline_clock::time_point deadline)
{
    command cmd;
    cmd.argv = {s.parvane};
    if (s.lynxcgi.empty()) {
        cmd.argv.push_back("-H");
        cmd.argv.push_back(s.host);
    } else {
        cmd.argv.push_back("-L");
        cmd.argv.push_back(s.lynxcgi);
    }
    cmd.argv.push_back("-M");
    cmd.argv.push_back(s.program);
    cmd.argv.push_back(s.separator == '/' ? "-p" : "-q");
    cmd.argv.push_back(copy);
    cmd.env = child_environment(s, env);
    cmd.directory = directory;
    cmd.output_limit = max_converted_bytes;
    cmd.deadline = deadline;
    return cmd;
}

}  // namespace

conversion convert_page(const settings &s, const environment &env, const found_page &page,
                        const std::string &asked, deadline_clock::time_point deadline)
{
    scratch_tree scratch(s.temp);
    if (!scratch.ok())
        return error(500, "The page could not be prepared.", "no scratch directory under " + s.temp);
    page_copy copy = copy_page(page.path, page.root, scratch.path() + "/tree", deadline);
    if (copy.state == page_copy::timed_out)
        return too_slow(copy.problem);
    if (copy.state != page_copy::copied)
        return error(500, "The page could not be read.", copy.problem);
    outcome result = run(converter_command(s, env, copy.path, scratch.path(), deadline));
    if (result.timed_out || result.interrupted)
        return too_slow("the converter was stopped on " + page.path + ": " +
                        (result.timed_out ? "it ran beyond the request's time" : "the front was told to end"));
    if (!result.started || (result.exited && (result.status == 126 || result.status == 127)))
        return error(500, "The converter could not be run.", "the converter " + s.parvane + " could not be run");
    if (result.truncated)
        return error(500, "The page is too large to be shown.",
                     "the converter's answer on " + page.path + " went beyond " + std::to_string(max_converted_bytes) +
                         " bytes");
    if (!result.exited)
        return error(500, "The page could not be converted.", "the converter ended abnormally on " + page.path);
    if (error_page_titled(result.output, "Invalid Manpage"))
        return {response(200, invalid_page_body(asked)), {}};
    if (error_page_titled(result.output, "File not found"))
        return error(500, "The page could not be read.", "the converter did not find its copy of " + page.path);
    return {std::move(result.output), {}};
}

}  // namespace darvaze
