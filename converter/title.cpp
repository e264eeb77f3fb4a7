#include "title.h"

#include <cstring>
#include <utility>
#include <string>

#include "cgibase.h"
#include "html_text.h"
#include "long_names.h"
#include "modern_page.h"
#include "output.h"
#include "scan.h"
#include "state.h"

namespace parvane {

namespace {

struct section_title {
    const char *section;
    const char *title;
};

constexpr section_title section_list[] = {
    {"1", "User Commands "},
    {"1C", "User Commands"},
    {"1G", "User Commands"},
    {"1S", "User Commands"},
    {"1V", "User Commands "},
    {"2", "System Calls"},
    {"2V", "System Calls"},
    {"3", "C Library Functions"},
    {"3C", "Compatibility Functions"},
    {"3F", "Fortran Library Routines"},
    {"3K", "Kernel VM Library Functions"},
    {"3L", "Lightweight Processes Library"},
    {"3M", "Mathematical Library"},
    {"3N", "Network Functions"},
    {"3R", "RPC Services Library"},
    {"3S", "Standard I/O Functions"},
    {"3V", "C Library Functions"},
    {"3X", "Miscellaneous Library Functions"},
    {"4", "Devices and Network Interfaces"},
    {"4F", "Protocol Families"},
    {"4I", "Devices and Network Interfaces"},
    {"4M", "Devices and Network Interfaces"},
    {"4N", "Devices and Network Interfaces"},
    {"4P", "Protocols"},
    {"4S", "Devices and Network Interfaces"},
    {"4V", "Devices and Network Interfaces"},
    {"5", "File Formats"},
    {"5V", "File Formats"},
    {"6", "Games and Demos"},
    {"7", "Environments, Tables, and Troff Macros"},
    {"7V", "Environments, Tables, and Troff Macros"},
    {"8", "Maintenance Commands"},
    {"8C", "Maintenance Commands"},
    {"8S", "Maintenance Commands"},
    {"8V", "Maintenance Commands"},
    {"L", "Local Commands"},
};

// A quoted word keeps its quote characters (turned into code 7 by the
// word splitter); they are dropped before the word is shown or compared.
void drop_quote_characters(char *word)
{
    char *to = word;
    for (char *from = word; *from; from++)
        if (*from != '\a')
            *to++ = *from;
    *to = 0;
}

// A title word as a reader sees it: its escapes interpreted (APT\-GET is
// APT-GET), without markup (a font change in it makes no tag of the
// title), the characters that would open markup as entities.  What the
// word changes of the text's state (its font, its column) stays with it.
std::string title_word(const char *word)
{
    int font = current_font, size = current_size, column = curpos, newline_dropped = no_newline_output;
    std::string html;
    scratch_text copy(word);
    scan_troff(copy.text(), 1, &html);
    current_font = font;
    current_size = size;
    curpos = column;
    no_newline_output = newline_dropped;
    std::string text;
    for (std::size_t i = 0; i < html.size(); i++) {
        if (html[i] == '<') {
            std::size_t close = html.find('>', i);
            if (close == std::string::npos)
                break;
            i = close;
        } else if (html[i] != '\n') {
            text += html[i];
        }
    }
    return text;
}

void write_title_block(char **words, int word_count)
{
    std::string head = modern_page_enabled() ? modern_head() + "<TITLE>Manpage of " : "<HTML><HEAD><TITLE>Manpage of ";
    std::string title = title_word(words[0]);
    head += title;
    head += "</TITLE>\n</HEAD><BODY>\n<H1>";
    head += title;
    head += "</H1>\nSection: ";
    head += word_count > 4 ? title_word(words[4]) : std::string(section_name(words[1]));
    head += " (";
    head += title_word(words[1]);
    if (word_count > 2) {
        head += ")<BR>Updated: ";
        out_html(head);
        scan_troff(words[2], 1, nullptr);
        head.clear();
    } else {
        head += ")";
    }
    head += "<BR><A HREF=\"#index\">Index</A>\n";
    out_html(head);
    man_page_html(nullptr, nullptr);
    out_html("<HR>\n");
    if (mandoc_command)
        out_html("<BR>BSD mandoc<BR>");
    hold_body();
}

char *title_request(const request &req) { return request_TH(req); }

}  // namespace

const char *section_name(const char *section)
{
    if (!section)
        return "";
    for (const section_title &entry : section_list)
        if (std::strcmp(entry.section, section) == 0)
            return entry.title;
    return "Misc. Reference Manual Pages";
}

// Whether a comment begins inside the quotes of the line's first argument
// (.TH "NAME\" "1" ...): troff ends the line there, and what the page meant
// as its title is all there is of it.
bool comment_inside_first_quotes(const char *args)
{
    if (*args != '"' || !escapesym)
        return false;
    for (const char *p = args + 1; *p && *p != '\n'; p++) {
        if (*p == '"')
            return false;
        if (*p == escapesym) {
            if (p[1] == '"')
                return true;
            if (p[1] == 0)
                return false;
            p++;
        }
    }
    return false;
}

// The text of a string as title words: its HTML with the tags dropped and
// the markup characters back as they were written.
std::string string_as_words(const std::string &html)
{
    std::string text;
    for (std::size_t i = 0; i < html.size(); i++) {
        if (html[i] == '<') {
            std::size_t close = html.find('>', i);
            if (close != std::string::npos) {
                i = close;
                continue;
            }
        }
        static constexpr std::pair<const char *, char> entities[] = {
            {"&quot;", '"'}, {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}};
        bool replaced = false;
        for (const auto &[entity, c] : entities) {
            if (html.compare(i, std::strlen(entity), entity) == 0) {
                text += c;
                i += std::strlen(entity) - 1;
                replaced = true;
                break;
            }
        }
        if (!replaced)
            text += html[i];
    }
    return text;
}

// A title request that gives its words through strings (.TH \*(x}, where
// the string holds "rpcgen 1"): the strings are put in place of their
// references, as troff reads the line, and the words read again.
std::string with_strings_in_place(std::string_view line)
{
    std::string out;
    for (std::size_t i = 0; i < line.size(); i++) {
        if (!(escapesym && line[i] == escapesym && i + 1 < line.size() && line[i + 1] == '*')) {
            out += line[i];
            continue;
        }
        std::size_t p = i + 2;
        std::string_view name;
        if (p < line.size() && line[p] == '(') {
            name = line.substr(p + 1, 2);
            p += 3;
        } else if (p < line.size() && line[p] == '[') {
            std::size_t close = line.find(']', p);
            name = line.substr(p + 1, close == std::string_view::npos ? std::string_view::npos : close - p - 1);
            p = close == std::string_view::npos ? line.size() : close + 1;
        } else if (p < line.size()) {
            name = line.substr(p, 1);
            p += 1;
        }
        int code = name.size() == 1 ? name_code(name[0], ' ') : find_name_code(name);
        if (const definition *d = strdef.find(code))
            out += string_as_words(d->st);
        i = p - 1;
    }
    return out;
}

bool opens_output(char **words, int word_count)
{
    if (word_count < 2)
        return false;
    output_possible = 1;
    write_title_block(words, word_count);
    return true;
}

// The title read from its line with the strings in place.
void title_from_strings(std::string_view line)
{
    scratch_text copy(with_strings_in_place(line));
    char *words[20];
    int word_count = 0;
    char *end = fill_words(copy.text(), words, 20, &word_count, 0);
    *end = 0;
    for (int i = 0; i < word_count; i++)
        drop_quote_characters(words[i]);
    opens_output(words, word_count);
}

char *request_TH(const request &req)
{
    char *end;
    // A title met while the text of something else is being gathered (a
    // heading or a term that took this line as its text) opens nothing:
    // the title block belongs at the top of the document, not inside it.
    if (output_possible || capture) {
        end = line_end(req.args);
    } else {
        std::string line(req.args, line_end(req.args));
        bool cut_title = comment_inside_first_quotes(req.args);
        char *words[20];
        int word_count = 0;
        end = fill_words(req.args, words, 20, &word_count, 0);
        char saved = *end;
        *end = 0;
        for (int i = 0; i < word_count; i++)
            drop_quote_characters(words[i]);
        // A title cut short by a comment inside its quotes keeps its name
        // and goes on with an empty section.
        char no_section[] = "";
        if (word_count == 1 && cut_title)
            words[word_count++] = no_section;
        bool opened = opens_output(words, word_count);
        *end = saved;
        if (!opened && escapesym && line.find(std::string{escapesym, '*'}) != std::string::npos)
            title_from_strings(line);
    }
    char *c = *end == '\n' ? end + 1 : end;
    curpos = 0;
    return end_tail(c);
}

void register_title_request(request_table &table) { table[name_code('T', 'H')] = title_request; }

}  // namespace parvane
