/*
 * Reads a typed search into an FTS5 MATCH expression and runs it over the index's text table,
 * giving one page of hits with marked snippets. Parsing builds the expression only after the whole
 * text has been read without fault, so callers look at the problem text before they search. The
 * search splits the matches into pages tagged with a searched name and the rest, ranks each part,
 * and pages through the two as one list. Entry and snippet are then fetched for each row id.
 */
#include "full_text.h"

#include <algorithm>

#include "html.h"
#include "index_store.h"

namespace darvaze {

namespace {

// Whether a word holds anything the index's tokenizer keeps: a letter or
// digit, or any character beyond ASCII.
bool has_word_character(std::string_view word)
{
    for (char c : word) {
        auto u = static_cast<unsigned char>(c);
        if (u >= 0x80 || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
            return true;
    }
    // An empty word ends here too, so a pair of quotes with nothing inside is dropped like a lone
    // hyphen.
    return false;
}

// ASCII control characters are refused along with malformed UTF-8, so a NUL or a newline does not
// reach the query.
bool valid_utf8(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            if (c < 0x20 || c == 0x7f)
                return false;
            ++i;
            continue;
        }
        // A length of 0 must end the loop: added to i it would leave the position where it is, for
        // good.
        std::size_t length = utf8_sequence(text, i);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

// A string of FTS5's query language: in double quotes, which cannot
// occur inside.
std::string quoted(std::string_view words) { return "\"" + std::string(words) + "\""; }

// The snippet as HTML: the text escaped, the marks (bytes 1 and 2, which
// the indexed text never holds) as MARK elements.
std::string snippet_html(std::string_view snippet)
{
    // Marks are kept in pairs: an opening one inside an open mark, or a closing one with none
    // open, is dropped.
    std::string out;
    bool open = false;
    std::size_t start = 0;
    // Goes one step past the end, so that the text after the last mark is written by the same
    // code.
    for (std::size_t i = 0; i <= snippet.size(); ++i) {
        if (i < snippet.size() && snippet[i] != '\x01' && snippet[i] != '\x02')
            continue;
        out += escape_text(snippet.substr(start, i - start));
        if (i < snippet.size()) {
            if (snippet[i] == '\x01' && !open)
                out += "<MARK>";
            else if (snippet[i] == '\x02' && open)
                out += "</MARK>";
            open = snippet[i] == '\x01' ? true : snippet[i] == '\x02' ? false : open;
        }
        start = i + 1;
    }
    // A snippet that ends inside a mark still closes its element, or the marking would run on into
    // the page.
    if (open)
        out += "</MARK>";
    return out;
}

// The query over the page's own columns, with the filters as words of
// its tags.
std::string match_expression(const text_query &query, std::string_view section, std::string_view language)
{
    // The brackets make the column filter hold for the whole query; without them it would bind to
    // the first word alone, and later words could match in the tags.
    std::string out = "{name description headings body} : (" + query.expression + ")";
    if (!language.empty())
        out += " AND tags : \"" + language_tag(language) + "\"";
    if (!section.empty())
        out += " AND tags : \"" + section_tag(section) + "\"";
    return out;
}

snippet_term term_of(std::string_view words, bool prefix)
{
    snippet_term t;
    t.words = words_of_text(words);
    t.prefix = prefix;
    return t;
}

}  // namespace

// Takes one phrase or bare word at a time, left to right. Typing ls "long format" col* gives the
// expression "ls" "long format" "col" *, whose parts FTS5 joins with AND, and name tags for ls and
// long format only.
text_query parse_text_query(std::string_view text)
{
    text_query q;
    if (!valid_utf8(text)) {
        q.problem = "The search holds a character that is not text.";
        return q;
    }
    std::vector<std::string> terms;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ' ' || text[i] == '\t') {
            ++i;
            continue;
        }
        std::string term;
        if (text[i] == '"') {
            // The phrase ends at the very next quote, so it cannot hold one itself, as quoted()
            // requires.
            std::size_t close = text.find('"', i + 1);
            if (close == std::string_view::npos) {
                q.problem = "A phrase is not closed: a \" is missing at its end.";
                return q;
            }
            std::string_view phrase = text.substr(i + 1, close - i - 1);
            i = close + 1;
            // The star must touch the closing quote. Several stars count as one, while a star
            // after a blank is read as a word of its own and refused below.
            bool prefix = i < text.size() && text[i] == '*';
            while (i < text.size() && text[i] == '*')
                ++i;
            if (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != '"') {
                q.problem = "A phrase in quotes must stand apart from the next word.";
                return q;
            }
            if (!has_word_character(phrase))
                continue;
            term = quoted(phrase) + (prefix ? " *" : "");
            q.terms.push_back(term_of(phrase, prefix));
            // A prefix may stand for many names, so it moves no page ahead by its name.
            if (!prefix)
                q.names.push_back(name_tag(phrase));
        } else {
            // A quote ends a bare word as a blank does: ls"x" is read as the word ls and the
            // phrase x.
            std::size_t end = text.find_first_of(" \t\"", i);
            if (end == std::string_view::npos)
                end = text.size();
            std::string_view word = text.substr(i, end - i);
            i = end;
            std::size_t stars = word.find('*');
            bool prefix = stars != std::string_view::npos;
            if (prefix) {
                // Stars may only be followed by stars: col** is the prefix col, c*l is refused.
                if (word.find_first_not_of('*', stars) != std::string_view::npos) {
                    q.problem = "A * may only end a word, to find the words that begin so.";
                    return q;
                }
                word = word.substr(0, stars);
            }
            if (!has_word_character(word)) {
                // A star alone is an error, but -* leaves the word "-", which is dropped as
                // punctuation.
                if (prefix && word.empty()) {
                    q.problem = "A * needs the beginning of a word before it.";
                    return q;
                }
                continue;
            }
            term = quoted(word) + (prefix ? " *" : "");
            q.terms.push_back(term_of(word, prefix));
            if (!prefix)
                q.names.push_back(name_tag(word));
        }
        // Tested before adding, so the sixteenth term is accepted and a seventeenth refused. Words
        // left out above do not count.
        if (terms.size() == max_query_terms) {
            q.problem = "A search may hold at most " + std::to_string(max_query_terms) + " words and phrases.";
            return q;
        }
        terms.push_back(std::move(term));
    }
    // Also reached when all words were dropped; an empty pair of brackets would be a syntax error
    // in FTS5.
    if (terms.empty()) {
        q.problem = "There are no words to search for.";
        return q;
    }
    for (const std::string &t : terms)
        q.expression += (q.expression.empty() ? "" : " ") + t;
    return q;
}

