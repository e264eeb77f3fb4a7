/*
 * Builds in memory the parts of a static site that are not manual pages themselves: contents,
 * section indexes, the search page and its data, and the links placed around each converted page.
 * site_index_files groups the entries by language and section, sorts them, and has the page
 * builders add name and content pairs to one list; nothing is written to disk here. The addresses
 * are relative, so they depend on how deep a page lies, and site_file_of settles that layout for
 * the code that links to a manual page from elsewhere. The script of the search page reads
 * keywords.json by position, so the two have to change together.
 */
#include "site_pages.h"

#include <algorithm>
#include <map>

#include "html.h"
#include "languages.h"
#include "pages.h"
#include "site_links.h"
#include "static_site.h"

namespace darvaze {

namespace {

// The default language lies at the site's root and adds nothing; another one gets a directory,
// "de" giving "de/".
std::string language_dir(std::string_view language)
{
    return language == default_language ? std::string() : std::string(language) + "/";
}

// The site's own pages share the front's frame, with relative links;
// `up` leads to the site's root.
std::string site_start(std::string_view up, std::string_view title)
{
    std::string u(up);
    return "<!DOCTYPE html>\n<HTML LANG=\"en\"><HEAD><META CHARSET=\"utf-8\">\n"
           "<META NAME=\"viewport\" CONTENT=\"width=device-width, initial-scale=1\">\n<TITLE>" +
           escape_text(title) + "</TITLE>\n<LINK REL=\"stylesheet\" HREF=\"" + u +
           "manual.css\">\n</HEAD>\n<BODY>\n<DIV CLASS=\"bar\"><A HREF=\"" + u +
           "index.html\">Manual</A>\n<FORM METHOD=\"GET\" ACTION=\"" + u +
           "search.html\" ROLE=\"search\"><INPUT TYPE=\"search\" NAME=\"q\" "
           "PLACEHOLDER=\"ls, printf(3), keywords\" ARIA-LABEL=\"Search\"><BUTTON TYPE=\"submit\">Search</BUTTON>"
           "</FORM></DIV>\n";
}

// The links are bare file names, such as "ls.1.html", so the list works only in a page that lies
// in the same directory as the manual pages it names. The name is put together as the last part of
// site_file_of is, and the two must stay alike.
std::string site_list(const std::vector<const index_entry *> &pages)
{
    std::string out = "<UL CLASS=\"pages\">\n";
    for (const index_entry *e : pages) {
        out += "<LI><A HREF=\"" + escape(address_of_file(e->name + "." + e->section + ".html")) + "\">" +
               escape_text(e->name) + "(" + escape(e->section) + ")</A>";
        if (!e->description.empty())
            out += " <SPAN CLASS=\"what\">&mdash; " + escape_text(e->description) + "</SPAN>";
        out += "</LI>\n";
    }
    return out + "</UL>\n";
}

std::string section_heading(std::string_view section, std::string_view language)
{
    std::string title = "Section " + std::string(section);
    std::string_view subtitle = section_title(section);
    if (!subtitle.empty())
        title += ": " + std::string(subtitle);
    if (language != default_language)
        title += " (" + language_name(language) + ")";
    return title;
}

// Changes ASCII letters only and does not depend on the locale; bytes of other characters pass
// through unchanged.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The initial a name is listed under: "a" to "z" or "0"; within a
// letter (`depth` 2), "ga" to "gz" or "g0".
std::string initial_of(std::string_view name, int depth)
{
    // "ls" gives "l" at depth 1 and "ls" at depth 2. "g++" and a bare "g" give "g0" at depth 2, as
    // neither has a letter in second place. A name that starts with something else, such as
    // "_exit", gives "0" at either depth, and so does an empty one.
    char first = name.empty() ? '0' : lower(name[0]);
    if (first < 'a' || first > 'z')
        return "0";
    if (depth == 1)
        return std::string(1, first);
    char second = name.size() > 1 ? lower(name[1]) : '0';
    return std::string(1, first) + (second >= 'a' && second <= 'z' ? second : '0');
}

using groups = std::map<std::string, std::vector<const index_entry *>>;

// Groups in the order of the bar: the letters, then "#".
std::vector<std::string> bar_order(const groups &g)
{
    std::vector<std::string> out;
    for (const auto &[key, _] : g)
        out.push_back(key);
    // The map sorts "0" before the letters, so it has to be moved: "0", "a", "b" becomes "a", "b",
    // "0". Looking at the last character serves both depths, as "g0" goes behind "ga" in the same
    // way. The partition is stable, so the letters stay sorted.
    std::stable_partition(out.begin(), out.end(), [](const std::string &k) { return k.back() != '0'; });
    return out;
}

// With `split` the links lead to files of their own, such as "index-g.html"; without it, to
// headings in the same page, such as "#initial-g". Those names have to match the files and the IDs
// that section_indexes writes. The current key is shown without a link, and an empty `current`
// matches no key, which suits the page that shows all initials.
std::string letters_bar(const std::vector<std::string> &keys, std::string_view current, bool split,
                        std::string_view label)
{
    std::string out = "<NAV CLASS=\"letters\" ARIA-LABEL=\"" + std::string(label) + "\">";
    for (const std::string &k : keys) {
        std::string text = initial_label(k);
        std::string target = split ? "index-" + k + ".html" : "#initial-" + k;
        if (k == current)
            out += "<STRONG>" + text + "</STRONG> ";
        else
            out += "<A HREF=\"" + target + "\">" + text + "</A> ";
    }
    return out + "</NAV>\n";
}

// The index of one section of one language: one file, or one per initial.
void section_indexes(std::string_view section, std::string_view language,
                     const std::vector<const index_entry *> &pages, std::vector<site_file> &out)
{
    std::string dir = language_dir(language) + "man" + std::string(section) + "/";
    // The section's directory is one level below the root, or two when a language directory stands
    // between them.
    std::string up = language == default_language ? "../" : "../../";
    std::string title = section_heading(section, language);
    std::string head = site_start(up, title) + "<H1>" + escape_text(title) + "</H1>\n";
    groups by_initial;
    for (const index_entry *e : pages)
        by_initial[initial_of(e->name, 1)].push_back(e);
    std::vector<std::string> initials = bar_order(by_initial);
    if (pages.size() <= max_pages_at_once) {
        std::string body = head + letters_bar(initials, {}, false, "Initials");
        for (const std::string &i : initials)
            body += "<H2 ID=\"initial-" + i + "\">" + initial_label(i) + "</H2>\n" + site_list(by_initial[i]);
        out.push_back({dir + "index.html", body + page_end()});
        return;
    }
    // The heading and the total are the same on every page of the section; the bars and the list
    // vary. The count reads, for example, "40 of 5000 pages".
    auto page_of = [&](const std::string &bars, const std::vector<const index_entry *> &list) {
        return head + bars + "<P CLASS=\"quiet\">" + std::to_string(list.size()) + " of " +
               std::to_string(pages.size()) + " pages</P>\n" + site_list(list) + page_end();
    };
    for (const std::string &i : initials) {
        const std::vector<const index_entry *> &list = by_initial[i];
        std::string bar = letters_bar(initials, i, true, "Initials");
        // The "0" group is kept whole whatever its size, because initial_of gives "0" for its
        // names at depth 2 as well, and splitting would only bring back the same group.
        if (list.size() <= max_pages_per_initial || i == "0") {
            out.push_back({dir + "index-" + i + ".html", page_of(bar, list)});
            // Here `out.back()` is the page just added. Its content is copied into the new element
            // before push_back can move the vector's storage.
            if (i == initials.front())
                out.push_back({dir + "index.html", out.back().content});
            continue;
        }
        // A letter of very many pages: by its next letter too.
        groups by_second;
        for (const index_entry *e : list)
            by_second[initial_of(e->name, 2)].push_back(e);
        std::vector<std::string> seconds = bar_order(by_second);
        for (const std::string &k : seconds) {
            // Both bars are shown, so the reader can change the first letter or the second. The
            // first bar marks `i` and the second marks `k`.
            std::string page = page_of(
                bar + letters_bar(seconds, k, true, "Initials beginning with " + initial_label(i)), by_second[k]);
            out.push_back({dir + "index-" + k + ".html", page});
            // The first bar links to "index-g.html" even when "g" is split, so a file of that name
            // is needed, and it repeats the first second-letter page. If "a" opens the section and
            // "aa" opens its group, the same page goes out as index-aa.html, index-a.html and
            // index.html. All three lie in one directory, so the links in them hold unchanged.
            if (k == seconds.front()) {
                out.push_back({dir + "index-" + i + ".html", page});
                if (i == initials.front())
                    out.push_back({dir + "index.html", page});
            }
        }
    }
}

// `sections` holds the counts of this language alone, while `languages` holds the totals of all of
// them, already in the order to be shown. The page lies at the root or directly inside a language
// directory, hence the prefix of one level at most.
std::string contents_page(std::string_view language, const std::map<std::string, std::size_t> &sections,
                          const std::vector<std::pair<std::string, std::size_t>> &languages)
{
    std::string up = language == default_language ? "" : "../";
    std::string title = "Manual pages";
    if (language != default_language)
        title += " (" + language_name(language) + ")";
    std::vector<std::string> order;
    for (const auto &[s, _] : sections)
        order.push_back(s);
    // The map's keys come in plain text order, so the order for the reader is made anew with
    // section_before.
    std::sort(order.begin(), order.end(), [](const std::string &a, const std::string &b) { return section_before(a, b); });
    std::string body = site_start(up, title) + "<H1>" + escape_text(title) + "</H1>\n<H2>Sections</H2>\n";
    body += "<TABLE CLASS=\"sections\">\n";
    for (const std::string &s : order) {
        body += "<TR><TD><A HREF=\"man" + escape(address_of_file(s)) + "/index.html\">Section " + escape(s) +
                "</A></TD><TD>" + escape(section_title(s)) + " <SPAN CLASS=\"quiet\">(" +
                std::to_string(sections.at(s)) + ")</SPAN></TD></TR>\n";
    }
    body += "</TABLE>\n<P><A HREF=\"" + up + "search.html\">Search the names and descriptions</A></P>\n";
    // With a single language there is nothing to switch to, and the list is left out. Otherwise
    // the current language is shown without a link, and the others are reached through the root:
    // from "de/" the French contents are "../fr/index.html".
    if (languages.size() > 1) {
        body += "<H2>Languages</H2>\n<UL CLASS=\"languages\">\n";
        for (const auto &[l, n] : languages) {
            std::string name = escape_text(language_name(l));
            body += "<LI>" + (l == language ? "<STRONG>" + name + "</STRONG>"
                                            : "<A HREF=\"" + up + language_dir(l) + "index.html\" HREFLANG=\"" +
                                                  escape(html_language(l)) + "\" LANG=\"" + escape(html_language(l)) +
                                                  "\">" + name + "</A>") +
                    " <SPAN CLASS=\"quiet\">(" + std::to_string(n) + ")</SPAN></LI>\n";
        }
        body += "</UL>\n";
    }
    return body + page_end();
}

// The search page: it reads keywords.json. A page named as the front's
// search box takes it ("printf", "printf(3)", "printf.3", "3 printf")
// comes first, and is opened at once when it was asked for by the
// address; then the pages whose name or description holds every word.
// The page's own text is built with text nodes only.
std::string search_page()
{
    // The empty prefix fits because the page lies at the root, which the addresses in
    // keywords.json are relative to as well. The script takes each entry by position: name,
    // section, description, address, language, directory's section. It opens a page at once only
    // when exactly one entry fits the text in the address, and it lists at most 300 results
    // although the count gives them all. The text is a raw string, so it must not contain a
    // closing parenthesis directly followed by a double quote, which would end it early.
    return site_start("", "Search the manual") + R"(<H1>Search the manual</H1>
<P><INPUT TYPE="search" ID="words" PLACEHOLDER="ls, printf(3), keywords" ARIA-LABEL="Words" AUTOFOCUS></P>
<P ID="count" CLASS="quiet">Loading the index&hellip;</P>
<UL ID="found" CLASS="pages"></UL>
<SCRIPT>
(function () {
  var input = document.getElementById('words');
  var count = document.getElementById('count');
  var found = document.getElementById('found');
  var pages = [];
  // The readings of the text as a page: [name, section], in the order tried.
  function readings(text) {
    var words = text.trim().split(/\s+/).filter(function (w) { return w.length > 0; });
    var out = [], m;
    if (words.length === 2) {
      if (/^[0-9]/.test(words[0])) out.push([words[1], words[0]]);
      if (/^[0-9]/.test(words[1])) out.push([words[0], words[1]]);
    } else if (words.length === 1) {
      var w = words[0];
      if ((m = /^(.+)\(([^()]+)\)$/.exec(w))) out.push([m[1], m[2]]);
      out.push([w, '']);
      var dot = w.lastIndexOf('.');
      if (dot > 0 && dot + 1 < w.length) out.push([w.slice(0, dot), w.slice(dot + 1)]);
    }
    return out;
  }
  function named(name, section) {
    name = name.toLowerCase();
    section = section.toLowerCase();
    return pages.filter(function (p) {
      return p[0].toLowerCase() === name && (section === '' || p[1].toLowerCase() === section ||
                                             p[5].toLowerCase() === section);
    });
  }
  function exact(text) {
    var r = readings(text);
    for (var i = 0; i < r.length; i++) {
      var hits = named(r[i][0], r[i][1]);
      if (hits.length > 0) return hits;
    }
    return [];
  }
  function item(p) {
    var li = document.createElement('li');
    var a = document.createElement('a');
    a.href = p[3];
    a.textContent = p[0] + '(' + p[1] + ')';
    li.appendChild(a);
    if (p[4] !== 'en') {
      var lang = document.createElement('span');
      lang.className = 'quiet';
      lang.textContent = ' [' + p[4] + ']';
      li.appendChild(lang);
    }
    if (p[2]) {
      var what = document.createElement('span');
      what.className = 'what';
      what.textContent = ' \u2014 ' + p[2];
      li.appendChild(what);
    }
    return li;
  }
  function show() {
    var words = input.value.toLowerCase().split(/\s+/).filter(function (w) { return w.length > 0; });
    while (found.firstChild) found.removeChild(found.firstChild);
    if (words.length === 0) { count.textContent = pages.length + ' pages'; return; }
    var first = exact(input.value);
    var byName = [], byText = [];
    pages.forEach(function (p) {
      if (first.indexOf(p) >= 0) return;
      var name = p[0].toLowerCase(), text = p[2].toLowerCase(), inName = false;
      for (var i = 0; i < words.length; i++) {
        var n = name.indexOf(words[i]) >= 0;
        if (!n && text.indexOf(words[i]) < 0) return;
        inName = inName || n;
      }
      (inName ? byName : byText).push(p);
    });
    byName.sort(function (a, b) { return a[0].length - b[0].length; });
    var all = first.concat(byName, byText);
    count.textContent = all.length + (all.length === 1 ? ' page' : ' pages');
    all.slice(0, 300).forEach(function (p) { found.appendChild(item(p)); });
  }
  input.addEventListener('input', show);
  var asked = new URLSearchParams(location.search).get('q');
  if (asked) input.value = asked;
  fetch('keywords.json').then(function (r) { return r.json(); }).then(function (data) {
    pages = data.pages;
    if (asked) {
      var hits = exact(asked);
      if (hits.length === 1) { location.replace(hits[0][3]); return; }
    }
    show();
  }).catch(function () {
    count.textContent = 'The index could not be loaded (a browser may refuse to read it from a local file; serve the site over HTTP).';
  });
})();
</SCRIPT>
)" + page_end();
}

// The address is escaped for use in an attribute, on top of the percent-encoding site_link has
// done. HREFLANG describes the page behind the link and LANG the text of the link itself.
std::string language_name_link(const index_entry &from, const index_entry &to)
{
    return "<A HREF=\"" + escape(site_link(from, to)) + "\" HREFLANG=\"" + escape(html_language(to.language)) +
           "\" LANG=\"" + escape(html_language(to.language)) + "\">" + escape_text(language_name(to.language)) +
           "</A>";
}

}  // namespace

