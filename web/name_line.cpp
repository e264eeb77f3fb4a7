/*
 * Finds the NAME section in troff source and turns it into a list of names and a one-line
 * description. read_name_line walks the page line by line: split_control tells macros from text,
 * plain_args unquotes a macro's arguments, and both kinds of content pass through plain_words,
 * which drops escapes. Under an mdoc heading, Nm and Nd fill the two results directly; otherwise
 * the words pile up in one string that is split at its first dash. UTF-8 filtering and blank
 * collapsing come before that split, so the separator has a single form to look for.
 */
#include "name_line.h"

#include <cctype>
#include <vector>

#include "html.h"

namespace darvaze {

namespace {

// Counts lines after the heading, not before it, so a section that no further heading ends cannot
// draw the whole page into the description.
constexpr int max_lines = 24;

// Compares byte by byte. In the C locale only ASCII letters fold, so "Name" equals "NAME" but a
// lower-case é does not match É. The casts matter: tolower is undefined for negative char values.
bool ieq(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// A control line split into its request or macro name and the rest.
struct control_line {
    bool is_control = false;
    // Both are views into the line given to split_control and must not outlive it.
    std::string_view name, args;
};

// Blanks between the control character and the name are skipped: ".  SH NAME" gives the name "SH"
// and the arguments "NAME". A lone "." is still a control line, with an empty name.
control_line split_control(std::string_view line)
{
    control_line c;
    if (line.empty() || (line[0] != '.' && line[0] != '\''))
        return c;
    c.is_control = true;
    std::size_t i = 1;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
        ++i;
    std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t')
        ++i;
    c.name = line.substr(start, i - start);
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
        ++i;
    c.args = line.substr(i);
    return c;
}

// A macro's arguments as plain words, quotes removed.
std::string plain_args(std::string_view args)
{
    std::string joined;
    std::size_t i = 0;
    while (i < args.size()) {
        while (i < args.size() && (args[i] == ' ' || args[i] == '\t'))
            ++i;
        if (i >= args.size())
            break;
        std::string word;
        // A missing closing quote lets the word run to the end. The step over the quote may then
        // leave i one past the size, which the loop conditions tolerate.
        if (args[i] == '"') {
            ++i;
            while (i < args.size() && args[i] != '"')
                word += args[i++];
            ++i;
        } else {
            while (i < args.size() && args[i] != ' ' && args[i] != '\t')
                word += args[i++];
        }
        if (!joined.empty())
            joined += ' ';
        joined += word;
    }
    return plain_words(joined);
}

// Subsections count too, so one of them also ends the NAME section.
bool is_heading(std::string_view name) { return name == "SH" || name == "Sh" || name == "SS" || name == "Ss"; }

// The NAME section's heading, as translated pages write it.
bool is_name_heading(std::string_view heading)
{
    static const std::string_view names[] = {
        "NAME", "NOM", "BEZEICHNUNG", "NOMBRE", "NOME", "NAZWA", "NAMN", "NAVN", "NAAM", "NIMI", "NUME", "NAMA",
        "IME", "ISIM", "AD", "IZENA", "NOMO", "TEN", "JMÉNO", "JMENO", "NÉV", "İSİM", "TÊN", "ΟΝΟΜΑ", "ΌΝΟΜΑ",
        "НАЗВАНИЕ", "ИМЯ", "НАЗВА", "НАЗИВ", "ИМЕ", "名前", "名称", "名稱", "名字", "이름",
    };
    for (std::string_view n : names) {
        if (ieq(heading, n))
            return true;
    }
    return false;
}

// Bytes that do not form UTF-8 are left out, and so are control characters.
std::string valid_utf8(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            if (c >= 0x20 && c != 0x7f)
                out += static_cast<char>(c);
            ++i;
            continue;
        }
        std::size_t length = utf8_sequence(text, i);
        if (length > 0)
            out.append(text.substr(i, length));
        // After a byte that starts no valid sequence, move on by one only, so that a good
        // character right behind it is still found.
        i += length > 0 ? length : 1;
    }
    return out;
}

std::string collapse(std::string_view text)
{
    std::string out;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n') {
            // A blank is written only after a non-blank, which also drops the leading ones: "  ls
            // - x " becomes "ls - x".
            if (!out.empty() && out.back() != ' ')
                out += ' ';
        } else {
            out += c;
        }
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

// The special characters a NAME line uses, as plain text.
std::string_view special(std::string_view name)
{
    // The dashes all become "-", so a page that writes "ls \(em list files" still yields the " - "
    // that read_name_line splits at.
    static const std::pair<std::string_view, std::string_view> table[] = {
        {"em", "-"}, {"en", "-"}, {"hy", "-"}, {"mi", "-"}, {"aq", "'"}, {"cq", "'"}, {"oq", "'"},
        {"dq", "\""}, {"lq", "\""}, {"rq", "\""}, {"rs", "\\"}, {"bu", "*"}, {"co", "(C)"}, {"rg", "(R)"},
        {"tm", "(TM)"}, {"ti", "~"}, {"ha", "^"}, {"at", "@"}, {"sh", "#"}, {"lB", "["}, {"rB", "]"},
        {"lC", "{"}, {"rC", "}"}, {"la", "<"}, {"ra", ">"}, {"ba", "|"}, {"or", "|"}, {"pl", "+"},
        {"eq", "="}, {"sl", "/"}, {"dg", "+"}, {"-", "-"}, {"lh", "<"}, {"rh", ">"}};
    for (const auto &[key, value] : table) {
        if (key == name)
            return value;
    }
    // An unknown character gives an empty view, and so vanishes from the text.
    return {};
}

}  // namespace

