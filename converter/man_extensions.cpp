// The macros that today's man pages use beyond the classic package:
// hyperlinks (.UR/.UE) and mail addresses (.MT/.ME), command synopses
// (.SY/.YS), examples (.EX/.EE), further tags of a tagged paragraph (.TQ)
// and references to other pages (.MR).
#include "man_extensions.h"

#include <cstring>
#include <string>

#include "fonts.h"
#include "html_text.h"
#include "man_macros.h"
#include "output.h"
#include "requests.h"
#include "scan.h"
#include "state.h"

namespace parvane {

namespace {

constexpr int max_words = 20;

// The link between .UR (or .MT) and its end: the address as HTML, whether
// an anchor was opened for it, and how much text had been sent when it
// began (a link without text of its own shows its address).
struct open_link {
    bool active = false;
    bool anchored = false;
    std::string address;
    std::size_t visible_at_start = 0;
};
open_link link;

// The first word of a request line as HTML: its escapes interpreted, its
// markup characters written as entities.
std::string first_word_html(char *args)
{
    char *words[max_words];
    int word_count = 0;
    char *end = fill_words(args, words, max_words, &word_count, '\n');
    std::string html;
    if (word_count > 0) {
        char *word_end = word_count > 1 ? words[1] - 1 : end;
        scratch_text word(std::string_view(words[0], static_cast<std::size_t>(word_end - words[0])));
        scan_troff(word.text(), 1, &html);
    }
    while (!html.empty() && (html.back() == '\n' || html.back() == ' '))
        html.pop_back();
    return html;
}

// Addresses that become links: the web, file transfer and mail. Others
// (javascript:, data:) are shown as text only.
bool linked_address(const std::string &html)
{
    for (const char *scheme : {"http://", "https://", "ftp://", "mailto:"})
        if (html.compare(0, std::strlen(scheme), scheme) == 0)
            return true;
    return false;
}

void begin_link(const std::string &address, const std::string &target)
{
    close_open_link();
    link.active = true;
    link.address = address;
    link.anchored = !address.empty() && linked_address(target);
    if (link.anchored) {
        out_html("<A HREF=\"");
        out_html(attribute_text(target));
        out_html("\">");
    }
    link.visible_at_start = visible_characters_sent();
}

// Ends the link: its text is followed by its address in angle brackets,
// as on a terminal, or is the address alone when there was none.
void end_link()
{
    if (!link.active)
        return;
    if (visible_characters_sent() == link.visible_at_start) {
        out_html(link.address);
    } else if (!link.address.empty()) {
        out_html(" &lt;");
        out_html(link.address);
        out_html("&gt;");
    }
    if (link.anchored)
        out_html("</A>");
    link = open_link{};
}

// .UR address: the lines up to .UE are the link's text.
char *request_UR(const request &req)
{
    std::string address = first_word_html(req.args);
    begin_link(address, address);
    return end_skip(req.args);
}

// .MT address: a mail address, the lines up to .ME its text.
char *request_MT(const request &req)
{
    std::string address = first_word_html(req.args);
    begin_link(address, "mailto:" + address);
    return end_skip(req.args);
}

// .UE [trailer] and .ME [trailer]: the trailer (punctuation) follows the
// link without a blank.
char *request_UE(const request &req)
{
    end_link();
    char *end = line_end(req.args);
    if (end > req.args) {
        scratch_text trailer(std::string_view(req.args, static_cast<std::size_t>(end - req.args)));
        scan_troff(trailer.text(), 1, nullptr);
    }
    out_html(NEWLINE);
    curpos = 0;
    return end_tail(*end ? end + 1 : end);
}

// .SY command: a synopsis shows the command in bold, the options and
// operands following on the same line (each .YS ends the line of its
// synopsis).
char *request_SY(const request &req)
{
    std::string command = first_word_html(req.args);
    out_html(change_to_font('B'));
    out_html(command);
    out_html(change_to_font('R'));
    out_html(" ");
    curpos = 1;
    return end_skip(req.args);
}

// .YS: the synopsis ends with its line.
char *request_YS(const request &req)
{
    out_html(fillout ? "<BR>\n" : NEWLINE);
    curpos = 0;
    return end_skip(req.args);
}

// .MR page [section [trailer]]: the page's name in italics and its section
// in parentheses, which the link detector turns into a link.
char *request_MR(const request &req)
{
    char *words[max_words];
    int word_count = 0;
    char *end = fill_words(req.args, words, max_words, &word_count, '\n');
    char *behind = *end ? end + 1 : end;
    auto scan_word = [&](int i) {
        char *word_end = i + 1 < word_count ? words[i + 1] - 1 : end;
        scratch_text word(std::string_view(words[i], static_cast<std::size_t>(word_end - words[i])));
        std::string html;
        scan_troff(word.text(), 1, &html);
        while (!html.empty() && html.back() == '\n')
            html.pop_back();
        return html;
    };
    if (word_count > 0) {
        out_html(change_to_font('I'));
        out_html(scan_word(0));
        out_html(change_to_font('R'));
    }
    if (word_count > 1) {
        out_html("(");
        out_html(scan_word(1));
        out_html(")");
    }
    if (word_count > 2)
        out_html(scan_word(2));
    out_html(NEWLINE);
    curpos = 0;
    return end_tail(behind);
}

}  // namespace

void close_open_link()
{
    if (link.active)
        end_link();
}

void register_man_extensions(request_table &table)
{
    table[name_code('U', 'R')] = request_UR;
    table[name_code('U', 'E')] = request_UE;
    table[name_code('M', 'T')] = request_MT;
    table[name_code('M', 'E')] = request_UE;
    table[name_code('S', 'Y')] = request_SY;
    table[name_code('Y', 'S')] = request_YS;
    table[name_code('E', 'X')] = request_nf;
    table[name_code('E', 'E')] = request_fi;
    table[name_code('M', 'R')] = request_MR;
}

void reset_man_extensions_state() { link = open_link{}; }

}  // namespace parvane