// The directory comes from dir_section and the file name from section, and the two may differ. A
// German "ls" with "1" in both gives "de/man1/ls.1.html". The result is a plain path, not an
// address, so it has to pass through address_of_file before it goes into a link.
std::string site_file_of(const index_entry &e)
{
    return language_dir(e.language) + "man" + e.dir_section + "/" + e.name + "." + e.section + ".html";
}

// Counts the directories that site_file_of puts before the file name: the section's, and the
// language's unless it is the default.
std::string site_root_from(const index_entry &e) { return e.language == default_language ? "../" : "../../"; }

// The way always leads through the root, even between neighbours: from "de/man1/ls.1.html" to a
// default-language printf it is "../../man3/printf.3.html". Only the file's part is encoded.
std::string site_link(const index_entry &from, const index_entry &to)
{
    return site_root_from(from) + address_of_file(site_file_of(to));
}

// The pointers in `pages` are kept in the groups while this runs, but the files returned hold text
// of their own. The order of `pages` shows only in keywords.json; the indexes are sorted
// separately.
std::vector<site_file> site_index_files(const std::vector<const index_entry *> &pages)
{
    std::vector<site_file> out;
    // By language and section, in name order.
    std::map<std::string, std::map<std::string, std::vector<const index_entry *>>> by_language;
    for (const index_entry *e : pages)
        by_language[e->language][e->dir_section].push_back(e);
    // The totals of all languages are needed before the first contents page is built, as each of
    // them lists every language. That is why the groups are walked twice.
    std::vector<std::pair<std::string, std::size_t>> languages;
    for (auto &[language, sections] : by_language) {
        std::size_t n = 0;
        for (auto &[section, list] : sections)
            n += list.size();
        languages.push_back({language, n});
    }
    // The default language comes first and the others follow by their displayed names, not by
    // their codes.
    std::sort(languages.begin(), languages.end(), [](const auto &a, const auto &b) {
        bool da = a.first == default_language, db = b.first == default_language;
        if (da != db)
            return da;
        return language_name(a.first) < language_name(b.first);
    });
    for (auto &[language, sections] : by_language) {
        std::map<std::string, std::size_t> counts;
        for (auto &[section, list] : sections) {
            // Names with equal keys are ordered by the names themselves, so the result does not
            // hang on the order of the input; entries that share even the name keep the order they
            // came in. Sorting has to come before section_indexes, which relies on it.
            std::stable_sort(list.begin(), list.end(), [](const index_entry *a, const index_entry *b) {
                std::string ka = name_key(a->name), kb = name_key(b->name);
                return ka != kb ? ka < kb : a->name < b->name;
            });
            counts[section] = list.size();
            section_indexes(section, language, list, out);
        }
        // This waits for the loop above, which fills `counts`.
        out.push_back({language_dir(language) + "index.html", contents_page(language, counts, languages)});
    }
    out.push_back({"search.html", search_page()});
    std::string json = "{\"pages\":[\n";
    bool first = true;
    for (const index_entry *e : pages) {
        // The comma goes before every entry but the first, since JSON allows none after the last.
        json += first ? "" : ",\n";
        first = false;
        // The six fields are read by number in the search script, p[0] to p[5], so a new one
        // belongs at the end. The address has no "../" in front because search.html lies at the
        // root.
        json += "[" + json_string(e->name) + "," + json_string(e->section) + "," + json_string(e->description) + "," +
                json_string(address_of_file(site_file_of(*e))) + "," + json_string(e->language) + "," +
                json_string(e->dir_section) + "]";
    }
    json += "\n]}\n";
    out.push_back({"keywords.json", json});
    return out;
}

