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
#include "manual_index.h"
#include "pages.h"
#include "search.h"
#include "site_links.h"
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
bool write_section_indexes(const std::string &dir, std::string_view section,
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
        return write_file(dir + "/index.html", body + page_end());
    }
    bool ok = true;
    for (const auto &[i, list] : by_initial) {
        std::string body = head + bar(i, true) + "<P CLASS=\"quiet\">" + std::to_string(list.size()) + " of " +
                           std::to_string(pages.size()) + " pages</P>\n" + site_list(list, "");
        ok = write_file(dir + "/index-" + i + ".html", body + page_end()) && ok;
        if (i == initials.front())
            ok = write_file(dir + "/index.html", body + page_end()) && ok;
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

bool write_site(const site_options &options, site_report &report, std::string &problem)
{
    unsigned jobs = options.jobs ? options.jobs : std::max(1u, std::thread::hardware_concurrency());
    std::string bytes = build_index_bytes(options.manpath, nullptr, jobs, problem);
    if (bytes.empty())
        return false;
    std::shared_ptr<const manual_index> index = manual_index::from_bytes({}, problem, {}, std::move(bytes));
    if (!index)
        return false;
    std::error_code ec;
    std::filesystem::create_directories(options.out, ec);
    if (ec) {
        problem = "the site's directory " + options.out + " cannot be made: " + ec.message();
        return false;
    }
    std::vector<std::string> sections = index_sections(*index);
    std::map<std::string, std::vector<const index_entry *>> pages;
    std::vector<const index_entry *> all;
    for (const std::string &s : sections) {
        pages[s] = section_pages(*index, s);
        all.insert(all.end(), pages[s].begin(), pages[s].end());
        std::filesystem::create_directories(options.out + "/man" + s, ec);
        if (ec) {
            problem = "the directory man" + s + " cannot be made: " + ec.message();
            return false;
        }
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
    const std::string bar = "<DIV CLASS=\"bar\"><A HREF=\"../index.html\">Manual</A> <A HREF=\"index.html\">Section "
                            "index</A> <A HREF=\"../search.html\">Search</A></DIV>\n";
    auto work = [&] {
        for (std::size_t k; (k = next.fetch_add(1)) < all.size();) {
            const index_entry &e = *all[k];
            page_location where{index->path_of(e), std::string(index->roots()[e.root])};
            std::string asked = std::string(e.name) + "(" + std::string(e.section) + ")";
            conversion c = convert_page(s, links, env, where, asked,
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
            std::string html = rewrite_links(body, program, "../index.html", resolve);
            // The way back to the contents and to the search, on top of the page.
            std::size_t open = html.find("<BODY>");
            if (open != std::string::npos)
                html.insert(open + 6, "\n" + bar);
            std::string path = options.out + "/man" + std::string(e.dir_section) + "/" + file_of(e);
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
    for (const std::string &sec : sections)
        ok = write_section_indexes(options.out + "/man" + sec, sec, pages[sec]) && ok;
    ok = write_file(options.out + "/index.html", contents_page(sections, pages)) && ok;
    ok = write_file(options.out + "/search.html", search_page()) && ok;
    std::string json = "{\"pages\":[\n";
    bool first = true;
    for (const index_entry *e : all) {
        json += first ? "" : ",\n";
        first = false;
        json += "[" + json_string(e->name) + "," + json_string(e->section) + "," + json_string(e->description) + "," +
                json_string("man" + address_of_file(std::string(e->dir_section) + "/" + file_of(*e))) + "]";
    }
    json += "\n]}\n";
    ok = write_file(options.out + "/keywords.json", json) && ok;
    if (!ok)
        problem = "some of the site's own pages could not be written in " + options.out;
    return ok;
}

}  // namespace darvaze
