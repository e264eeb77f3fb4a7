// Link detection over finished lines of HTML.  Six kinds of trigger are
// looked for; the earliest one in the line is handled next, and each kind
// is searched for again only once the scan has passed its last place.
#include "links.h"

#include <cstring>
#include <string_view>
#include <vector>

#include "cgibase.h"
#include "platform.h"

namespace parvane {

namespace {

enum trigger { url_trigger, mail_trigger, www_trigger, ftp_trigger, manpage_trigger, include_trigger, triggers };

bool is_lower(char ch) { return ch >= 'a' && ch <= 'z'; }
bool is_letter(char ch) { return is_lower(ch) || (ch >= 'A' && ch <= 'Z'); }
bool is_digit(char ch) { return ch >= '0' && ch <= '9'; }
bool is_name_char(char ch) { return is_letter(ch) || is_digit(ch); }
bool is_white(char ch)
{
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\f' || ch == '\v';
}
bool one_of(char ch, const char *set) { return ch != 0 && std::strchr(set, ch) != nullptr; }

bool in_mail_local_part(char ch) { return is_name_char(ch) || one_of(ch, "_-+.%"); }
bool in_host_name(char ch) { return is_name_char(ch) || one_of(ch, "_-+."); }
bool in_page_name(char ch) { return is_name_char(ch) || one_of(ch, "_-."); }
bool ends_url(char ch) { return ch == 0 || is_white(ch) || one_of(ch, "<>\"&"); }

void write_text(const char *from, const char *to)
{
    if (to > from)
        platform::write_stdout(from, static_cast<std::size_t>(to - from));
}

// Cuts the line at `end` for as long as a link writer needs the piece
// before it as a zero-terminated text.
class cut {
public:
    explicit cut(char *end) : end_(end), saved_(*end) { *end_ = 0; }
    ~cut() { *end_ = saved_; }
    cut(const cut &) = delete;
    cut &operator=(const cut &) = delete;

private:
    char *end_;
    char saved_;
};

// The scanner over one line: the current position and the next place of
// each trigger (null once a trigger is known to be absent).
struct link_scan {
    char *c;
    char *found[triggers];

    char *search(int kind, char *from) const
    {
        switch (kind) {
        case url_trigger: return std::strstr(from, "://");
        case mail_trigger: return std::strchr(from, '@');
        case www_trigger: return std::strstr(from, "www.");
        case ftp_trigger: return std::strstr(from, "ftp.");
        case manpage_trigger: return std::strchr(from, '(');
        default: return std::strstr(from, ".h&gt;");
        }
    }

    // Where the search for a kind starts: at the current position for the
    // host names, one character behind it for the others.
    char *search_start(int kind) const
    {
        if (kind == www_trigger || kind == ftp_trigger)
            return c;
        return *c ? c + 1 : c;
    }

    // Searches again every trigger that the current position has reached.
    void refresh(bool first)
    {
        for (int kind = 0; kind < triggers; kind++) {
            if (!first && !found[kind])
                continue;
            char *from = search_start(kind);
            if (first || found[kind] < from)
                found[kind] = search(kind, from);
        }
    }

    int earliest() const
    {
        int best = -1;
        for (int kind = 0; kind < triggers; kind++)
            if (found[kind] && (best < 0 || found[kind] < found[best]))
                best = kind;
        return best;
    }

    void write_to(char *to)
    {
        write_text(c, to);
        c = to;
    }