// Expects a query whose problem is empty. Database failures are looked up once, at the end, so a
// result with a problem may still hold some hits.
text_results search_text(const manual_index &index, const text_query &query, std::string_view section,
                         std::string_view language, std::size_t page)
{
    text_results out;
    std::string expression = match_expression(query, section, language);
    // The pages named by a word of the search first, then the others.
    std::string named, others = expression;
    // The same names are required in one expression and excluded in the other, so no page is
    // listed twice. A search of prefixes alone has no names and runs as one query.
    if (!query.names.empty()) {
        std::string names;
        for (const std::string &n : query.names)
            names += (names.empty() ? "" : " OR ") + quoted(n);
        named = expression + " AND tags : (" + names + ")";
        others = expression + " NOT tags : (" + names + ")";
    }
    statement rows(index.db, "SELECT rowid FROM texts WHERE texts MATCH ?1 ORDER BY rank LIMIT ?2 OFFSET ?3");
    // Appends to ids, so the second query can fill up a page the first began. The reset is needed
    // before the statement can be bound again.
    auto ranked = [&](const std::string &match, std::size_t offset, std::size_t limit, std::vector<std::int64_t> &ids) {
        rows.bind(1, match).bind(2, static_cast<std::int64_t>(limit)).bind(3, static_cast<std::int64_t>(offset));
        while (rows.step())
            ids.push_back(rows.integer(0));
        rows.reset();
    };
    // One hit more than a page holds is asked for, to learn whether another page follows.
    std::size_t first = page * hits_per_page, wanted = hits_per_page + 1;
    std::vector<std::int64_t> ids, named_ids;
    // Named pages are read from the start whichever page is asked for, since their number decides
    // where the others begin.
    if (!named.empty())
        ranked(named, 0, max_counted, named_ids);
    if (first < named_ids.size())
        ids.assign(named_ids.begin() + static_cast<std::ptrdiff_t>(first),
                   named_ids.begin() + static_cast<std::ptrdiff_t>(std::min(named_ids.size(), first + wanted)));
    // The offset counts only the others already shown. With 25 named pages, page 1 takes the last
    // 5 of them and 16 others from offset 0; page 2 starts at 40 and reads others from offset 40 -
    // 25 = 15.
    if (ids.size() < wanted)
        ranked(others, first + ids.size() - std::min(first + ids.size(), named_ids.size()), wanted - ids.size(), ids);
    if (ids.size() > hits_per_page) {
        ids.pop_back();
        out.more = true;
    }
    std::string entry_sql = std::string("SELECT ") + page_columns + " FROM pages WHERE id = ?1";
    statement entry(index.db, entry_sql.c_str());
    statement text(index.db, "SELECT body, description FROM texts WHERE rowid = ?1");
    statement snippet(index.db, "SELECT snippet(texts, -1, char(1), char(2), '\xe2\x80\xa6', 24) FROM texts "
                                "WHERE texts MATCH ?1 AND rowid = ?2");
    for (std::int64_t id : ids) {
        entry.bind(1, id);
        // A row id without an entry is skipped, so a page can hold fewer hits than were found.
        if (!entry.step()) {
            entry.reset();
            continue;
        }
        // The entry is built before the reset, which ends access to the row's columns.
        text_hit hit{entry_of_row(entry), {}};
        entry.reset();
        // The words where they stand in the body, else in the description;
        // else (a word found without its accents) as the index finds them.
        std::string found;
        text.bind(1, id);
        if (text.step()) {
            found = snippet_of(text.text(0), query.terms);
            if (found.empty())
                found = snippet_of(text.text(1), query.terms);
        }
        text.reset();
        if (found.empty()) {
            // The full expression serves for both kinds of hit, as each was found by a narrower
            // form of it.
            snippet.bind(1, expression).bind(2, id);
            if (snippet.step())
                found = snippet.text(0);
            snippet.reset();
        }
        hit.snippet = snippet_html(found);
        out.hits.push_back(std::move(hit));
    }
    // The inner limit stops the count early, so a total equal to max_counted means that many or
    // more.
    std::string count_sql =
        "SELECT count(*) FROM (SELECT 1 FROM texts WHERE texts MATCH ?1 LIMIT " + std::to_string(max_counted) + ")";
    statement count(index.db, count_sql.c_str());
    count.bind(1, expression);
    if (count.step())
        out.total = static_cast<std::size_t>(count.integer(0));
    if (index.db.failed())
        out.problem = index.db.problem();
    return out;
}

}  // namespace darvaze
