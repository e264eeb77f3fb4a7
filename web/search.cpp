/*
 * Turns names, words and sections into SQL queries over the page index and shapes the rows into
 * ordered lists. A search-box text is first split into possible (name, section) readings, each is
 * looked up in turn, and only when none has a page does a prefix range query run. Lists of pages
 * drop repeats by name, section and language as rows arrive, so the order of the rows decides
 * which copy survives. In the queries that take a language, parameter ?1 is kept for it, and the
 * other values are numbered from ?2. Nothing is kept between calls: the index is passed in, and
 * the results are returned by value.
 */
#include "search.h"

#include <algorithm>
#include <map>
#include <set>

#include "languages.h"

namespace darvaze {

namespace {

// Folds ASCII letters alone and ignores the locale, so bytes of UTF-8 text pass through unchanged.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return c >= 'a' && c <= 'z'; }

bool starts_folded(std::string_view text, std::string_view prefix)
{
    // Keeps text[i] in range below. An empty prefix matches every text.
    if (prefix.size() > text.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (lower(text[i]) != lower(prefix[i]))
            return false;
    }
    return true;
}

bool equal_folded(std::string_view a, std::string_view b) { return a.size() == b.size() && starts_folded(a, b); }

// A section that is not configured gets sections.size(), one past the last rank, and so sorts
// after the listed ones: with "1" and "3" listed, "3" ranks 1 and "n" ranks 2. The comparison
// minds case.
std::size_t rank_of(std::string_view section, const std::vector<std::string> &sections)
{
    for (std::size_t i = 0; i < sections.size(); ++i) {
        if (sections[i] == section)
            return i;
    }
    return sections.size();
}

// A page answers to its own section and to that of its directory: one with section "3x" under
// directory section "3" is found by either.
bool section_matches(const index_entry &e, std::string_view section)
{
    return section.empty() || equal_folded(e.section, section) || equal_folded(e.dir_section, section);
}

void order_best_first(std::vector<index_entry> &pages, std::string_view section,
                      const std::vector<std::string> &sections)
{
    // Each test decides only when the two differ, and otherwise falls through to the next. This
    // keeps the comparison a strict weak ordering, which std::stable_sort requires. Pages equal in
    // every test stay in the order they were read.
    std::stable_sort(pages.begin(), pages.end(), [&](const index_entry &a, const index_entry &b) {
        bool ea = !section.empty() && a.section == section, eb = !section.empty() && b.section == section;
        if (ea != eb)
            return ea;
        std::size_t ra = rank_of(a.dir_section, sections), rb = rank_of(b.dir_section, sections);
        if (ra != rb)
            return ra < rb;
        // Sections that are not configured share one rank, so they still need an order among
        // themselves.
        if (a.dir_section != b.dir_section)
            return section_before(a.dir_section, b.dir_section);
        // Comes before the tests on section and language, so within one directory section a lower
        // root wins whatever its subsection or language.
        if (a.root != b.root)
            return a.root < b.root;
        // The plain section before its subsections (ls.1 before ls.1p).
        if (a.section.size() != b.section.size())
            return a.section.size() < b.section.size();
        if (a.section != b.section)
            return a.section < b.section;
        // The default language before the others.
        bool da = a.language == default_language, db = b.language == default_language;
        if (da != db)
            return da;
        return a.language < b.language;
    });
}

// Edit distance, stopping early past `bound`.
std::size_t distance(std::string_view a, std::string_view b, std::size_t bound)
{
    // Each edit changes the length by at most one, so a larger difference in length already
    // settles it. The bound is added rather than the sizes subtracted because unsigned sizes would
    // wrap. A result of bound + 1 means "too far", not the real distance.
    if (a.size() > b.size() + bound || b.size() > a.size() + bound)
        return bound + 1;
    // One row of the usual table is enough: after round i, row[j] is the cost of turning the first
    // i characters of a into the first j of b. It starts as j insertions into nothing.
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        std::size_t best = row[0];
        for (std::size_t j = 1; j <= b.size(); ++j) {
            // The old row[j] is the next column's diagonal, so it must be saved before it is
            // overwritten.
            std::size_t up = row[j];
            // The cheapest of dropping a character, adding one, or keeping or changing one.
            // "pritn" to "printf" costs 2: an "n" added before the "t", and the last "n" changed
            // to "f".
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1)});
            diagonal = up;
            best = std::min(best, row[j]);
        }
        // The smallest value of a row never falls in later rows, so the final cost cannot come
        // back within the bound.
        if (best > bound)
            return bound + 1;
    }
    return row[b.size()];
}

