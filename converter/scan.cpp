/*
 * Turns troff text in a writable, zero-terminated buffer into HTML. scan_troff sorts each position
 * into escape, request, inline macro or ordinary character; the first three go to scan_escape or
 * scan_request, which return where the walk goes on. Ordinary characters collect in a batch local
 * to the scan, which has to be flushed before anything else writes, or the output would change
 * order. Several tests read h[-1], so a text needs a readable character in front of it, as
 * scratch_text supplies.
 */
#include "scan.h"

#include <cctype>
#include <cstring>

#include "budget.h"
#include "dispatch.h"
#include "escapes.h"
#include "output.h"
#include "nesting.h"
#include "state.h"

namespace parvane {

namespace {

// Below the 512 bytes reserved in text_batch: one character adds at most 8 bytes (paragraph tag,
// break tag, newline), so a batch checked after each character stays within 488.
constexpr std::size_t local_flush_mark = 480;

// Scans nest through requests, macros, conditionals and captures.  Text met
// deeper than this (a macro that calls itself, say) is passed over
// without being interpreted, so that no page can exhaust the stack.
constexpr int max_scan_depth = 200;
int scan_depth = 0;

// The open blocks and the capture of the enclosing scan come back when a
// scan ends, also when the conversion ends inside it.
struct scan_state_guard {
    int newline_for_fun_before = newline_for_fun;
    std::string *capture_before = capture;
    scan_state_guard() = default;
    ~scan_state_guard()
    {
        newline_for_fun = newline_for_fun_before;
        capture = capture_before;
    }
    scan_state_guard(const scan_state_guard &) = delete;
    scan_state_guard &operator=(const scan_state_guard &) = delete;
};

// Where a scan too deep to interpret ends: behind the line, or at the end.
char *pass_over(char *text, int stop_at_newline)
{
    if (!stop_at_newline)
        return text + std::strlen(text);
    char *h = line_end(text);
    return *h == '\n' ? h + 1 : h;
}

// Ordinary text of one scan, batched before it goes to out_html.
struct text_batch {
    std::string text;

