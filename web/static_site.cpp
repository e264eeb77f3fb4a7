#include "static_site.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <thread>

#include "conversion.h"
#include "html.h"
#include "languages.h"
#include "manual_index.h"
#include "page_dress.h"
#include "pages.h"
#include "search.h"
#include "site_files.h"
#include "site_links.h"
#include "site_pages.h"
#include "spawn.h"
#include "stylesheet.h"
#include "workers.h"

namespace darvaze {

namespace {

// The address the converter is told to link to; every link that begins
// with it is rewritten.
const char link_host[] = "static.invalid";
const char link_program[] = "/manual";

// Writes a file of the site; a failure is told on standard error.
bool write_file(const site_directory &dir, const std::string &name, std::string_view data)
{
    std::string problem;
    if (write_site_file(dir, name, data, problem))
        return true;
    std::fprintf(stderr, "darvaze-static: %s\n", problem.c_str());
    return false;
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

namespace {

// What became of one page, as a worker tells it to the parent: "F I C"
// (failed, invalid, copied: 0 or 1 each) and the problem, if any.
struct page_outcome {
    bool failed = false, invalid = false, copied = false;
    std::string problem;
};

std::string told(const page_outcome &o)
{
    return std::string(o.failed ? "1" : "0") + (o.invalid ? " 1" : " 0") + (o.copied ? " 1 " : " 0 ") + o.problem;
}

page_outcome heard(const std::string &line)
{
    page_outcome o;
    if (line.size() < 6)
        return {true, false, false, "the worker's answer was cut short"};
    o.failed = line[0] == '1';
    o.invalid = line[2] == '1';
    o.copied = line[4] == '1';
    o.problem = line.substr(6);
    return o;
}

// The site's directories, opened once each: "man1", "de/man1".
class site_directories {
public:
    explicit site_directories(const site_directory &site) : site_(site) {}

    // The directory of a relative path ("de/man1/ls.1.html" -> "de/man1"),
    // each component made and opened in the one before; null on failure.
    const site_directory *of(const std::string &file, std::string &problem)
    {
        std::size_t slash = file.rfind('/');
        if (slash == std::string::npos)
            return &site_;
        std::string dir = file.substr(0, slash);
        auto found = dirs_.find(dir);
        if (found != dirs_.end())
            return &found->second;
        const site_directory *parent = of(dir, problem);
        if (!parent)
            return nullptr;
        std::optional<site_directory> made =
            open_site_directory(*parent, dir.substr(dir.rfind('/') == std::string::npos ? 0 : dir.rfind('/') + 1),
                                problem);
        return made ? &dirs_.emplace(dir, std::move(*made)).first->second : nullptr;
    }

private:
    const site_directory &site_;
    std::map<std::string, site_directory> dirs_;
};

std::string base_name(const std::string &file) { return file.substr(file.rfind('/') + 1); }

}  // namespace

bool write_site(const site_options &options, site_report &report, std::string &problem)
{
    unsigned jobs = options.jobs ? options.jobs : std::max(1u, std::thread::hardware_concurrency());
    std::optional<manual_index> index = listing_index(options.manpath, {}, true, jobs, problem);
    if (!index)
        return false;
    std::optional<site_directory> site = open_site(options.out, problem);
    if (!site)
        return false;
    // Every page of every language, and the directory it lies in.
    site_directories dirs(*site);
    std::vector<std::vector<index_entry>> listed;
    for (const counted &language : index_languages(*index)) {
        for (const counted &section : index_sections(*index, language.key))
            listed.push_back(section_pages(*index, section.key, language.key, {}));
    }
    std::vector<const index_entry *> all;
    std::map<std::pair<std::string, std::string>, std::vector<const index_entry *>> translations;
    std::set<std::int64_t> written;
    for (const std::vector<index_entry> &pages : listed) {
        for (const index_entry &e : pages) {
            if (!dirs.of(site_file_of(e), problem))
                return false;
            all.push_back(&e);
            written.insert(e.id);
            translations[{e.name, e.section}].push_back(&e);
        }
    }
    // Which file stands for a page, so that a link finds it: the page in
    // the linking page's language, else in the default one.
    auto target_of = [&](const std::string &language, std::string_view section,
                         std::string_view name) -> std::optional<index_entry> {
        for (const std::string &l : {language, std::string(default_language)}) {
            for (const index_entry &e : find_pages(*index, name, section, options.sections, l)) {
                if (written.count(e.id))
                    return e;
            }
        }
        return std::nullopt;
    };
    settings s;
    s.manpath = options.manpath;
    s.temp = options.temp;
    converter_links links{link_host, {}, link_program, '?', "../manual.css"};
    std::string program = std::string("http://") + link_host + link_program;
    std::vector<std::string> env = {"PATH=/usr/bin:/bin"};
    auto write_page = [&](const index_entry &e, std::string_view body) {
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
        std::string problem;
        std::string file = site_file_of(e);
        const site_directory *dir = dirs.of(file, problem);
        if (dir && write_site_file(*dir, base_name(file), html, problem))
            return std::string();
        return problem;
    };
    // In a worker process: one page converted and written.
    auto work = [&](std::size_t k) {
        const index_entry &e = *all[k];
        page_location where{index->path_of(e), index->roots[e.root]};
        std::string asked = e.name + "(" + e.section + ")";
        converter_links page_links = links;
        page_links.stylesheet = site_root_from(e) + "manual.css";
        conversion c = convert_page(s, page_links, env, where, asked,
                                    deadline_clock::now() + std::chrono::seconds(options.timeout));
        if (!c.messages.empty()) {
            std::string named;
            for (std::size_t at = 0, end; (end = c.messages.find('\n', at)) != std::string::npos; at = end + 1)
                named += "darvaze-static: " + c.messages.substr(at, end - at + 1);
            std::fwrite(named.data(), 1, named.size(), stderr);
            std::fflush(stderr);
        }
        std::size_t split = c.response.find("\n\n");
        std::string_view head = std::string_view(c.response).substr(0, split);
        std::string_view body = split == std::string::npos ? std::string_view() : std::string_view(c.response).substr(split + 2);
        page_outcome o;
        o.copied = c.copied;
        if (head.rfind("Status: ", 0) == 0) {
            o.failed = true;
            o.problem = where.path + ": " + c.problem;
        } else if (body.find("<TITLE>Invalid Manpage</TITLE>") != std::string_view::npos) {
            o.invalid = true;
        }
        std::string unwritten = write_page(e, body);
        if (!unwritten.empty()) {
            o.failed = true;
            o.problem = unwritten;
        }
        return told(o);
    };
    auto note = [&](const page_outcome &o) {
        report.failed += o.failed;
        report.invalid += o.invalid;
        report.copied += o.copied;
        if (o.failed && report.problems.size() < 20)
            report.problems.push_back(o.problem);
    };
    auto done = [&](std::size_t, const std::string &line) { note(heard(line)); };
    // A page whose worker ended before it was done gets an error page.
    auto lost = [&](std::size_t k, const std::string &why) {
        const index_entry &e = *all[k];
        std::string path = index->path_of(e);
        std::fprintf(stderr, "darvaze-static: %s: not converted: %s\n", path.c_str(), why.c_str());
        page_outcome o{true, false, false, path + ": not converted: " + why};
        std::string answer = response(500, error_body(500, "The page could not be converted.", {}));
        std::string unwritten = write_page(e, std::string_view(answer).substr(answer.find("\n\n") + 2));
        if (!unwritten.empty())
            o.problem += "; " + unwritten;
        note(o);
    };
    // A conversion beyond its time ends its worker, which the parent
    // replaces; the converter's messages name their page.
    plan_overrun({"darvaze-static", -1, {}, 3});
    if (!run_workers(all.size(), jobs, work, done, lost, problem))
        return false;
    report.pages = all.size();

    bool ok = write_file(*site, "manual.css", manual_stylesheet());
    for (const site_file &f : site_index_files(all)) {
        const site_directory *dir = dirs.of(f.path, problem);
        ok = dir && write_file(*dir, base_name(f.path), f.content) && ok;
    }
    if (!ok)
        problem = "some of the site's own pages could not be written in " + options.out;
    return ok;
}

}  // namespace darvaze
