/*
 * Cuts a marked excerpt from a text by working on token positions. The text is split once into
 * byte ranges, each token is tried as the start of each term, and the hits, kept in text order,
 * feed a sliding window that picks where the excerpt begins. The excerpt is then copied from the
 * original bytes, so case and punctuation survive.
 */
#include "snippet.h"

#include <algorithm>
#include <map>

namespace darvaze {

namespace {

bool word_byte(char c)
{
    // Plain char may be signed, and a byte beyond ASCII would then be negative and fail the 0x80
    // test, splitting words inside a UTF-8 sequence.
    auto u = static_cast<unsigned char>(c);
    return u >= 0x80 || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

struct token {
    std::size_t start, end;
};

std::vector<token> tokens_of(std::string_view text)
{
    std::vector<token> out;
    for (std::size_t i = 0; i < text.size();) {
        if (!word_byte(text[i])) {
            ++i;
            continue;
        }
        std::size_t start = i;
        while (i < text.size() && word_byte(text[i]))
            ++i;
        out.push_back({start, i});
    }
    return out;
}

// Whether the token equals `word` (lower case), or begins with it.
bool token_matches(std::string_view text, const token &t, const std::string &word, bool prefix)
{
    std::size_t length = t.end - t.start;
    // Also keeps the loop below inside the token, since it reads word.size() bytes.
    if (length < word.size() || (!prefix && length != word.size()))
        return false;
    for (std::size_t k = 0; k < word.size(); ++k) {
        if (lower(text[t.start + k]) != word[k])
            return false;
    }
    return true;
}

struct occurrence {
    std::size_t first, count;  // tokens
    std::size_t term;
};

}  // namespace

std::vector<std::string> words_of_text(std::string_view text)
{
    std::vector<std::string> out;
    for (const token &t : tokens_of(text)) {
        std::string w(text.substr(t.start, t.end - t.start));
        for (char &c : w)
            c = lower(c);
        out.push_back(std::move(w));
    }
    return out;
}

std::string snippet_of(std::string_view text, const std::vector<snippet_term> &terms, std::size_t length)
{
    std::vector<token> tokens = tokens_of(text);
    std::vector<occurrence> found;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        for (std::size_t t = 0; t < terms.size(); ++t) {
            const std::vector<std::string> &words = terms[t].words;
            if (words.empty() || i + words.size() > tokens.size())
                continue;
            bool all = true;
            for (std::size_t k = 0; k < words.size() && all; ++k)
                all = token_matches(text, tokens[i + k], words[k], terms[t].prefix && k + 1 == words.size());
            // Hits are thus ordered by first token, then by term; the window and the marking below
            // both rely on this.
            if (all)
                found.push_back({i, words.size(), t});
        }
    }
    if (found.empty())
        return {};
    // The window of `length` words that holds the most different terms,
    // a few words of context before its first occurrence.
    const std::size_t before = 4;
    std::size_t best_start = 0, best_terms = 0;
    std::size_t right = 0;
    std::map<std::size_t, std::size_t> in_window;
    for (std::size_t left = 0; left < found.size(); ++left) {
        if (right < left) {
            right = left;
            in_window.clear();
        }
        // With length 28, a hit at token 10 gives start 6, and the window takes hits ending by
        // token 33.
        std::size_t start = found[left].first >= before ? found[left].first - before : 0;
        while (right < found.size() && found[right].first + found[right].count <= start + length)
            ++in_window[found[right++].term];
        // Strictly greater, so the earliest of equally good windows wins.
        if (in_window.size() > best_terms) {
            best_terms = in_window.size();
            best_start = start;
        }
        // Drops the left hit before the window moves on; erasing a zero count keeps
        // in_window.size() equal to the number of different terms.
        if (right > left && --in_window[found[left].term] == 0)
            in_window.erase(found[left].term);
    }
    std::size_t last = std::min(tokens.size(), best_start + length);
    // At either end of the text the cut goes to the very edge, keeping punctuation outside the
    // tokens.
    std::size_t from = best_start == 0 ? 0 : tokens[best_start].start;
    std::size_t to = last == tokens.size() ? text.size() : tokens[last - 1].end;
    std::string out = best_start > 0 ? "\xe2\x80\xa6" : "";
    std::size_t at = from;
    for (const occurrence &o : found) {
        // A hit starting before `at` overlaps one already marked, such as "bar" within the phrase
        // "foo bar"; skipping it keeps the marks from nesting.
        if (o.first < best_start || o.first + o.count > last || tokens[o.first].start < at)
            continue;
        out.append(text.substr(at, tokens[o.first].start - at));
        out += '\x01';
        std::size_t end = tokens[o.first + o.count - 1].end;
        out.append(text.substr(tokens[o.first].start, end - tokens[o.first].start));
        out += '\x02';
        at = end;
    }
    out.append(text.substr(at, to - at));
    if (last < tokens.size())
        out += "\xe2\x80\xa6";
    return out;
}

}  // namespace darvaze