    void handle_url(char *u);
    void handle_mail(char *a);
    void handle_host(char *w, bool www);
    void handle_manpage(char *p);
    void handle_include(char *h);
};

// The schemes a manual page means when it names an address: the web and
// file transfer. Any other word before "://" (data, javascript, git, ssh)
// stays text, so that a page cannot make a link that runs anything.
bool linked_scheme(std::string_view scheme)
{
    return scheme == "http" || scheme == "https" || scheme == "ftp";
}

// A scheme of three to six lower-case letters that is one of the linked
// schemes, "://" and at least one more character.
void link_scan::handle_url(char *u)
{
    char *scheme = u;
    while (scheme > c && is_lower(scheme[-1]))
        scheme--;
    char *end = u + 3;
    while (!ends_url(*end))
        end++;
    long scheme_length = u - scheme;
    if (scheme_length < 3 || scheme_length > 6 || end == u + 3 ||
        !linked_scheme(std::string_view(scheme, static_cast<std::size_t>(scheme_length)))) {
        write_to(u + 1);  // up to the ':'; the slashes follow as text
        return;
    }
    write_to(scheme);
    {
        cut piece(end);
        url_html(scheme);
    }
    c = end;
}

// A local part of at least two characters and a domain of at least four.
void link_scan::handle_mail(char *a)
{
    char *local = a;
    while (local > c && in_mail_local_part(local[-1]))
        local--;
    char *end = a + 1;
    while (in_host_name(*end))
        end++;
    if (end > a + 1 && end[-1] == '.')
        end--;
    if (a - local < 2 || end - (a + 1) < 4) {
        write_to(a);
        return;
    }
    write_to(local);
    {
        cut piece(end);
        mailto_html(local);
    }
    c = end;
}

// "www." or "ftp." followed by at least one more character of a host name.
void link_scan::handle_host(char *w, bool www)
{
    char *end = w;
    while (in_host_name(*end))
        end++;
    if (end > w && end[-1] == '.')
        end--;
    if (end - w <= 4) {
        write_to(w + 3);  // the three letters; the '.' follows as text
        return;
    }
    write_to(w);
    {
        cut piece(end);
        if (www)
            www_html(w);
        else
            ftp_html(w);
    }
    c = end;
}

// A page name followed by a section in parentheses: ls(1), printf(3S),
// Xlib(3X11), also with the name inside font tags, <B>ls</B>(1).  Only
// the name becomes the link; the section follows as text.
void link_scan::handle_manpage(char *p)
{
    char *q = std::strchr(p, ')');
    bool qualifies = q && q - p <= 6 && p > c && (is_name_char(p[-1]) || p[-1] == '>') &&
                     one_of(p[1], "123456789nl") &&
                     (q - p == 2 || (q - p == 3 && is_digit(p[1]) && is_letter(p[2])) ||
                      (is_digit(p[1]) && p[2] == 'X'));
    char *last = p - 1;  // the last character of the name
    while (qualifies && last >= c && *last == '>') {
        char *open = last;
        while (open > c && *open != '<')
            open--;
        if (*open != '<') {
            qualifies = false;
            break;
        }
        last = open - 1;
    }
    if (qualifies && (last < c || !is_name_char(*last)))
        qualifies = false;
    if (!qualifies) {
        write_to(p);
        return;
    }
    char *name = last;
    while (name > c && in_page_name(name[-1]))
        name--;
    write_to(name);
    {
        cut section_end(q);
        cut name_end(last + 1);
        man_page_html(p + 1, name);
    }
    c = last + 1;
    write_to(p);
}

// An include file: the name between the ';' of "&lt;" and ".h&gt;".
// The link writer also writes the closing "&gt;".
void link_scan::handle_include(char *h)
{
    char *semicolon = h - 1;
    while (semicolon >= c && *semicolon != ';')
        semicolon--;
    if (semicolon < c) {
        write_to(h + 5);  // everything but the ';' of "&gt;"
        return;
    }
    write_to(semicolon + 1);
    {
        cut piece(h + 2);
        include_file_html(semicolon + 1);
    }
    c = h + 6;
}

// The converter's own markup in a line is no text to link: the inside of a
// tag, and the text of an anchor the converter wrote itself (a link of
// .UR, which may run over several lines). Whether a line begins inside
// one is carried over from the line before.
bool line_begins_in_anchor = false;
bool line_begins_in_tag = false;

struct protected_range {
    char *begin;
    char *end;
};

// A tag as the converter writes them: "<", an optional "/", a name of
// letters and digits, then a blank or ">".
bool is_tag(const char *p)
{
    const char *q = p + 1;
    if (*q == '/')
        q++;
    if (!is_letter(*q))
        return false;
    while (is_name_char(*q))
        q++;
    return *q == ' ' || *q == '>' || *q == '\n';
}

bool opens_anchor(const char *tag) { return (tag[1] == 'A' || tag[1] == 'a') && (tag[2] == ' ' || tag[2] == '\n'); }
bool closes_anchor(const char *tag) { return tag[1] == '/' && (tag[2] == 'A' || tag[2] == 'a') && tag[3] == '>'; }

// The ranges of the line being written; kept from line to line so that
// its room is allocated once.
std::vector<protected_range> ranges;

void find_protected_ranges(char *line)
{
    ranges.clear();
    char *anchor = line_begins_in_anchor ? line : nullptr;
    char *p = line;
    if (line_begins_in_tag) {
        char *close = std::strchr(p, '>');
        if (!close) {
            ranges.push_back({line, line + std::strlen(line)});
            return;  // still inside the tag
        }
        line_begins_in_tag = false;
        if (!anchor)
            ranges.push_back({line, close + 1});
        p = close + 1;
    }
    while ((p = std::strchr(p, '<')) != nullptr) {
        if (!is_tag(p)) {
            p++;
            continue;
        }
        char *close = std::strchr(p, '>');
        if (!close) {
            line_begins_in_tag = true;
            ranges.push_back({anchor ? anchor : p, p + std::strlen(p)});
            line_begins_in_anchor = anchor != nullptr;
            return;
        }
        if (!anchor && opens_anchor(p)) {
            anchor = p;
        } else if (anchor && closes_anchor(p)) {
            ranges.push_back({anchor, close + 1});
            anchor = nullptr;
        } else if (!anchor) {
            ranges.push_back({p, close + 1});
        }
        p = close + 1;
    }
    if (anchor)
        ranges.push_back({anchor, anchor + std::strlen(anchor)});
    line_begins_in_anchor = anchor != nullptr;
}

// The end of the protected range that holds `at`, or null.
char *protected_end(const char *at)
{
    for (const protected_range &r : ranges)
        if (at >= r.begin && at < r.end)
            return r.end;
    return nullptr;
}

}  // namespace

void add_links(char *line)
{
    link_scan scan{line, {}};
    find_protected_ranges(line);
    scan.refresh(true);
    for (int kind = scan.earliest(); kind >= 0; kind = scan.earliest()) {
        char *at = scan.found[kind];
        if (char *end = protected_end(at)) {
            scan.write_to(end);
            scan.refresh(false);
            continue;
        }
        switch (kind) {
        case url_trigger: scan.handle_url(at); break;
        case mail_trigger: scan.handle_mail(at); break;
        case www_trigger: scan.handle_host(at, true); break;
        case ftp_trigger: scan.handle_host(at, false); break;
        case manpage_trigger: scan.handle_manpage(at); break;
        default: scan.handle_include(at); break;
        }
        scan.refresh(false);
    }
    write_text(scan.c, scan.c + std::strlen(scan.c));
}

void reset_links_state()
{
    line_begins_in_anchor = false;
    line_begins_in_tag = false;
}

}  // namespace parvane
