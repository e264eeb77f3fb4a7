#include "static_site.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <thread>

#include "conversion.h"
#include "html.h"
#include "manual_index.h"
#include "pages.h"
#include "search.h"
#include "site_files.h"
#include "site_links.h"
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

std::string file_of(const index_entry &e)
{
    return std::string(e.name) + "." + std::string(e.section) + ".html";
}

// The site's own pages share the front's frame, with relative links.
std::string site_start(std::string_view up, std::string_view title)
{
    std::string u(up);
    return "<!DOCTYPE html>\n<HTML LANG=\"en\"><HEAD><META CHARSET=\"utf-8\">\n"
           "<META NAME=\"viewport\" CONTENT=\"width=device-width, initial-scale=1\">\n<TITLE>" +
           escape_text(title) + "</TITLE>\n<LINK REL=\"stylesheet\" HREF=\"" + u +
           "manual.css\">\n</HEAD>\n<BODY>\n<DIV CLASS=\"bar\"><A HREF=\"" + u +
           "index.html\">Manual</A>\n<FORM METHOD=\"GET\" ACTION=\"" + u +
           "search.html\" ROLE=\"search\"><INPUT TYPE=\"search\" NAME=\"q\" "
           "PLACEHOLDER=\"name or keywords\" ARIA-LABEL=\"Search\"><BUTTON TYPE=\"submit\">Search</BUTTON>"
           "</FORM></DIV>\n";
}

std::string site_list(const std::vector<const index_entry *> &pages, std::string_view dir)
{
    std::string out = "<UL CLASS=\"pages\">\n";
    for (const index_entry *e : pages) {
        std::string target = std::string(dir) + address_of_file(file_of(*e));
        out += "<LI><A HREF=\"" + escape(target) + "\">" + escape_text(e->name) + "(" + escape(e->section) + ")</A>";
        if (!e->description.empty())
            out += " <SPAN CLASS=\"what\">&mdash; " + escape_text(e->description) + "</SPAN>";
        out += "</LI>\n";
    }
    return out + "</UL>\n";
}

std::string section_heading(std::string_view section)
{
    std::string title = "Section " + std::string(section);
    std::string_view subtitle = section_title(section);
    if (!subtitle.empty())
        title += ": " + std::string(subtitle);
    return title;
}

// The index of one section: one file, or one per initial.
bool write_section_indexes(const site_directory &dir, std::string_view section,
                           const std::vector<const index_entry *> &pages)
{
    std::string title = section_heading(section);
    std::vector<std::string> initials;
    std::map<std::string, std::vector<const index_entry *>> by_initial;
    for (const index_entry *e : pages)
        by_initial[initial_of(e->name)].push_back(e);
    for (const auto &[i, _] : by_initial)
        initials.push_back(i);
    auto bar = [&](std::string_view current, bool split) {
        std::string out = "<NAV CLASS=\"letters\" ARIA-LABEL=\"Initials\">";
        for (const std::string &i : initials) {
            std::string label = i == "0" ? "#" : std::string(1, static_cast<char>(i[0] - 'a' + 'A'));
            std::string target = split ? "index-" + i + ".html" : "#initial-" + i;
            if (i == current)
                out += "<STRONG>" + label + "</STRONG> ";
            else
                out += "<A HREF=\"" + target + "\">" + label + "</A> ";
        }
        return out + "</NAV>\n";
    };
    std::string head = site_start("../", title) + "<H1>" + escape(title) + "</H1>\n";
    if (pages.size() <= max_pages_at_once) {
        std::string body = head + bar({}, false);
        for (const auto &[i, list] : by_initial)
            body += "<H2 ID=\"initial-" + i + "\">" + (i == "0" ? std::string("#") : std::string(1, static_cast<char>(i[0] - 'a' + 'A'))) +
                    "</H2>\n" + site_list(list, "");
        return write_file(dir, "index.html", body + page_end());
    }
    bool ok = true;
    for (const auto &[i, list] : by_initial) {
        std::string body = head + bar(i, true) + "<P CLASS=\"quiet\">" + std::to_string(list.size()) + " of " +
                           std::to_string(pages.size()) + " pages</P>\n" + site_list(list, "");
        ok = write_file(dir, "index-" + i + ".html", body + page_end()) && ok;
        if (i == initials.front())
            ok = write_file(dir, "index.html", body + page_end()) && ok;
    }
    return ok;
}

