#include "anchors.h"

#include <algorithm>
#include <cstdint>

namespace parvane {

namespace {

constexpr std::size_t longest_id = 64;     // bytes; a longer id is cut at a word
constexpr std::size_t longest_term = 4096; // bytes of a term read for its ids
constexpr std::size_t longest_heading = 65536;

// An entity stands for one character that never joins an id.
constexpr char entity_mark = '\x01';

bool ascii_id_char(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.';
}

bool ascii_letter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Characters beyond ASCII that are letters: the alphabets, not the
// punctuation, dashes, quotes, arrows, symbols and box drawing between
// them (a bullet or a dash is no part of a name).
bool letter_beyond_ascii(std::uint32_t cp)
{
    if (cp == 0xD7 || cp == 0xF7)
        return false;
    return (cp >= 0xC0 && cp < 0x2000) || (cp >= 0x2C00 && cp < 0x2E00) || (cp >= 0x3040 && cp < 0xFE00) ||
           cp >= 0x10000;
}

struct character {
    std::size_t length;
    bool in_id;   // joins an id
    bool letter;  // a letter (not a digit or punctuation)
};

// The character at text[i]: a UTF-8 sequence in a UTF-8 page, a byte of
// ISO-8859-1 otherwise.
character character_at(std::string_view text, std::size_t i, bool utf8)
{
    auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80)
        return {1, ascii_id_char(c), ascii_letter(c)};
    if (!utf8) {
        bool letter = letter_beyond_ascii(c);
        return {1, letter, letter};
    }
    std::size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    if (n == 1 || i + n > text.size())
        return {1, false, false};
    std::uint32_t cp = c & (0x7Fu >> n);
    for (std::size_t k = 1; k < n; k++) {
        auto d = static_cast<unsigned char>(text[i + k]);
        if ((d & 0xC0) != 0x80)
            return {1, false, false};
        cp = (cp << 6) | (d & 0x3Fu);
    }
    bool letter = letter_beyond_ascii(cp);
    return {n, letter, letter};
}

// Where the entity at html[i] ('&') ends, or npos when it is a lone '&'.
std::size_t entity_end(std::string_view html, std::size_t i)
{
    std::size_t k = i + 1;
    while (k < html.size() && k - i <= 10 &&
           (ascii_letter(static_cast<unsigned char>(html[k])) || (html[k] >= '0' && html[k] <= '9') || html[k] == '#'))
        k++;
    return k < html.size() && html[k] == ';' && k > i + 1 ? k + 1 : std::string_view::npos;
}

// The text of HTML: tags dropped, a blank entity a blank, another entity
// one mark.
std::string plain_text(std::string_view html)
{
    std::string text;
    for (std::size_t i = 0; i < html.size(); i++) {
        char c = html[i];
        if (c == '<') {
            std::size_t close = html.find('>', i);
            if (close == std::string_view::npos)
                break;
            i = close;
        } else if (c == '&') {
            std::size_t end = entity_end(html, i);
            if (end == std::string_view::npos) {
                text += c;
                continue;
            }
            std::string_view entity = html.substr(i, end - i);
            text += entity == "&nbsp;" || entity == "&#160;" ? ' ' : entity_mark;
            i = end - 1;
        } else {
            text += c;
        }
    }
    return text;
}

// The text of the first font run: what stands before the first tag that
// follows some text (a term "<B>set</B> [<I>arg</I>]" runs "set").
std::string first_run(std::string_view html)
{
    std::size_t i = 0;
    while (i < html.size() && (blank(html[i]) || html[i] == '<')) {
        if (html[i] == '<') {
            std::size_t close = html.find('>', i);
            if (close == std::string_view::npos)
                return {};
            i = close;
        }
        i++;
    }
    std::size_t end = html.find('<', i);
    return plain_text(html.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i));
}

// A word of an id: without the dashes and dots around it (a lone dash,
// a "\C-"); empty when it holds no letter or digit.
std::string_view id_word(std::string_view word, bool utf8)
{
    while (!word.empty() && (word.front() == '-' || word.front() == '.'))
        word.remove_prefix(1);
    while (!word.empty() && (word.back() == '-' || word.back() == '.'))
        word.remove_suffix(1);
    for (std::size_t i = 0; i < word.size();) {
        character ch = character_at(word, i, utf8);
        auto c = static_cast<unsigned char>(word[i]);
        if (ch.letter || (c >= '0' && c <= '9'))
            return word;
        i += ch.length;
    }
    return {};
}