std::string plain_words(std::string_view t)
{
    std::string out;
    // Each case below leaves i on the last character it used up, because the loop itself steps to
    // the next one.
    for (std::size_t i = 0; i < t.size(); ++i) {
        char c = t[i];
        if (c != '\\') {
            out += c;
            continue;
        }
        if (++i >= t.size())
            break;
        char e = t[i];
        // The name of an escape: one character, (xx or [long].
        auto argument = [&](std::size_t &at) -> std::string_view {
            // On entry `at` is on the escape's letter, on return on the last character of its
            // argument: for \fB it moves by 1, for \f(CW by 3, for \f[CW] to the bracket.
            if (at + 1 >= t.size())
                return {};
            if (t[at + 1] == '(') {
                std::string_view v = t.substr(at + 2, 2);
                at += 1 + v.size();
                return v;
            }
            if (t[at + 1] == '[') {
                std::size_t close = t.find(']', at + 2);
                if (close == std::string_view::npos)
                    close = t.size() - 1;
                std::string_view v = t.substr(at + 2, close - at - 2);
                at = close;
                return v;
            }
            ++at;
            return t.substr(at, 1);
        };
        switch (e) {
        case '-': out += '-'; break;
        case 'e': case '\\': out += '\\'; break;
        case ' ': case '~': case '0': out += ' '; break;
        case '.': out += '.'; break;
        case '\'': out += '\''; break;
        case '`': out += '`'; break;
        case '(': {
            std::string_view name = t.substr(i + 1, 2);
            out += special(name);
            i += name.size();
            break;
        }
        case '[': {
            std::size_t close = t.find(']', i + 1);
            if (close == std::string_view::npos)
                close = t.size() - 1;
            out += special(t.substr(i + 1, close - i - 1));
            i = close;
            break;
        }
        case 'f': case 'F': case '*': case 'n': case 'g': case 'k': case 'm': case 'M': case 'V': case 'Y':
            argument(i);
            break;
        case 's':
            // A sign may precede the size: in \s-1 this step lands on "-" and the digit branch
            // below takes the "1", so neither shows up as text.
            if (i + 1 < t.size() && (t[i + 1] == '+' || t[i + 1] == '-'))
                ++i;
            if (i + 1 < t.size() && (t[i + 1] == '(' || t[i + 1] == '['))
                argument(i);
            else if (i + 1 < t.size() && std::isdigit(static_cast<unsigned char>(t[i + 1])))
                ++i;
            break;
        case 'h': case 'v': case 'w': case 'o': case 'l': case 'L': case 'x': case 'X': case 'D': case 'b':
        case 'Z': case 'A': case 'B': case 'C': case 'N': case 'R': case 'S': {
            // A quoted argument: skipped whole.
            if (i + 1 < t.size()) {
                // Whatever character follows the letter is the delimiter, not just an apostrophe.
                // Without a second one the rest of the line is dropped.
                char quote = t[i + 1];
                std::size_t close = t.find(quote, i + 2);
                i = close == std::string_view::npos ? t.size() : close;
            }
            break;
        }
        case '"': case '#': i = t.size(); break;  // a comment: the rest of the line
        default: break;  // \& \c \| \^ \/ \, \: and the unknown: nothing shown
        }
    }
    return out;
}