// The bounds of the name keys that begin with `prefix`: names hold only
// ASCII letters, digits and . _ - + : @, all below DEL.
std::string end_of_prefix(const std::string &prefix) { return prefix + "\x7f"; }

// The range of name keys an initial stands for.
void initial_range(std::string_view initial, std::string &from, std::string &to)
{
    // The range is half open, from <= key < to, and has to cover the same keys that
    // section_initials counts under that initial. "g" gives "g" up to "h", "ga" gives "ga" up to
    // "gb", and "g0" gives "g" up to "ga", which holds "g" itself, "g++" and "g3".
    from.clear();
    to.clear();
    if (initial.empty()) {
        to = "\x7f";
    } else if (initial == "0") {
        // Digits and the punctuation allowed in names sort below "a" in ASCII, so no lower bound
        // is needed.
        to = "a";
    } else if (initial.size() == 1) {
        from = std::string(initial);
        to = std::string(1, static_cast<char>(initial[0] + 1));
    } else if (initial[1] == '0') {
        from = std::string(1, initial[0]);
        to = from + "a";
    } else {
        from = std::string(initial);
        to = std::string(1, initial[0]) + static_cast<char>(initial[1] + 1);
    }
}

// Both forms mention ?1, so callers bind the language either way and the numbers of the other
// parameters stay put. The value bound must be the language given here: with an empty one the
// clause is true for every row.
const char *language_clause(std::string_view language) { return language.empty() ? "?1 = ''" : "language = ?1"; }

}  // namespace

// Sections beginning with a digit come first, then plain byte order: "1", "3", "3x", "n". Being
// byte order, it puts "10" before "2". An empty section counts as one without a digit.
bool section_before(std::string_view a, std::string_view b)
{
    bool da = !a.empty() && is_digit(a[0]), db = !b.empty() && is_digit(b[0]);
    if (da != db)
        return da;
    return a < b;
}

// Only the blank separates words; a tab stays inside one. Text after the limit is dropped without
// notice.
std::vector<std::string> words_of(std::string_view text, std::size_t limit)
{
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < text.size() && out.size() < limit) {
        while (i < text.size() && text[i] == ' ')
            ++i;
        std::size_t start = i;
        while (i < text.size() && text[i] != ' ')
            ++i;
        // Blanks at the end leave start at the end of the text, which would otherwise add an empty
        // word. Callers such as name_readings look at a word's first character unchecked.
        if (i > start)
            out.emplace_back(text.substr(start, i - start));
    }
    return out;
}

std::vector<index_entry> find_pages(const manual_index &index, std::string_view name, std::string_view section,
                                    const std::vector<std::string> &sections, std::string_view language)
{
    std::string sql = std::string("SELECT ") + page_columns + " FROM pages WHERE name_key = ?2 AND " +
                      language_clause(language);
    statement rows(index.db, sql.c_str());
    rows.bind(1, language).bind(2, name_key(name));
    // The query matches the folded key, and the spelling is compared here. The section test comes
    // first, so an exactly spelled page in another section does not hide a loosely spelled one in
    // the section asked for.
    std::vector<index_entry> exact, loose;
    while (rows.step()) {
        index_entry e = entry_of_row(rows);
        if (!section_matches(e, section))
            continue;
        (e.name == name ? exact : loose).push_back(std::move(e));
    }
    std::vector<index_entry> &found = exact.empty() ? loose : exact;
    // Must come before the loop below, which keeps the first page of each name, section and
    // language.
    order_best_first(found, section, sections);
    // One page per name, section and language: the first along the manual path.
    std::vector<index_entry> out;
    std::set<std::tuple<std::string, std::string, std::string>> seen;
    for (index_entry &e : found) {
        if (seen.insert({e.name, e.section, e.language}).second)
            out.push_back(std::move(e));
    }
    return out;
}