// Gives what is placed around one converted page: its language, the lines for its head, and the
// bar. `translations` may contain the page itself, as entries of its own language are passed over.
page_dressing site_dressing(const index_entry &page, const std::vector<const index_entry *> &translations)
{
    page_dressing d;
    d.language = html_language(page.language);
    std::string up = site_root_from(page);
    std::string others;
    for (const index_entry *t : translations) {
        if (t->language == page.language)
            continue;
        // Each translation is named twice, here for programs that read the head and in `others`
        // for the reader.
        d.head += "<LINK REL=\"alternate\" HREFLANG=\"" + escape(html_language(t->language)) + "\" HREF=\"" +
                  escape(site_link(page, *t)) + "\">\n";
        others += (others.empty() ? "" : ", ") + language_name_link(page, *t);
    }
    // The plain "index.html" is the section's index, which lies beside the page. The contents are
    // reached through the root: from a German page the link is "../../de/index.html".
    d.bar = "<DIV CLASS=\"bar\"><A HREF=\"" + up + language_dir(page.language) +
            "index.html\">Manual</A> <A HREF=\"index.html\">Section index</A> <A HREF=\"" + up +
            "search.html\">Search</A>";
    if (!others.empty())
        d.bar += "\n<SPAN CLASS=\"quiet\">In other languages: " + others + "</SPAN>";
    d.bar += "</DIV>\n";
    return d;
}

}  // namespace darvaze