// The words of a text joined by '_': runs of characters that join ids.
std::string joined_words(std::string_view text, bool utf8)
{
    std::string id;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t start = i;
        while (i < text.size()) {
            character ch = character_at(text, i, utf8);
            if (!ch.in_id)
                break;
            i += ch.length;
        }
        std::string_view word = id_word(text.substr(start, i - start), utf8);
        if (i == start)
            i += character_at(text, i, utf8).length;
        if (word.empty())
            continue;
        std::size_t wanted = id.size() + (id.empty() ? 0 : 1) + word.size();
        if (wanted > longest_id) {
            if (!id.empty())
                break;
            std::size_t cut = longest_id;  // one long word: cut behind a whole character
            while (cut > 0 && (static_cast<unsigned char>(word[cut]) & 0xC0) == 0x80 && utf8)
                cut--;
            word = word.substr(0, cut);
        }
        if (!id.empty())
            id += '_';
        id.append(word);
    }
    return id;
}

// The words of a name: from the first on, up to a word that opens
// arguments or a default ("bell-style (audible)", "cd [dir]").
std::string name_words(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && blank(text[i]))
        i++;
    std::size_t end = i;
    bool first = true;
    while (end < text.size()) {
        std::size_t word = end;
        while (word < text.size() && blank(text[word]))
            word++;
        if (word >= text.size())
            break;
        if (!first && std::string_view("([{<=|").find(text[word]) != std::string_view::npos)
            break;
        first = false;
        end = word;
        while (end < text.size() && !blank(text[end]))
            end++;
    }
    return std::string(text.substr(i, end - i));
}

bool holds_letter(std::string_view text, bool utf8)
{
    for (std::size_t i = 0; i < text.size();) {
        character ch = character_at(text, i, utf8);
        if (ch.letter)
            return true;
        i += ch.length;
    }
    return false;
}

// The words of a text, split at blanks, commas and bars.
std::vector<std::string_view> option_words(std::string_view text)
{
    std::vector<std::string_view> words;
    std::size_t i = 0;
    auto separator = [](char c) { return blank(c) || c == ',' || c == '|'; };
    while (i < text.size()) {
        while (i < text.size() && separator(text[i]))
            i++;
        std::size_t start = i;
        while (i < text.size() && !separator(text[i]))
            i++;
        if (i > start)
            words.push_back(text.substr(start, i - start));
    }
    return words;
}

// The name of an option word: behind its dashes (or one plus), up to what
// is no part of a name (--color[=WHEN] is named color); empty for a word
// that is no option.
std::string option_name(std::string_view word, bool utf8)
{
    std::size_t i = 0;
    if (!word.empty() && word[0] == '+')
        i = 1;
    else
        while (i < word.size() && word[i] == '-')
            i++;
    if (i == 0)
        return {};
    std::string name;
    while (i < word.size()) {
        character ch = character_at(word, i, utf8);
        if (!ch.in_id || name.size() + ch.length > longest_id)
            break;
        name.append(word.substr(i, ch.length));
        i += ch.length;
    }
    while (!name.empty() && (name.back() == '.' || name.back() == '-'))
        name.pop_back();
    return name;
}

void add_once(std::vector<std::string> &ids, std::string id)
{
    if (id.empty())
        return;
    for (const std::string &known : ids)
        if (known == id)
            return;
    ids.push_back(std::move(id));
}

// A permalink to `id`, shown beside its heading or term.
std::string permalink(const std::string &id) { return "<A CLASS=\"permalink\" HREF=\"#" + id + "\">#</A>"; }

// The heading's HTML as the contents show it: its fonts kept (and closed
// where the heading left them open), anything else dropped (the links the
// link detector gave it, since a link holds no link).
std::string contents_html(std::string_view html)
{
    static constexpr std::string_view fonts[] = {"B", "I", "TT"};
    std::string out;
    std::vector<std::string_view> open;
    for (std::size_t i = 0; i < html.size(); i++) {
        if (html[i] != '<') {
            out += html[i];
            continue;
        }
        std::size_t end = html.find('>', i);
        if (end == std::string_view::npos)
            break;
        std::string_view tag = html.substr(i + 1, end - i - 1);
        bool closing = !tag.empty() && tag[0] == '/';
        if (closing)
            tag.remove_prefix(1);
        for (std::string_view font : fonts) {
            if (tag != font)
                continue;
            if (!closing) {
                open.push_back(font);
                out.append(html.substr(i, end - i + 1));
            } else if (!open.empty() && open.back() == font) {
                open.pop_back();
                out.append(html.substr(i, end - i + 1));
            }
        }
        i = end;
    }
    while (!open.empty()) {
        out += "</" + std::string(open.back()) + ">";
        open.pop_back();
    }
    return out;
}

