#include "front.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>
#include <unistd.h>

#include "answer.h"
#include "conversion.h"
#include "full_text.h"
#include "html.h"
#include "languages.h"
#include "lookup.h"
#include "manual_index.h"
#include "page_cache.h"
#include "page_copy.h"
#include "page_dress.h"
#include "pages.h"
#include "query.h"
#include "search.h"
#include "source_view.h"
#include "spawn.h"
#include "stylesheet.h"

namespace darvaze {

namespace {

// The most pages a keyword search lists.
constexpr std::size_t max_keyword_results = 300;

// Writes an answer, whole, with its length.
void write_all(int fd, const std::string &answer) { send_answer(fd, {answer}); }

void log(const std::string &text) { std::fprintf(stderr, "darvaze: %s\n", text.c_str()); }

// Writes a converted page with the front's dressing, without copying it.
void send_dressed(int fd, const std::string &answer, const page_dressing &dressing)
{
    dressed_answer dressed;
    dress_answer(answer, dressing, dressed);
    send_answer(fd, dressed.pieces);
}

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
                       front_link(c.links, page_query(e), e.name + "(" + e.section + ")") + "</P>\n" + page_end();
    write_all(c.out, response(302, "text/html; charset=utf-8", "Location: " + target + "\n", body));
}

// The converted page of an entry, dressed with the front's bar, its
// language and its other languages.
void convert(const request_context &c, const manual_index &index, const index_entry &e, const std::string &asked,
             const page_dressing &dressing)
{
    page_location where{index.path_of(e), index.roots[e.root]};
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
            send_dressed(c.out, *kept, dressing);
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
        send_dressed(c.out, converted.response, dressing);
    else
        write_all(c.out, converted.response);
    if (!key.empty() && converted.converted && !converted.copied)
        keep_page(cache, key, converted.response, c.s.page_cache, converted.included, started);
}

// The language a lang= value names among `available`, or empty.
std::string asked_language(std::string_view asked, const std::vector<std::string> &available)
{
    for (const std::string &language : available) {
        if (names_language(language, asked))
            return language;
    }
    return {};
}

std::vector<std::string> keys_of(const std::vector<counted> &counts)
{
    std::vector<std::string> out;
    for (const counted &c : counts)
        out.push_back(c.key);
    return out;
}

// The language of a request that is not for one page: the one asked for,
// else the default. False (and answered 404) for a language the manual
// does not have.
bool request_language(request_context &c, const manual_index &index, const request &req, std::string &language)
{
    language = std::string(default_language);
    if (!req.language.empty()) {
        language = asked_language(req.language, keys_of(index_languages(index)));
        if (language.empty()) {
            answer(c, 404, "The manual has no pages in this language.", req.language);
            return false;
        }
    }
    if (language != default_language)
        c.links.language = language;
    return true;
}

// The language a page is shown in, of those it has: the one asked for,
// else the best of the visitor's Accept-Language, else the default.
// Empty when none of them is there.
std::string choose_language(const request_context &c, const request &req, const std::vector<std::string> &languages)
{
    if (!req.language.empty())
        return asked_language(req.language, languages);
    const char *accept = c.env("HTTP_ACCEPT_LANGUAGE");
    std::string language = preferred_language(accept ? accept : "", languages);
    if (language.empty() && std::find(languages.begin(), languages.end(), default_language) != languages.end())
        language = std::string(default_language);
    return language;
}

// One entry per name and section: the one in `language` where there is
// one, else the first.
std::vector<index_entry> one_per_page(std::vector<index_entry> pages, std::string_view language)
{
    std::vector<index_entry> out;
    for (index_entry &e : pages) {
        auto same = std::find_if(out.begin(), out.end(), [&](const index_entry &o) {
            return o.name == e.name && o.section == e.section;
        });
        if (same == out.end())
            out.push_back(std::move(e));
        else if (e.language == language && same->language != language)
            *same = std::move(e);
    }
    return out;
}

void serve_source(const request_context &c, const manual_index &index, const index_entry &e)
{
    source_answer source = page_source(index.path_of(e), index.roots[e.root], e.name + "." + e.section, c.deadline);
    if (source.response.empty()) {
        log(source.problem);
        if (source.timed_out)
            answer(c, 503, "The page could not be read in time. Please try again later.");
        else
            answer(c, 500, "The page could not be read.");
        return;
    }
    write_all(c.out, source.response);
}

void serve_page(request_context &c, const manual_index &index, const request &req)
{
    std::string asked = req.section.empty() ? req.name : req.name + "(" + req.section + ")";
    // The page in every language; "printf.3" names printf in section 3.
    std::vector<index_entry> found = find_pages(index, req.name, req.section, c.s.sections, "");
    if (found.empty() && req.section.empty())
        found = search_name(index, req.name, c.s.sections, "").pages;
    if (found.empty() && index.stale) {
        // The tree has changed since the index was built: the page may be new.
        std::string problem;
        std::string key = name_key(req.name);
        std::optional<manual_index> listed = listing_index(
            index.roots, [&](std::string_view name) { return has_name_key(name, key); }, false, 1, problem);
        if (listed)
            found = find_pages(*listed, req.name, req.section, c.s.sections, "");
        if (!found.empty()) {
            start_index_update(c.s, problem);
            serve_page(c, *listed, req);
            return;
        }
    }
    std::vector<std::string> languages = languages_of(found);
    bool by_accept = req.language.empty();
    std::string language = choose_language(c, req, languages);
    if (language.empty()) {
        // Not in the language asked for (or none): where the page is.
        std::string shown = req.language.empty() ? std::string(default_language) : req.language;
        if (!req.language.empty() && well_formed_language(req.language))
            c.links.language = req.language;
        page(c, 404, not_found_body(c.links, index, req.name, req.section, c.s.sections, shown));
        return;
    }
    if (language != default_language)
        c.links.language = language;
    std::vector<index_entry> pages = in_language(found, language);
    const index_entry &e = pages.front();
    if (changed_since_indexed(index, e)) {
        // Edited in place: the index learns its new text.
        std::string problem;
        start_index_update(c.s, problem);
    }
    if (req.source) {
        serve_source(c, index, e);
        return;
    }
    std::vector<index_entry> translations = find_pages(index, e.name, e.section, c.s.sections, "");
    page_dressing dressing;
    dressing.language = html_language(e.language);
    dressing.head = alternate_links(c.links, e, translations);
    dressing.bar = page_bar(c.links, e, find_pages(index, e.name, {}, c.s.sections, language), translations);
    dressing.varies_by_language = by_accept && languages.size() > 1;
    convert(c, index, e, asked, dressing);
}

void serve_search(request_context &c, const manual_index &index, const request &req)
{
    std::string language;
    if (!request_language(c, index, req, language))
        return;
    // A name in any language, in the one asked for where it has that.
    name_search found = search_name(index, req.text, c.s.sections, "");
    found.pages = one_per_page(std::move(found.pages), language);
    found.prefix = one_per_page(std::move(found.prefix), language);
    if (found.pages.size() == 1) {
        // The page as a link to it would show it: in the language asked
        // for, else in the one the visitor reads when it has that.
        index_entry target = found.pages.front();
        if (req.language.empty() || target.language != language) {
            std::vector<index_entry> all = find_pages(index, target.name, target.section, c.s.sections, "");
            request plain = req;
            plain.language.clear();
            if (!choose_language(c, plain, languages_of(all)).empty())
                target.language = std::string(default_language);
        }
        redirect_to(c, target);
        return;
    }
    // A name in several sections, names that begin so, or nothing: then
    // the pages whose text holds the words.
    text_results hits;
    if (found.pages.empty() && found.prefix.empty() && index.complete) {
        text_query query = parse_text_query(req.text);
        if (query.problem.empty())
            hits = search_text(index, query, {}, req.language.empty() ? "" : language, 0);
        if (!hits.problem.empty())
            log("the full-text search failed: " + hits.problem);
    }
    int status = found.pages.empty() && found.prefix.empty() && hits.hits.empty() ? 404 : 200;
    page(c, status, search_body(c.links, index, req.text, found, hits));
}

void serve_keywords(request_context &c, const manual_index &index, const request &req)
{
    std::string language;
    if (!req.language.empty() && !request_language(c, index, req, language))
        return;
    bool more = false;
    std::vector<index_entry> pages =
        search_keywords(index, words_of(req.text, 8), max_keyword_results, more, language);
    page(c, 200, keywords_body(c.links, req.text, pages, more));
}

void serve_full_text(request_context &c, const manual_index &index, const request &req)
{
    text_search_page a;
    if (!req.language.empty() && !request_language(c, index, req, a.language))
        return;
    a.searched = req.text;
    a.section = req.section;
    a.page = req.page;
    a.sections = index_sections(index, a.language);
    a.languages = index_languages(index);
    text_query query = parse_text_query(req.text);
    int status = 200;
    if (!query.problem.empty()) {
        a.problem = query.problem;
        status = 400;
    } else if (!index.complete) {
        a.problem = "The index of the manual is being built; the full-text search is there in a minute or two.";
        status = 503;
    } else {
        a.results = search_text(index, query, a.section, a.language, a.page);
        if (!a.results.problem.empty()) {
            log("the full-text search failed: " + a.results.problem);
            a.problem = "The search could not be run. Please try again later.";
            status = 503;
        }
    }
    page(c, status, text_search_body(c.links, a));
}

void serve_section(request_context &c, const manual_index &index, const request &req)
{
    std::string language;
    if (!request_language(c, index, req, language))
        return;
    if (section_initials(index, req.section, language, {}).empty()) {
        answer(c, 404, "There is no such section in this manual.", req.section);
        return;
    }
    page(c, 200, section_body(c.links, index, req.section, language, req.letter));
}

void serve_contents(request_context &c, const manual_index &index, const request &req)
{
    std::string language;
    if (!request_language(c, index, req, language))
        return;
    page(c, 200, contents_body(c.links, index, language));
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
    // Everything else is answered from the index of the manual (a page
    // by name needs only the pages of that name while there is none:
    // "printf.3" names printf too).
    std::function<bool(std::string_view)> wanted;
    std::vector<std::string> keys = {name_key(req.name)};
    for (const auto &[name, section] : name_readings(req.name))
        keys.push_back(name_key(name));
    if (req.kind == request_kind::page) {
        wanted = [&](std::string_view name) {
            return std::any_of(keys.begin(), keys.end(), [&](const std::string &k) { return has_name_key(name, k); });
        };
    }
    std::vector<std::string> notes;
    std::optional<manual_index> index = open_index(*s, wanted, problem, notes);
    for (const std::string &note : notes)
        log(note);
    if (!index) {
        log("no index of the manual: " + problem);
        answer(c, 503, "The index of the manual could not be read. Please try again later.");
        return;
    }
    switch (req.kind) {
    case request_kind::contents: serve_contents(c, *index, req); return;
    case request_kind::section_index: serve_section(c, *index, req); return;
    case request_kind::search: serve_search(c, *index, req); return;
    case request_kind::keywords: serve_keywords(c, *index, req); return;
    case request_kind::full_text: serve_full_text(c, *index, req); return;
    case request_kind::page: serve_page(c, *index, req); return;
    case request_kind::refused:
    case request_kind::stylesheet: return;
    }
}

}  // namespace darvaze