// A linear search instead of a set, because the order of first appearance has to survive.
std::vector<std::string> languages_of(const std::vector<index_entry> &pages)
{
    std::vector<std::string> out;
    for (const index_entry &e : pages) {
        if (std::find(out.begin(), out.end(), e.language) == out.end())
            out.push_back(e.language);
    }
    return out;
}

// An empty language is no wildcard here, unlike in the queries: it picks pages whose language is
// itself empty.
std::vector<index_entry> in_language(const std::vector<index_entry> &pages, std::string_view language)
{
    std::vector<index_entry> out;
    for (const index_entry &e : pages) {
        if (e.language == language)
            out.push_back(e);
    }
    return out;
}

std::vector<std::pair<std::string, std::string>> name_readings(std::string_view text)
{
    // The limit is 3, not 2, so that a longer text is seen to be longer and gets no reading,
    // rather than passing as its first two words.
    std::vector<std::string> words = words_of(text, 3);
    std::vector<std::pair<std::string, std::string>> readings;
    if (words.size() == 2) {
        // "3 printf" or "printf 3".
        if (is_digit(words[0][0]))
            readings.push_back({words[1], words[0]});
        // Not an "else": when both words begin with a digit, both readings are returned and the
        // lookup decides.
        if (is_digit(words[1][0]))
            readings.push_back({words[0], words[1]});
    } else if (words.size() == 1) {
        const std::string &w = words[0];
        std::size_t open = w.find('(');
        // Asks for a name before the bracket and at least one character inside: "printf(3)" has
        // open = 6 and size 9, so the section is the 9 - 6 - 2 = 1 character "3". "ls()" and "(3)"
        // fail the test.
        if (open != std::string::npos && open > 0 && w.back() == ')' && open + 2 < w.size())
            readings.push_back({w.substr(0, open), w.substr(open + 1, w.size() - open - 2)});
        readings.push_back({w, ""});
        // The last dot splits, so "a.b.5" reads as "a.b" in section "5". A dot at either end, as
        // in ".x" or "x.", gives no such reading.
        std::size_t dot = w.rfind('.');
        if (dot != std::string::npos && dot > 0 && dot + 1 < w.size())
            readings.push_back({w.substr(0, dot), w.substr(dot + 1)});
    }
    return readings;
}

name_search search_name(const manual_index &index, std::string_view text, const std::vector<std::string> &sections,
                        std::string_view language)
{
    name_search result;
    std::vector<std::pair<std::string, std::string>> readings = name_readings(text);
    for (const auto &[name, section] : readings) {
        std::vector<index_entry> pages = find_pages(index, name, section, sections, language);
        if (!pages.empty()) {
            result.name = name;
            result.section = section;
            result.pages = std::move(pages);
            return result;
        }
    }
    // A blank text or one of three or more words has no reading, and front() below needs one.
    if (readings.empty())
        return result;
    // The first reading is reported even though it found nothing, so the caller has a name without
    // its section to show and to look for close names.
    result.name = readings.front().first;
    result.section = readings.front().second;
    // Names that begin with what was asked.
    std::string sql = std::string("SELECT ") + page_columns +
                      " FROM pages WHERE name_key >= ?2 AND name_key < ?3 AND " + language_clause(language) +
                      " ORDER BY name_key, name, root, section LIMIT 1000";
    statement rows(index.db, sql.c_str());
    std::string prefix = name_key(result.name);
    rows.bind(1, language).bind(2, prefix).bind(3, end_of_prefix(prefix));
    std::set<std::tuple<std::string, std::string, std::string>> seen;
    // The query reads up to 1000 rows to fill 200 places, because the section test and the
    // dropping of repeats happen only here.
    while (rows.step() && result.prefix.size() < 200) {
        index_entry e = entry_of_row(rows);
        // The section test must come first: a rejected row entered in seen could hide a later one
        // of the same name and section whose directory does match.
        if (section_matches(e, result.section) && seen.insert({e.name, e.section, e.language}).second)
            result.prefix.push_back(std::move(e));
    }
    return result;
}

