#include "front.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <unistd.h>

#include "answer.h"
#include "conversion.h"
#include "html.h"
#include "lookup.h"
#include "manual_index.h"
#include "page_cache.h"
#include "page_copy.h"
#include "pages.h"
#include "query.h"
#include "search.h"
#include "spawn.h"
#include "stylesheet.h"

namespace darvaze {

namespace {

// The most pages a keyword search lists.
constexpr std::size_t max_keyword_results = 300;

// Writes an answer, whole, with its length.
void write_all(int fd, const std::string &answer) { send_answer(fd, {answer}); }

void log(const std::string &text) { std::fprintf(stderr, "darvaze: %s\n", text.c_str()); }

link_style links_of(const settings &s)
{
    link_style links;
    links.program = s.lynxcgi.empty() ? s.program : "lynxcgi:" + s.lynxcgi + s.program;
    links.stylesheet = s.stylesheet;
    return links;
}

struct request_context {
    const settings &s;
    const environment &env;
    int out;
    link_style links;
    deadline_clock::time_point deadline;
};

void answer(const request_context &c, int status, std::string_view reason, std::string_view shown = {})
{
    write_all(c.out, response(status, error_body(c.links, status, reason, shown)));
}

void page(const request_context &c, int status, const std::string &body)
{
    write_all(c.out, response(status, body));
}

// A redirection to the page of an entry, as the converter's links name it.
void redirect_to(const request_context &c, const index_entry &e)
{
    std::string target = c.links.program + "?" + page_query(e);
    std::string body = page_start(c.links, "Found") + "<H1>Found</H1>\n<P>" +
                       front_link(c.links, page_query(e), std::string(e.name) + "(" + std::string(e.section) + ")") +
                       "</P>\n" + page_end();
    write_all(c.out, response(302, "text/html; charset=utf-8", "Location: " + target + "\n", body));
}

// The converter's page with the front's bar on top, when it is one.
void send_page(const request_context &c, const manual_index &index, const index_entry &e, const std::string &answer)
{
    std::size_t body = answer.find("<BODY>");
    if (answer.rfind("Content-Type: text/html", 0) != 0 || body == std::string::npos || body > 4096) {
        write_all(c.out, answer);
        return;
    }
    std::vector<const index_entry *> also = find_pages(index, e.name, {}, c.s.sections);
    std::string bar = "\n" + page_bar(c.links, e, also);
    std::string_view whole = answer;
    send_answer(c.out, {whole.substr(0, body + 6), bar, whole.substr(body + 6)});
}

void convert(const request_context &c, const manual_index &index, const index_entry &e, const std::string &asked)
{
    page_location where{index.path_of(e), std::string(index.roots()[e.root])};
    converter_links links = links_of_settings(c.s);
    // A page converted before with the same settings (the converter is
    // the front's own program) is sent as it was, while its includes are.
    std::string key, problem;
    open_file cache;
    if (c.s.page_cache > 0) {
        cache = open_cache_directory(c.s.cache, problem);
        if (cache.ok())
            key = page_cache_key(where.path, "/proc/self/exe",
                                 links.host + "|" + links.lynxcgi + "|" + links.program + "|" + links.separator +
                                     "|" + links.stylesheet);
        if (std::optional<std::string> kept = cached_page(cache, key)) {
            send_page(c, index, e, *kept);
            return;
        }
    }
    auto started = std::chrono::system_clock::now();
    conversion converted = convert_page(c.s, links, child_environment(c.s, c.env), where, asked, c.deadline);
    if (!converted.problem.empty())
        log(converted.problem);
    for (std::size_t at = 0, end; (end = converted.messages.find('\n', at)) != std::string::npos; at = end + 1)
        log(converted.messages.substr(at, end - at));
    if (converted.converted)
        send_page(c, index, e, converted.response);
    else
        write_all(c.out, converted.response);
    if (!key.empty() && converted.converted && !converted.copied)
        keep_page(cache, key, converted.response, c.s.page_cache, converted.included, started);
}

void serve_page(const request_context &c, const manual_index &index, const request &req)
{
    std::vector<const index_entry *> found = find_pages(index, req.name, req.section, c.s.sections);
    std::string asked = req.section.empty() ? req.name : req.name + "(" + req.section + ")";
    if (found.empty() && req.section.empty()) {
        // "printf.3" names printf in section 3.
        name_search search = search_name(index, req.name, c.s.sections);
        if (!search.pages.empty()) {
            convert(c, index, *search.pages.front(), asked);
            return;
        }
    }
    if (found.empty()) {
        page(c, 404, not_found_body(c.links, index, req.name, req.section, c.s.sections));
        return;
    }
    convert(c, index, *found.front(), asked);
}

void serve_search(const request_context &c, const manual_index &index, const request &req)
{
    name_search found = search_name(index, req.text, c.s.sections);
    if (found.pages.size() == 1) {
        redirect_to(c, *found.pages.front());
        return;
    }
    // A name in several sections, names that begin so, or nothing.
    int status = found.pages.empty() && found.prefix.empty() ? 404 : 200;
    page(c, status, search_body(c.links, index, req.text, found));
}

void serve_keywords(const request_context &c, const manual_index &index, const request &req)
{
    bool more = false;
    std::vector<const index_entry *> pages = search_keywords(index, words_of(req.text, 8), max_keyword_results, more);
    page(c, 200, keywords_body(c.links, req.text, pages, more));
}

void serve_section(const request_context &c, const manual_index &index, const request &req)
{
    std::vector<const index_entry *> pages = section_pages(index, req.section);
    if (pages.empty()) {
        answer(c, 404, "There is no such section in this manual.", req.section);
        return;
    }
    page(c, 200, section_body(c.links, req.section, req.letter, pages));
}

}  // namespace

void serve(const environment &env, int out)
{
    std::string problem;
    std::optional<settings> s = read_settings(env, problem);
    if (!s) {
        log(problem);
        write_all(out, response(500, error_body(500, "The manual server is not set up correctly.", {})));
        return;
    }
    request_context c{*s, env, out, links_of(*s),
                      deadline_clock::now() + std::chrono::seconds(s->timeout)};
    // A conversion still running at the deadline ends the front with 503.
    plan_overrun({"darvaze", out,
                  with_content_length(response(
                      503, error_body(c.links, 503, "The page could not be prepared in time. Please try again later.",
                                      {}))),
                  0});
    // What fronts killed while they converted left behind.
    remove_stale_scratch_trees(s->temp);
    const char *method = env("REQUEST_METHOD");
    std::string m = method ? method : "GET";
    if (m != "GET" && m != "HEAD") {
        answer(c, 405, "Only GET and HEAD requests are answered.");
        return;
    }
    query_source source;
    if (const char *q = env("QUERY_STRING"))
        source.query_string = q;
    if (const char *p = env("PATH_INFO"))
        source.path_info = p;
    request req = parse_request(source, s->sections);
    if (req.kind == request_kind::refused) {
        answer(c, 400, "This request is refused: " + req.reason + ".", req.shown);
        return;
    }
    if (req.kind == request_kind::stylesheet) {
        write_all(out, response(200, "text/css; charset=utf-8", "Cache-Control: max-age=86400\n",
                                manual_stylesheet()));
        return;
    }
    // Everything else is answered from the index of the manual.
    std::shared_ptr<const manual_index> index = open_index(*s, c.deadline, problem);
    if (!index) {
        log("no index of the manual: " + problem);
        answer(c, 503, "The index of the manual could not be built. Please try again later.");
        return;
    }
    switch (req.kind) {
    case request_kind::contents: page(c, 200, contents_body(c.links, *index)); return;
    case request_kind::section_index: serve_section(c, *index, req); return;
    case request_kind::search: serve_search(c, *index, req); return;
    case request_kind::keywords: serve_keywords(c, *index, req); return;
    case request_kind::page: serve_page(c, *index, req); return;
    case request_kind::refused:
    case request_kind::stylesheet: return;
    }
}

}  // namespace darvaze
