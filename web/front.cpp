#include "front.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <unistd.h>

#include "conversion.h"
#include "html.h"
#include "lookup.h"
#include "query.h"
#include "spawn.h"

namespace darvaze {

namespace {

void write_all(int fd, const std::string &data)
{
    std::size_t done = 0;
    while (done < data.size()) {
        ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += static_cast<std::size_t>(n);
    }
}

void log(const std::string &text) { std::fprintf(stderr, "darvaze: %s\n", text.c_str()); }

void answer(int out, int status, std::string_view reason, std::string_view shown = {})
{
    write_all(out, response(status, error_body(status, reason, shown)));
}

link_style links_of(const settings &s)
{
    link_style links;
    links.program = s.lynxcgi.empty() ? s.program : "lynxcgi:" + s.lynxcgi + s.program;
    return links;
}

}  // namespace

void serve(const environment &env, int out)
{
    std::string problem;
    std::optional<settings> s = read_settings(env, problem);
    if (!s) {
        log(problem);
        answer(out, 500, "The manual server is not set up correctly.");
        return;
    }
    const char *method = env("REQUEST_METHOD");
    std::string m = method ? method : "GET";
    if (m != "GET" && m != "HEAD") {
        answer(out, 405, "Only GET and HEAD requests are answered.");
        return;
    }
    query_source source;
    if (const char *q = env("QUERY_STRING"))
        source.query_string = q;
    if (const char *p = env("PATH_INFO"))
        source.path_info = p;
    request req = parse_request(source, s->sections);
    link_style links = links_of(*s);
    switch (req.kind) {
    case request_kind::refused:
        answer(out, 400, "This request is refused: " + req.reason + ".", req.shown);
        return;
    case request_kind::contents:
        write_all(out, response(200, contents_body(links, sections_present(*s))));
        return;
    case request_kind::section_index: {
        std::vector<std::string> names = pages_of_section(*s, req.section);
        if (names.empty()) {
            answer(out, 404, "There is no such section in this manual.", req.section);
            return;
        }
        write_all(out, response(200, section_body(links, req.section, names)));
        return;
    }
    case request_kind::page:
        break;
    }
    // One deadline for every program this request runs.
    deadline_clock::time_point deadline = deadline_clock::now() + std::chrono::seconds(s->timeout);
    found_page page = find_page(*s, env, req.section, req.name, deadline);
    if (page.state == found_page::timed_out) {
        log(page.detail);
        answer(out, 503, "The page could not be looked up in time. Please try again later.");
        return;
    }
    if (page.state == found_page::failed) {
        log(page.detail);
        answer(out, 500, "The page could not be looked up.");
        return;
    }
    std::string asked = req.section.empty() ? req.name : req.name + "(" + req.section + ")";
    if (page.state == found_page::not_found) {
        if (!page.detail.empty())
            log(page.detail);
        answer(out, 404, "There is no manual page of this name.", asked);
        return;
    }
    conversion converted = convert_page(*s, env, page, asked, deadline);
    if (!converted.problem.empty())
        log(converted.problem);
    write_all(out, converted.response);
}

}  // namespace darvaze