std::vector<index_entry> search_keywords(const manual_index &index, const std::vector<std::string> &words,
                                         std::size_t limit, bool &more, std::string_view language)
{
    // Set before the early return, so the caller's flag is defined on every path. Without words
    // the condition would be the language alone and would match all its pages.
    more = false;
    if (words.empty())
        return {};
    // Every word in the name or in the description, without regard to
    // (ASCII) case.
    // Read through once, then sorted: every row is looked at anyway.
    std::string sql = std::string("SELECT ") + page_columns + " FROM pages NOT INDEXED WHERE " +
                      language_clause(language);
    for (std::size_t i = 0; i < words.size(); ++i) {
        // Word i is parameter i + 2, since ?1 is the language, and the number appears twice so one
        // binding serves both tests. Only the number enters the SQL text. Unlike LIKE, instr gives
        // "%" and "_" no special meaning.
        std::string n = std::to_string(i + 2);
        sql += " AND (instr(name_key, ?" + n + ") > 0 OR instr(lower(description), ?" + n + ") > 0)";
    }
    sql += " ORDER BY name_key, name, root, section";
    statement rows(index.db, sql.c_str());
    rows.bind(1, language);
    for (std::size_t i = 0; i < words.size(); ++i)
        rows.bind(static_cast<int>(i + 2), name_key(words[i]));
    std::vector<index_entry> by_name, by_text;
    std::set<std::tuple<std::string, std::string, std::string>> seen;
    while (rows.step()) {
        index_entry e = entry_of_row(rows);
        if (!seen.insert({e.name, e.section, e.language}).second)
            continue;
        std::string key = name_key(e.name);
        // One word in the name is enough to go first, even if the others were found only in the
        // description.
        bool in_name = std::any_of(words.begin(), words.end(),
                                   [&](const std::string &w) { return key.find(name_key(w)) != std::string::npos; });
        (in_name ? by_name : by_text).push_back(std::move(e));
    }
    by_name.insert(by_name.end(), std::make_move_iterator(by_text.begin()), std::make_move_iterator(by_text.end()));
    // All matches are gathered before the cut, so more is set exactly when something is dropped,
    // and description matches are dropped before name matches.
    if (by_name.size() > limit) {
        by_name.resize(limit);
        more = true;
    }
    return by_name;
}

std::vector<std::string> close_names(const manual_index &index, std::string_view name, std::size_t limit,
                                     std::string_view language)
{
    // The name keys alone, read from their index.
    std::string sql = std::string("SELECT DISTINCT name_key FROM pages INDEXED BY pages_by_name WHERE ") +
                      language_clause(language) +
                      " AND (length(name_key) BETWEEN ?2 AND ?3 OR (name_key >= ?4 AND name_key < ?5))";
    statement rows(index.db, sql.c_str());
    std::string key = name_key(name);
    // Two edits change the length by at most 2, so the length window misses no name within the
    // bound, and the prefix range adds the longer names. The size is made signed before the 2 is
    // taken off: for one letter the window is -1 to 3 instead of wrapping.
    rows.bind(1, language)
        .bind(2, static_cast<std::int64_t>(name.size()) - 2)
        .bind(3, static_cast<std::int64_t>(name.size()) + 2)
        .bind(4, key)
        .bind(5, end_of_prefix(key));
    std::vector<std::pair<std::size_t, std::string>> scored;
    while (rows.step()) {
        std::string_view candidate = rows.text(0);
        std::size_t score;
        // Lower is closer: 0 for the same key, 1 for a longer name beginning with it, and 1 + d
        // for d edits. A single letter is kept out of the prefix rule, since every name beginning
        // with it would score 1.
        if (candidate == key)
            score = 0;
        else if (name.size() >= 2 && starts_folded(candidate, key))
            score = 1;
        else {
            // Within two edits, a two-letter name would match every other two-letter name, so
            // short names are allowed one.
            std::size_t bound = name.size() <= 3 ? 1 : 2;
            std::size_t d = distance(candidate, key, bound);
            if (d > bound)
                continue;
            score = 1 + d;
        }
        scored.push_back({score, std::string(candidate)});
    }
    // Pairs sort by score and then by name, so the limit below cuts off the farthest names.
    std::sort(scored.begin(), scored.end());
    // The names as the pages write them.
    statement spelled(index.db, "SELECT name FROM pages WHERE name_key = ?1 ORDER BY name LIMIT 1");
    std::vector<std::string> out;
    for (auto &s : scored) {
        if (out.size() >= limit)
            break;
        spelled.bind(1, s.second);
        out.push_back(spelled.step() ? std::string(spelled.text(0)) : s.second);
        // SQLite refuses new bindings on a statement that has been stepped and not reset. The name
        // is copied into out before this.
        spelled.reset();
    }
    return out;
}