name_line read_name_line(std::string_view page)
{
    name_line result;
    std::string text;
    bool inside = false;
    bool mdoc = false;
    // The first heading stands for NAME in a language not in the table,
    // when what it holds reads "name - description".
    bool first_heading = true, by_position = false;
    int taken = 0;
    std::size_t start = 0;
    while (start < page.size() && taken < max_lines) {
        std::size_t end = page.find('\n', start);
        if (end == std::string_view::npos)
            end = page.size();
        std::string_view line = page.substr(start, end - start);
        start = end + 1;
        // Pages with CRLF line ends would otherwise carry the "\r" into macro names and headings,
        // and a bare ".SH\r" would not be recognised.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        control_line c = split_control(line);
        if (!inside) {
            if (c.is_control && is_heading(c.name)) {
                std::string heading = plain_args(c.args);
                // Only the first heading gets this chance. If it is SYNOPSIS or DESCRIPTION it is
                // passed over, and the search goes on for a heading from the table.
                by_position = first_heading && !ieq(heading, "SYNOPSIS") && !ieq(heading, "DESCRIPTION");
                if (is_name_heading(heading) || by_position) {
                    inside = true;
                    mdoc = c.name == "Sh";
                    // From here on the flag means a guess: it is cleared when the heading is a
                    // known one, since it then decides what happens to text without a dash.
                    by_position = by_position && !is_name_heading(heading);
                }
                first_heading = false;
            }
            continue;
        }
        ++taken;
        if (!c.is_control) {
            text += ' ';
            text += plain_words(line);
            continue;
        }
        if (is_heading(c.name))
            break;
        if (mdoc && c.name == "Nm") {
            // Several Nm lines add up: "ls" and then "dir" give "ls, dir".
            if (!result.names.empty())
                result.names += ", ";
            std::string name = plain_args(c.args);
            // ".Nm foo ," leaves its punctuation apart.
            while (!name.empty() && (name.back() == ',' || name.back() == ' '))
                name.pop_back();
            result.names += name;
        } else if (mdoc && c.name == "Nd") {
            result.description = plain_args(c.args);
        } else if (c.name == "B" || c.name == "I" || c.name == "BR" || c.name == "IR" || c.name == "RB" ||
                   c.name == "RI" || c.name == "BI" || c.name == "IB" || c.name == "SM" || c.name == "Nm") {
            // Alternating fonts join their words without blanks.
            std::string joined;
            std::string_view args = c.args;
            // ".BR ls (1)" arrives as "ls (1)" and must read "ls(1)". SM and Nm have two letters
            // as well but do not alternate, so their blanks stay.
            bool alternating = c.name.size() == 2 && c.name != "SM" && c.name != "Nm";
            std::string words = plain_args(args);
            if (alternating) {
                for (char ch : words) {
                    if (ch != ' ')
                        joined += ch;
                }
            } else {
                joined = words;
            }
            text += ' ';
            text += joined;
        }
        // Other requests (.PP, .br, .IX, comments...) add nothing.
    }
    // The gathered text counts for an mdoc page only when neither Nm nor Nd gave anything.
    if (mdoc && (!result.names.empty() || !result.description.empty())) {
        result.names = collapse(valid_utf8(result.names));
        result.description = collapse(valid_utf8(result.description));
    } else {
        std::string line = collapse(valid_utf8(text));
        // The blanks around the dash are part of the search, so "apt-get" is not cut. In "ls, dir
        // - list directory contents" the match is at 7: the names are the first 7 bytes and the
        // description starts at 7 + 3 = 10.
        std::size_t dash = line.find(" - ");
        std::size_t skip = 3;
        if (dash == std::string::npos) {
            dash = line.find(" -- ");
            skip = 4;
        }
        if (dash == std::string::npos) {
            result.names.clear();
            // Under a known heading, text without a dash is kept as the description. Under a
            // guessed one it is dropped, as the section may be about something else.
            result.description = by_position ? std::string() : line;
        } else {
            result.names = line.substr(0, dash);
            result.description = line.substr(dash + skip);
        }
    }
    if (result.description.size() > max_description) {
        std::size_t cut = max_description;
        // Bytes of the form 10xxxxxx continue a UTF-8 character. Stepping back over them puts the
        // cut at a character's start: if a two-byte character fills bytes 239 and 240, the cut
        // moves from 240 to 239. The dots come on top, so up to 243 bytes result.
        while (cut > 0 && (static_cast<unsigned char>(result.description[cut]) & 0xc0) == 0x80)
            --cut;
        result.description.resize(cut);
        result.description += "...";
    }
    // An overlong list of names is dropped whole, since a cut could leave half a name that looks
    // like a real one.
    if (result.names.size() > max_description)
        result.names.resize(0);
    return result;
}

}  // namespace darvaze