    text_batch() { text.reserve(512); }
    void flush()
    {
        if (!text.empty()) {
            out_html(text);
            text.clear();
        }
    }
    void add(const char *piece) { text += piece; }
    void add(char ch) { text += ch; }
    void flush_if_full()
    {
        if (text.size() > local_flush_mark)
            flush();
    }
};

bool is_white(char ch)
{
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\v' || ch == '\f';
}

bool is_upper(char ch) { return ch >= 'A' && ch <= 'Z'; }
bool is_lower(char ch) { return ch >= 'a' && ch <= 'z'; }
bool is_alnum(char ch) { return is_upper(ch) || is_lower(ch) || (ch >= '0' && ch <= '9'); }

// Moves to the first tab stop right of curpos: with stops every 8 columns and curpos 10 it adds 6
// columns, up to 16. The last slot is set to the next column, but counts only when maxtstop covers
// all slots.
void expand_tab(text_batch &batch)
{
    contained_tab = 1;
    batch.flush();
    tabstops[max_tab_stops - 1] = curpos + 1;
    int stop = -1;
    for (int i = 0; i < maxtstop && i < max_tab_stops; i++) {
        if (tabstops[i] > curpos) {
            stop = tabstops[i];
            break;
        }
    }
    if (stop < 0)
        return;
    if (!fillout) {
        while (curpos < stop) {
            batch.add(' ');
            curpos++;
            batch.flush_if_full();
        }
    } else {
        out_html("<TT>");
        while (curpos < stop) {
            out_html("&nbsp;");
            curpos++;
        }
        out_html("</TT>");
    }
    curpos = stop;
}

// One ordinary character: text, an entity, a blank or a line end.
void scan_character(char *h, int &leading_blank, text_batch &batch)
{
    unsigned char ch = static_cast<unsigned char>(*h);
    switch (ch) {
    case '\t':
        expand_tab(batch);
        return;
    case '\n':
        if (h[-1] == '\n' && fillout)
            batch.add("<P>");
        if (contained_tab && fillout)
            batch.add("<BR>");
        contained_tab = 0;
        curpos = 0;
        leading_blank = 0;
        batch.add('\n');
        return;
    case '"':
        batch.add("&quot;");
        break;
    case '&':
        batch.add("&amp;");
        break;
    case '<':
        batch.add("&lt;");
        break;
    case '>':
        batch.add("&gt;");
        break;
    case ' ':
        // A blank at a line start breaks the line in filled text. leading_blank then stays set
        // until the newline, so later blanks of that line become nonbreaking too: " a b" gives a
        // break and a nonbreaking space before each letter.
        if (h[-1] == '\n' || leading_blank) {
            batch.flush();
            if (!leading_blank && fillout) {
                out_html("<BR>");
                curpos = 0;
            }
            leading_blank = fillout;
            if (fillout)
                out_html("&nbsp;");
            else
                batch.add(' ');
        } else {
            batch.add(' ');
        }
        break;
    default:
        if ((ch >= 32 && ch <= 126) || ch >= 128)
            batch.add(static_cast<char>(ch));
        break;  // other control characters are dropped
    }
    curpos++;
}

}  // namespace

scratch_text::scratch_text(std::string_view source, char before)
{
    data_.reserve(source.size() + 3);
    data_ += before;
    data_ += source;
    // The second zero serves callers of skip_till_newline, which returns the position behind its
    // stopping point even when that is the first zero.
    data_ += '\0';
    data_ += '\0';
}

char *line_end(char *text)
{
    while (*text && *text != '\n')
        text++;
    return text;
}

char *scan_troff(char *text, int stop_at_newline, std::string *result)
{
    if (scan_depth >= max_scan_depth)
        return pass_over(text, stop_at_newline);
    nesting_level level(scan_depth);
    // Has to be built before newline_for_fun is cleared, since it stores the values it puts back.
    // The inner scan then counts only its own blocks.
    scan_state_guard saved;
    newline_for_fun = 0;
    if (result)
        capture = result;

    text_batch batch;
    int leading_blank = 0;
    char *h = text;
    char *charged_to = h;
    while (*h) {
        if (stop_at_newline && newline_for_fun == 0 && *h == '\n')
            break;
        // each step is charged with the text it passed, at least one byte
        if (!charge_scan(h > charged_to ? static_cast<std::size_t>(h - charged_to) : 1)) {
            // With the budget spent, the scan ends at the terminating zero and the remaining text
            // is dropped.
            h += std::strlen(h);
            break;
        }
        charged_to = h;
        if (escapesym && *h == escapesym) {
            batch.flush();
            h = scan_escape(h + 1);
            continue;
        }
        bool request_step = false;
        if (*h == controlsym && h[-1] == '\n') {
            h++;
            request_step = true;
        } else if (mandoc_line && is_upper(h[0]) && is_lower(h[1]) && is_white(h[2])) {
            // An inline macro such as "Fl " has no control character to step over, so h stays on
            // its first letter.
            request_step = true;
        } else if (*h == nobreaksym && h[-1] == '\n') {
            h++;
            request_step = true;
        } else if (h[-1] == '\n' && still_dd && is_alnum(*h)) {
            batch.flush();
            out_html("<DD>");
            curpos = 0;
            still_dd = 0;
        }
        if (request_step) {
            batch.flush();
            h = scan_request(h);
            // Stepping back onto the newline lets the test at the head of the loop see it;
            // otherwise the scan would run on into the next line.
            if (stop_at_newline && h > text && h[-1] == '\n')
                h--;
            continue;
        }
        scan_character(h, leading_blank, batch);
        batch.flush_if_full();
        h++;
    }
    batch.flush();
    if (stop_at_newline && *h == '\n')
        h++;
    return h;
}

char *scan_troff_mandoc(char *text, int stop_at_newline, std::string *result)
{
    int saved_mandoc_line = mandoc_line;
    mandoc_line = 1;
    char *end = line_end(text);
    char *ret;
    // For "Fl x ." the blank before the dot becomes a newline, so the macro's scan ends there.
    // Afterwards the dot takes that place and a blank follows, giving "Fl x. ", and the result
    // moves back from the blank to the dot, so the caller goes on with the punctuation.
    if (end - text > 2 && std::ispunct(static_cast<unsigned char>(end[-1])) && end[-2] != '\n' &&
        is_white(end[-2])) {
        char punct = end[-1];
        end[-2] = '\n';
        ret = scan_troff(text, stop_at_newline, result);
        end[-2] = punct;
        end[-1] = ' ';
        if (ret == end - 1)
            ret = end - 2;
    } else {
        ret = scan_troff(text, stop_at_newline, result);
    }
    mandoc_line = saved_mandoc_line;
    return ret;
}

char *skip_till_newline(char *text)
{
    int level = 0;
    char *h = text;
    while (*h) {
        if (*h == '\n' && level <= 0)
            break;
        if (*h == '\\') {
            if (h[1] == '}')
                level--;
            else if (h[1] == '{')
                level++;
            // A backslash right before the terminating zero: a step of two would pass the zero.
            if (h[1] == 0) {
                h++;
                break;
            }
            h += 2;
            continue;
        }
        h++;
    }
    // More blocks were closed than opened in the skipped text, so the surplus belongs to the
    // running scan: with newline_for_fun 2 and level -1, one block stays open.
    if (level < 0 && newline_for_fun > 0) {
        newline_for_fun += level;
        if (newline_for_fun < 0)
            newline_for_fun = 0;
    }
    return h + 1;
}

char *fill_words(char *text, char **words, int max_words, int *word_count, char separator)
{
    // Index of the word being read, turned into the count at the end. The line a "b c" gives two
    // words; the second keeps its blank and has a bell character in place of each quote.
    int n = 0;
    words[0] = text;
    bool quoted = false;
    char *h = text;
    char *word_end = nullptr;
    while (*h && *h != '\n') {
        if (escapesym && *h == escapesym) {
            // A comment ends the words: word_end marks its backslash, while h goes on to the end
            // of the line for the return value.
            if (h[1] == '"') {
                *h = separator;
                word_end = h;
                h = line_end(h + 1);
                break;
            }
            if (h[1] == 0) {
                h++;
                break;
            }
            h += 2;
            continue;
        }
        if (*h == '"') {
            quoted = !quoted;
            *h = '\a';
        } else if ((*h == ' ' || *h == '\t') && !quoted) {
            *h = separator;
            // In a run of blanks only the start of the current word moves on, so no empty words
            // arise.
            if (h > words[n] && n < max_words - 1)
                n++;
            words[n] = h + 1;
        }
        h++;
    }
    if (!word_end)
        word_end = h;
    if (word_end > words[n])
        n++;
    *word_count = n;
    return h;
}

void trans_char(char *text, char from, char to)
{
    for (char *h = text; *h && *h != '\n'; h++) {
        if (escapesym && *h == escapesym) {
            if (h[1] == 0)
                break;
            // Together with the loop's own step this passes both characters of an escape, so an
            // escaped `from` stays.
            h++;
            continue;
        }
        if (*h == from)
            *h = to;
    }
}

}  // namespace parvane