std::vector<counted> index_sections(const manual_index &index, std::string_view language)
{
    std::string sql = std::string("SELECT section, sum(pages) FROM sections WHERE ") + language_clause(language) +
                      " GROUP BY section";
    statement rows(index.db, sql.c_str());
    rows.bind(1, language);
    std::vector<counted> out;
    while (rows.step())
        out.push_back({std::string(rows.text(0)), static_cast<std::size_t>(rows.integer(1))});
    // GROUP BY promises no order, so the usual one is made here.
    std::sort(out.begin(), out.end(), [](const counted &a, const counted &b) { return section_before(a.key, b.key); });
    return out;
}

std::vector<counted> index_languages(const manual_index &index)
{
    statement rows(index.db, "SELECT language, sum(pages) FROM sections GROUP BY language");
    std::vector<counted> out;
    while (rows.step())
        out.push_back({std::string(rows.text(0)), static_cast<std::size_t>(rows.integer(1))});
    std::sort(out.begin(), out.end(), [](const counted &a, const counted &b) {
        // The others are compared by the name language_name gives, not by their code.
        bool da = a.key == default_language, db = b.key == default_language;
        if (da != db)
            return da;
        return language_name(a.key) < language_name(b.key);
    });
    return out;
}

// Folds the stored prefixes down to one or two characters and adds up their counts. Rows "ga" 5,
// "g" 2 and "g+" 1 give "g" 8 when within is empty, and "ga" 5 and "g0" 3 when it is "g". A within
// of "0" gives an empty list, as that group is not divided further.
std::vector<counted> section_initials(const manual_index &index, std::string_view section, std::string_view language,
                                      std::string_view within)
{
    std::string sql = std::string("SELECT prefix, pages FROM initials WHERE ") + language_clause(language) +
                      " AND section = ?2";
    statement rows(index.db, sql.c_str());
    rows.bind(1, language).bind(2, section);
    // The map sorts the initials, but puts "0" before "a" and "g0" before "ga", which is why the
    // partition below is needed.
    std::map<std::string, std::size_t> counts;
    while (rows.step()) {
        std::string_view key = rows.text(0);
        bool letter = !key.empty() && is_letter(key[0]);
        std::string initial;
        if (within.empty())
            initial = letter ? std::string(1, key[0]) : "0";
        else if (within != "0" && letter && key[0] == within[0])
            initial = std::string(1, within[0]) + (key.size() > 1 && is_letter(key[1]) ? key[1] : '0');
        else
            continue;
        counts[initial] += static_cast<std::size_t>(rows.integer(1));
    }
    std::vector<counted> out;
    for (auto &[initial, n] : counts)
        out.push_back({initial, n});
    // The pages that begin otherwise come last.
    std::stable_partition(out.begin(), out.end(), [](const counted &c) { return c.key.back() != '0'; });
    return out;
}

// Selects by the directory's section, not the page's own, so a "3x" page kept under "3" is listed
// with "3".
std::vector<index_entry> section_pages(const manual_index &index, std::string_view section,
                                       std::string_view language, std::string_view initial)
{
    std::string from, to;
    initial_range(initial, from, to);
    std::string sql = std::string("SELECT ") + page_columns + " FROM pages WHERE " + language_clause(language) +
                      " AND dir_section = ?2 AND name_key >= ?3 AND name_key < ?4 ORDER BY name_key, name, root, section";
    statement rows(index.db, sql.c_str());
    rows.bind(1, language).bind(2, section).bind(3, from).bind(4, to);
    std::vector<index_entry> out;
    std::set<std::tuple<std::string, std::string, std::string>> seen;
    while (rows.step()) {
        index_entry e = entry_of_row(rows);
        // Rows of one name come in root order, so the copy kept is the one from the lowest root.
        if (seen.insert({e.name, e.section, e.language}).second)
            out.push_back(std::move(e));
    }
    return out;
}

}  // namespace darvaze
