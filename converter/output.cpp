/*
 * Passes page HTML through newline suppression, then either appends it to the active capture or
 * collects it in a line buffer for add_links. The buffer, the visible count and NEWLINE are shared
 * state that reset_output_line restores together.
 */
#include "output.h"

#include <cstring>

#include "links.h"
#include "state.h"

namespace parvane {

namespace {

char newline_text[] = "\n";
char empty_text[] = "";

// After 1001 characters obp is 1001, the terminator goes to index 1001, and the 1024 bytes still
// hold it.
char outbuffer[outbuffer_cut + 24];
int obp = 0;

void to_line_buffer(std::string_view text)
{
    for (char ch : text) {
        outbuffer[obp++] = ch;
        if (ch == '\n' || obp > outbuffer_cut) {
            outbuffer[obp] = 0;
            add_links(outbuffer);
            obp = 0;
        }
    }
}

std::size_t visible_sent = 0;

void count_visible(std::string_view text)
{
    for (char ch : text)
        if (ch != ' ' && ch != '\n' && ch != '\t')
            visible_sent++;
}

void deliver(std::string_view text)
{
    count_visible(text);
    if (capture) {
        capture->append(text);
        return;
    }
    if (!output_possible)
        return;
    to_line_buffer(text);
}

}  // namespace

const char *NEWLINE = newline_text;

void reset_newline() { NEWLINE = newline_text; }

bool newline_is_empty() { return NEWLINE[0] == 0; }

void reset_output_line()
{
    obp = 0;
    NEWLINE = newline_text;
    visible_sent = 0;
}

std::size_t visible_characters_sent() { return visible_sent; }

void flush_output_line()
{
    if (obp > 0) {
        outbuffer[obp] = 0;
        add_links(outbuffer);
        obp = 0;
    }
}

void out_html(std::string_view text)
{
    if (no_newline_output) {
        std::size_t nl = text.find('\n');
        if (nl != std::string_view::npos) {
            no_newline_output = 0;
            // The comparison is by address: only when the caller passed NEWLINE itself does it
            // become empty, and later uses then add no newline until a reset.
            if (text.data() == NEWLINE)
                NEWLINE = empty_text;
            deliver(text.substr(0, nl));
            deliver(text.substr(nl + 1));
            return;
        }
    }
    deliver(text);
}

void out_html(const char *text)
{
    if (!text)
        return;
    out_html(std::string_view(text, std::strlen(text)));
}

}  // namespace parvane