std::string contents_page(const std::vector<std::string> &sections,
                          const std::map<std::string, std::vector<const index_entry *>> &pages)
{
    std::string body = site_start("", "Manual pages") + "<H1>Manual pages</H1>\n<H2>Sections</H2>\n";
    body += "<TABLE CLASS=\"sections\">\n";
    for (const std::string &s : sections) {
        body += "<TR><TD><A HREF=\"man" + escape(address_of_file(s)) + "/index.html\">Section " + escape(s) +
                "</A></TD><TD>" + escape(section_title(s)) + " <SPAN CLASS=\"quiet\">(" +
                std::to_string(pages.at(s).size()) + ")</SPAN></TD></TR>\n";
    }
    return body + "</TABLE>\n<P><A HREF=\"search.html\">Search the names and descriptions</A></P>\n" + page_end();
}

// The search page: it reads keywords.json and lists the pages whose name
// or description holds every word typed; the page's own text is built
// with text nodes only.
std::string search_page()
{
    return site_start("", "Search the manual") + R"(<H1>Search the manual</H1>
<P><INPUT TYPE="search" ID="words" PLACEHOLDER="name or keywords" ARIA-LABEL="Words" AUTOFOCUS></P>
<P ID="count" CLASS="quiet">Loading the index&hellip;</P>
<UL ID="found" CLASS="pages"></UL>
<SCRIPT>
(function () {
  var input = document.getElementById('words');
  var count = document.getElementById('count');
  var found = document.getElementById('found');
  var pages = [];
  function show() {
    var words = input.value.toLowerCase().split(/\s+/).filter(function (w) { return w.length > 0; });
    while (found.firstChild) found.removeChild(found.firstChild);
    if (words.length === 0) { count.textContent = pages.length + ' pages'; return; }
    var byName = [], byText = [];
    pages.forEach(function (p) {
      var name = p[0].toLowerCase(), text = p[2].toLowerCase(), inName = false;
      for (var i = 0; i < words.length; i++) {
        var n = name.indexOf(words[i]) >= 0;
        if (!n && text.indexOf(words[i]) < 0) return;
        inName = inName || n;
      }
      (name === words.join(' ') ? byName : inName ? byName : byText).push(p);
    });
    byName.sort(function (a, b) { return a[0].length - b[0].length; });
    var all = byName.concat(byText);
    count.textContent = all.length + (all.length === 1 ? ' page' : ' pages');
    all.slice(0, 300).forEach(function (p) {
      var li = document.createElement('li');
      var a = document.createElement('a');
      a.href = p[3];
      a.textContent = p[0] + '(' + p[1] + ')';
      li.appendChild(a);
      if (p[2]) {
        var what = document.createElement('span');
        what.className = 'what';
        what.textContent = ' \u2014 ' + p[2];
        li.appendChild(what);
      }
      found.appendChild(li);
    });
  }
  input.addEventListener('input', show);
  var asked = new URLSearchParams(location.search).get('q');
  if (asked) input.value = asked;
  fetch('keywords.json').then(function (r) { return r.json(); }).then(function (data) {
    pages = data.pages;
    show();
  }).catch(function () {
    count.textContent = 'The index could not be loaded (a browser may refuse to read it from a local file; serve the site over HTTP).';
  });
})();
</SCRIPT>
)" + page_end();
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

}  // namespace

