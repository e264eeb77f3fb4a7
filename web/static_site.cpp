#include "static_site.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "conversion.h"
#include "html.h"
#include "languages.h"
#include "manual_index.h"
#include "page_dress.h"
#include "pages.h"
#include "search.h"
#include "site_links.h"
#include "site_pages.h"
#include "stylesheet.h"

namespace darvaze {

namespace {

// The address the converter is told to link to; every link that begins
// with it is rewritten.
const char link_host[] = "static.invalid";
const char link_program[] = "/manual";

bool write_file(const std::string &path, std::string_view data)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    std::size_t done = 0;
    while (done < data.size()) {
        ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            close(fd);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return close(fd) == 0;
}

}  // namespace

std::string json_string(std::string_view text)
{
    static const char hex[] = "0123456789abcdef";
    std::string out = "\"";
    for (char c : text) {
        auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20 || c == '<' || c == '>' || c == '&') {
            out += "\\u00";
            out += hex[u >> 4];
            out += hex[u & 15];
        } else {
            out += c;
        }
    }
    return out + "\"";
}

bool write_site(const site_options &options, site_report &report, std::string &problem)
{
    unsigned jobs = options.jobs ? options.jobs : std::max(1u, std::thread::hardware_concurrency());
    std::optional<manual_index> index = listing_index(options.manpath, {}, true, jobs, problem);
    if (!index)
        return false;
    std::error_code ec;
    std::filesystem::create_directories(options.out, ec);
    if (ec) {
        problem = "the site's directory " + options.out + " cannot be made: " + ec.message();
        return false;
    }
    // Every page of every language, and its directory.
    std::vector<std::vector<index_entry>> listed;
    for (const counted &language : index_languages(*index)) {
        for (const counted &section : index_sections(*index, language.key)) {
            listed.push_back(section_pages(*index, section.key, language.key, {}));
            std::string dir = options.out + "/" + std::filesystem::path(site_file_of(listed.back().front()))
                                                      .parent_path()
                                                      .string();
            std::filesystem::create_directories(dir, ec);
            if (ec) {
                problem = "the directory " + dir + " cannot be made: " + ec.message();
                return false;
            }
        }
    }
    std::vector<const index_entry *> all;
    std::map<std::pair<std::string, std::string>, std::vector<const index_entry *>> translations;
    std::set<std::int64_t> written;
    for (const std::vector<index_entry> &pages : listed) {
        for (const index_entry &e : pages) {
            all.push_back(&e);
            written.insert(e.id);
            translations[{e.name, e.section}].push_back(&e);
        }
    }
    // Which file stands for a page, so that a link finds it: the page in
    // the linking page's language, else in the default one. Links repeat
    // from page to page: each is looked up once.
    std::map<std::tuple<std::string, std::string, std::string>, std::optional<index_entry>> resolved;
    std::mutex resolved_lock;
    auto target_of = [&](const std::string &language, std::string_view section,
                         std::string_view name) -> std::optional<index_entry> {
        std::lock_guard<std::mutex> hold(resolved_lock);
        std::tuple<std::string, std::string, std::string> key{language, std::string(section), std::string(name)};
        auto known = resolved.find(key);
        if (known != resolved.end())
            return known->second;
        std::optional<index_entry> found;
        for (const std::string &l : {language, std::string(default_language)}) {
            for (const index_entry &e : find_pages(*index, name, section, options.sections, l)) {
                if (written.count(e.id)) {
                    found = e;
                    break;
                }
            }
            if (found)
                break;
        }
        resolved[key] = found;
        return found;
    };
    settings s;
    s.parvane = options.parvane;
    s.temp = options.temp;
    converter_links links{link_host, {}, link_program, '?', "../manual.css"};
    std::string program = std::string("http://") + link_host + link_program;
    std::vector<std::string> env = {"PATH=/usr/bin:/bin"};
    for (const char *name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "SOURCE_DATE_EPOCH"}) {
        if (const char *v = std::getenv(name))
            env.push_back(std::string(name) + "=" + v);
    }
    std::atomic<std::size_t> next{0}, failed{0}, invalid{0}, copied{0};
    std::mutex problems_lock;
    auto work = [&] {
        for (std::size_t k; (k = next.fetch_add(1)) < all.size();) {
            const index_entry &e = *all[k];
            page_location where{index->path_of(e), index->roots[e.root]};
            std::string asked = e.name + "(" + e.section + ")";
            converter_links page_links = links;
            page_links.stylesheet = site_root_from(e) + "manual.css";
            conversion c = convert_page(s, page_links, env, where, asked,
                                        deadline_clock::now() + std::chrono::seconds(options.timeout));
            std::size_t split = c.response.find("\n\n");
            std::string_view head = std::string_view(c.response).substr(0, split);
            std::string_view body = split == std::string::npos ? std::string_view() : std::string_view(c.response).substr(split + 2);
            bool error = head.rfind("Status: ", 0) == 0;
            if (error) {
                ++failed;
                std::lock_guard<std::mutex> hold(problems_lock);
                if (report.problems.size() < 20)
                    report.problems.push_back(where.path + ": " + c.problem);
            } else if (body.find("<TITLE>Invalid Manpage</TITLE>") != std::string_view::npos) {
                ++invalid;
            }
            copied += c.copied;
            page_resolver resolve = [&](std::string_view section, std::string_view name) -> std::optional<std::string> {
                std::optional<index_entry> target = target_of(e.language, section, name);
                if (!target)
                    return std::nullopt;
                return site_link(e, *target);
            };
            std::string html = rewrite_links(body, program, site_root_from(e) + "index.html", resolve);
            // Its language, its other languages and the way back to the
            // contents and to the search, on top of the page.
            html = dress_document(html, site_dressing(e, translations[{e.name, e.section}]));
            std::string path = options.out + "/" + site_file_of(e);
            if (!write_file(path, html)) {
                ++failed;
                std::lock_guard<std::mutex> hold(problems_lock);
                report.problems.push_back(path + ": cannot be written");
            }
        }
    };
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < jobs; ++t)
        pool.emplace_back(work);
    for (std::thread &t : pool)
        t.join();
    report.pages = all.size();
    report.failed = failed;
    report.invalid = invalid;
    report.copied = copied;

    bool ok = write_file(options.out + "/manual.css", manual_stylesheet());
    for (const site_file &f : site_index_files(all))
        ok = write_file(options.out + "/" + f.path, f.content) && ok;
    if (!ok)
        problem = "some of the site's own pages could not be written in " + options.out;
    return ok;
}

}  // namespace darvaze
