#include "modern_page.h"

#include <map>
#include <set>

#include "html_text.h"
#include "output.h"
#include "platform.h"

namespace parvane {

namespace {

bool enabled = false;
std::string stylesheet_address;
bool page_is_utf8 = true;
std::set<std::string> ids_used;
std::map<std::string, int> next_number;

// Holding the body: standard output goes into `body` until it is taken.
bool holding = false;
std::string body;
platform::redirection before_holding;

bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

bool valid_utf8(std::string_view text)
{
    std::size_t i = 0, n = text.size();
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        std::size_t more;
        unsigned char low = 0x80, high = 0xBF;  // the second byte's range
        if (c < 0x80)
            more = 0;
        else if (c >= 0xC2 && c <= 0xDF)
            more = 1;
        else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            if (c == 0xE0)
                low = 0xA0;  // no overlong forms
            if (c == 0xED)
                high = 0x9F;  // no surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            if (c == 0xF0)
                low = 0x90;
            if (c == 0xF4)
                high = 0x8F;  // nothing past U+10FFFF
        } else
            return false;
        if (more > n - i - 1)
            return false;
        if (more > 0) {
            unsigned char second = static_cast<unsigned char>(text[i + 1]);
            if (second < low || second > high)
                return false;
            for (std::size_t k = 2; k <= more; k++)
                if (!continuation(static_cast<unsigned char>(text[i + k])))
                    return false;
        }
        i += more + 1;
    }
    return true;
}

// The text of a heading's HTML: tags dropped, entities kept as they are.
std::string text_of(std::string_view html)
{
    std::string text;
    bool in_tag = false;
    for (char c : html) {
        if (c == '<')
            in_tag = true;
        else if (c == '>')
            in_tag = false;
        else if (!in_tag)
            text += c;
    }
    return text;
}

// An id of letters, digits and . _ - made of the heading's text: blanks
// become underscores, anything else is left out; a repeated heading gets
// a number behind it.
std::string readable_id(std::string_view heading_html)
{
    std::string id;
    std::string text = text_of(heading_html);
    bool blank = false;
    for (std::size_t i = 0; i < text.size(); i++) {
        char c = text[i];
        if (c == '&') {  // an entity counts as one blank
            std::size_t end = text.find(';', i);
            if (end != std::string::npos)
                i = end;
            blank = true;
            continue;
        }
        bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                    c == '_' || c == '-';
        if (!keep) {
            blank = true;
            continue;
        }
        if (blank && !id.empty())
            id += '_';
        blank = false;
        id += c;
    }
    if (id.empty())
        id = "section";
    // Each id remembers the number its next repetition tries first, so
    // that a page of many equal headings does not count up from 2 again
    // for every one of them.
    std::string unique = id;
    int &n = next_number[id];
    if (n == 0)
        n = 2;
    while (ids_used.count(unique))
        unique = id + "_" + std::to_string(n++);
    ids_used.insert(unique);
    return unique;
}

}  // namespace

void enable_modern_page(const char *stylesheet)
{
    enabled = true;
    stylesheet_address = stylesheet ? stylesheet : "";
}

bool modern_page_enabled() { return enabled; }

void note_page_encoding(std::string_view page) { page_is_utf8 = valid_utf8(page); }

std::string modern_head()
{
    if (!enabled)
        return {};
    std::string head = "<!DOCTYPE html>\n<HTML><HEAD><META CHARSET=\"";
    head += page_is_utf8 ? "UTF-8" : "ISO-8859-1";
    head += "\">\n<META NAME=\"viewport\" CONTENT=\"width=device-width, initial-scale=1\">\n";
    if (!stylesheet_address.empty()) {
        head += "<LINK REL=\"stylesheet\" HREF=\"";
        head += html_text(stylesheet_address);
        head += "\">\n";
    }
    return head;
}

std::string heading_open_tag(int level, std::string_view heading_html)
{
    std::string tag = level == 0 ? "<H2" : "<H3";
    if (enabled) {
        tag += " ID=\"";
        tag += readable_id(heading_html);
        tag += "\"";
    }
    tag += ">";
    return tag;
}

void hold_body()
{
    if (!enabled || holding)
        return;
    flush_output_line();  // the title block is out before the body is held
    holding = true;
    body.clear();
    before_holding = platform::current_redirection();
    platform::redirection r = before_holding;
    r.out = &body;
    platform::redirect(r);
}

std::string held_body()
{
    if (!holding)
        return {};
    holding = false;
    platform::redirect(before_holding);
    std::string taken;
    taken.swap(body);
    return taken;
}

void reset_modern_page()
{
    if (holding) {
        holding = false;
        platform::redirect(before_holding);
    }
    enabled = false;
    stylesheet_address.clear();
    page_is_utf8 = true;
    ids_used.clear();
    next_number.clear();
    body.clear();
}

}  // namespace parvane