bool write_site(const site_options &options, site_report &report, std::string &problem)
{
    unsigned jobs = options.jobs ? options.jobs : std::max(1u, std::thread::hardware_concurrency());
    std::string bytes = build_index_bytes(options.manpath, nullptr, jobs, problem);
    if (bytes.empty())
        return false;
    std::shared_ptr<const manual_index> index = manual_index::from_bytes({}, problem, {}, std::move(bytes));
    if (!index)
        return false;
    std::optional<site_directory> site = open_site(options.out, problem);
    if (!site)
        return false;
    std::vector<std::string> sections = index_sections(*index);
    std::map<std::string, std::vector<const index_entry *>> pages;
    std::vector<const index_entry *> all;
    // The site's directories: one per section, and one per section
    // directory the pages lie in (xtra(3x) in man3), each opened once.
    std::map<std::string, site_directory> dirs;
    auto directory = [&](const std::string &name) -> const site_directory * {
        auto found = dirs.find(name);
        if (found != dirs.end())
            return &found->second;
        std::optional<site_directory> made = open_site_directory(*site, name, problem);
        return made ? &dirs.emplace(name, std::move(*made)).first->second : nullptr;
    };
    for (const std::string &s : sections) {
        pages[s] = section_pages(*index, s);
        all.insert(all.end(), pages[s].begin(), pages[s].end());
        if (!directory("man" + s))
            return false;
    }
    for (const index_entry *e : all) {
        if (!directory("man" + std::string(e->dir_section)))
            return false;
    }
    // Which file stands for a page, so that a link finds it.
    std::set<const index_entry *> written(all.begin(), all.end());
    page_resolver resolve = [&](std::string_view section, std::string_view name) -> std::optional<std::string> {
        for (const index_entry *e : find_pages(*index, name, section, options.sections)) {
            if (written.count(e))
                return "../man" + address_of_file(std::string(e->dir_section) + "/" + file_of(*e));
        }
        return std::nullopt;
    };
    settings s;
    s.manpath = options.manpath;
    s.temp = options.temp;
    converter_links links{link_host, {}, link_program, '?', "../manual.css"};
    std::string program = std::string("http://") + link_host + link_program;
    std::vector<std::string> env = {"PATH=/usr/bin:/bin"};
    const std::string bar = "<DIV CLASS=\"bar\"><A HREF=\"../index.html\">Manual</A> <A HREF=\"index.html\">Section "
                            "index</A> <A HREF=\"../search.html\">Search</A></DIV>\n";
    auto write_page = [&](const index_entry &e, std::string_view body) {
        std::string html = rewrite_links(body, program, "../index.html", resolve);
        // The way back to the contents and to the search, on top of the page.
        std::size_t open = html.find("<BODY>");
        if (open != std::string::npos)
            html.insert(open + 6, "\n" + bar);
        std::string problem;
        if (write_site_file(dirs.at("man" + std::string(e.dir_section)), file_of(e), html, problem))
            return std::string();
        return problem;
    };
    // In a worker process: one page converted and written.
    auto work = [&](std::size_t k) {
        const index_entry &e = *all[k];
        page_location where{index->path_of(e), std::string(index->roots()[e.root])};
        std::string asked = std::string(e.name) + "(" + std::string(e.section) + ")";
        conversion c = convert_page(s, links, env, where, asked,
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
    for (const std::string &sec : sections)
        ok = write_section_indexes(dirs.at("man" + sec), sec, pages[sec]) && ok;
    ok = write_file(*site, "index.html", contents_page(sections, pages)) && ok;
    ok = write_file(*site, "search.html", search_page()) && ok;
    std::string json = "{\"pages\":[\n";
    bool first = true;
    for (const index_entry *e : all) {
        json += first ? "" : ",\n";
        first = false;
        json += "[" + json_string(e->name) + "," + json_string(e->section) + "," + json_string(e->description) + "," +
                json_string("man" + address_of_file(std::string(e->dir_section) + "/" + file_of(*e))) + "]";
    }
    json += "\n]}\n";
    ok = write_file(*site, "keywords.json", json) && ok;
    if (!ok)
        problem = "some of the site's own pages could not be written in " + options.out;
    return ok;
}

}  // namespace darvaze