// Where the text of the term behind `from` ends: at its definition, the
// next term, or the end of its list.
std::size_t term_end(std::string_view body, std::size_t from)
{
    std::size_t end = std::min(body.size(), from + longest_term);
    for (std::string_view mark : {"<DD>", "<DT>", "</DL>", "<DL", "<H2>", "<H3>"}) {
        std::size_t at = body.substr(0, end).find(mark, from);
        if (at != std::string_view::npos)
            end = at;
    }
    return end;
}

}  // namespace

std::string unique_id(page_ids &ids, const std::string &base)
{
    // Each id remembers the number its next repetition tries first, so a
    // page of many equal terms does not count up from 2 for every one.
    std::string unique = base;
    int &n = ids.next_number[base];
    if (n == 0)
        n = 2;
    while (ids.used.count(unique))
        unique = base + "_" + std::to_string(n++);
    ids.used.insert(unique);
    return unique;
}

std::string heading_id(std::string_view html, bool utf8)
{
    std::string id = joined_words(plain_text(html), utf8);
    return id.empty() ? "section" : id;
}

std::vector<std::string> term_ids(std::string_view html, bool utf8)
{
    std::string text = plain_text(html);
    std::vector<std::string_view> words = option_words(text);
    std::vector<std::string> ids;
    if (!words.empty() && !option_name(words[0], utf8).empty()) {
        for (std::string_view word : words)
            add_once(ids, option_name(word, utf8));
        return ids;
    }
    std::string run = first_run(html);
    if (!holds_letter(run, utf8))
        run = text;
    if (!holds_letter(run, utf8))
        return ids;
    std::string id = joined_words(name_words(run), utf8);
    add_once(ids, id.empty() ? joined_words(run, utf8) : id);  // ": [arguments]"
    return ids;
}

std::size_t visible_length(std::string_view html, bool utf8)
{
    std::string text = plain_text(html);
    std::size_t length = 0;
    bool gap = false;
    for (std::size_t i = 0; i < text.size();) {
        if (blank(text[i])) {
            gap = length > 0;
            i++;
            continue;
        }
        length += gap ? 2 : 1;
        gap = false;
        i += character_at(text, i, utf8).length;
    }
    return length;
}

anchored_body add_anchors(std::string_view body, bool utf8)
{
    anchored_body out;
    out.html.reserve(body.size() + body.size() / 8);
    page_ids ids;
    std::size_t at = 0;
    for (;;) {
        std::size_t tag = body.find('<', at);
        if (tag == std::string_view::npos)
            break;
        std::string_view rest = body.substr(tag);
        bool section = rest.substr(0, 4) == "<H2>", subsection = rest.substr(0, 4) == "<H3>";
        bool term = rest.substr(0, 4) == "<DT>";
        out.html.append(body.substr(at, tag - at));
        at = tag;
        if (!section && !subsection && !term) {
            out.html += '<';
            at++;
            continue;
        }
        std::size_t inside = tag + 4;
        if (term) {
            std::string_view text = body.substr(inside, term_end(body, inside) - inside);
            std::vector<std::string> wanted = term_ids(text, utf8);
            std::size_t length = visible_length(text, utf8);
            out.html += "<DT";
            std::string first;
            if (!wanted.empty()) {
                first = unique_id(ids, wanted[0]);
                out.html += " ID=\"" + first + "\"";
            }
            if (length > 0 && length <= short_term_length)
                out.html += " CLASS=\"short\"";
            out.html += '>';
            if (!first.empty())
                out.html += permalink(first);
            for (std::size_t k = 1; k < wanted.size(); k++)
                out.html += "<A ID=\"" + unique_id(ids, wanted[k]) + "\"></A>";
            at = inside;
            continue;
        }
        // A heading ends at its closing tag; one that has none (never
        // written so) ends where it begins.
        std::string_view close = section ? "</H2>" : "</H3>";
        std::size_t end = body.substr(0, std::min(body.size(), inside + longest_heading)).find(close, inside);
        if (end == std::string_view::npos)
            end = inside;
        std::string_view heading = body.substr(inside, end - inside);
        contents_entry entry;
        entry.level = section ? 0 : 1;
        entry.id = unique_id(ids, heading_id(heading, utf8));
        entry.html = contents_html(heading);
        entry.start = out.html.size();
        out.html += section ? "<H2 ID=\"" : "<H3 ID=\"";
        out.html += entry.id + "\">" + permalink(entry.id);
        out.html.append(heading);
        entry.end = out.html.size();
        out.headings.push_back(std::move(entry));
        at = end;
    }
    out.html.append(body.substr(at));
    return out;
}

}  // namespace parvane
