#include "search.h"

#include <algorithm>
#include <set>

namespace darvaze {

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string folded(std::string_view s)
{
    std::string out(s);
    for (char &c : out)
        c = lower(c);
    return out;
}

bool starts_folded(std::string_view text, std::string_view prefix)
{
    if (prefix.size() > text.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (lower(text[i]) != lower(prefix[i]))
            return false;
    }
    return true;
}

bool contains_folded(std::string_view text, std::string_view word)
{
    if (word.empty())
        return true;
    for (std::size_t i = 0; i + word.size() <= text.size(); ++i) {
        if (starts_folded(text.substr(i), word))
            return true;
    }
    return false;
}

bool equal_folded(std::string_view a, std::string_view b) { return a.size() == b.size() && starts_folded(a, b); }

// The range of entries whose name equals `name` without regard to case.
std::pair<std::vector<index_entry>::const_iterator, std::vector<index_entry>::const_iterator>
folded_range(const manual_index &index, std::string_view name)
{
    const auto &e = index.entries();
    auto less = [](const index_entry &x, std::string_view n) {
        std::size_t k = std::min(x.name.size(), n.size());
        for (std::size_t i = 0; i < k; ++i) {
            char a = lower(x.name[i]), b = lower(n[i]);
            if (a != b)
                return a < b;
        }
        return x.name.size() < n.size();
    };
    auto first = std::lower_bound(e.begin(), e.end(), name, less);
    auto last = first;
    while (last != e.end() && equal_folded(last->name, name))
        ++last;
    return {first, last};
}

std::size_t rank_of(std::string_view section, const std::vector<std::string> &sections)
{
    for (std::size_t i = 0; i < sections.size(); ++i) {
        if (sections[i] == section)
            return i;
    }
    return sections.size();
}

bool section_matches(const index_entry &e, std::string_view section)
{
    return section.empty() || equal_folded(e.section, section) || equal_folded(e.dir_section, section);
}

void order_best_first(std::vector<const index_entry *> &pages, std::string_view section,
                      const std::vector<std::string> &sections)
{
    std::stable_sort(pages.begin(), pages.end(), [&](const index_entry *a, const index_entry *b) {
        bool ea = !section.empty() && a->section == section, eb = !section.empty() && b->section == section;
        if (ea != eb)
            return ea;
        std::size_t ra = rank_of(a->dir_section, sections), rb = rank_of(b->dir_section, sections);
        if (ra != rb)
            return ra < rb;
        if (a->dir_section != b->dir_section)
            return section_before(a->dir_section, b->dir_section);
        if (a->root != b->root)
            return a->root < b->root;
        // The plain section before its subsections (ls.1 before ls.1p).
        if (a->section.size() != b->section.size())
            return a->section.size() < b->section.size();
        return a->section < b->section;
    });
}

// Edit distance, stopping early past `bound`.
std::size_t distance(std::string_view a, std::string_view b, std::size_t bound)
{
    if (a.size() > b.size() + bound || b.size() > a.size() + bound)
        return bound + 1;
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        std::size_t best = row[0];
        for (std::size_t j = 1; j <= b.size(); ++j) {
            std::size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1)});
            diagonal = up;
            best = std::min(best, row[j]);
        }
        if (best > bound)
            return bound + 1;
    }
    return row[b.size()];
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool section_before(std::string_view a, std::string_view b)
{
    bool da = !a.empty() && is_digit(a[0]), db = !b.empty() && is_digit(b[0]);
    if (da != db)
        return da;
    return a < b;
}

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
        if (i > start)
            out.emplace_back(text.substr(start, i - start));
    }
    return out;
}

std::vector<const index_entry *> find_pages(const manual_index &index, std::string_view name,
                                            std::string_view section, const std::vector<std::string> &sections)
{
    auto [first, last] = folded_range(index, name);
    std::vector<const index_entry *> exact, loose;
    std::set<std::pair<std::string_view, std::string_view>> seen_exact, seen_loose;
    for (auto it = first; it != last; ++it) {
        if (!section_matches(*it, section))
            continue;
        (it->name == name ? exact : loose).push_back(&*it);
    }
    std::vector<const index_entry *> &found = exact.empty() ? loose : exact;
    order_best_first(found, section, sections);
    // One page per name and section: the first along the manual path.
    std::vector<const index_entry *> out;
    std::set<std::pair<std::string_view, std::string_view>> seen;
    for (const index_entry *e : found) {
        if (seen.insert({e->name, e->section}).second)
            out.push_back(e);
    }
    return out;
}

name_search search_name(const manual_index &index, std::string_view text, const std::vector<std::string> &sections)
{
    name_search result;
    std::vector<std::string> words = words_of(text, 3);
    std::vector<std::pair<std::string, std::string>> readings;
    if (words.size() == 2) {
        // "3 printf" or "printf 3".
        if (is_digit(words[0][0]))
            readings.push_back({words[1], words[0]});
        if (is_digit(words[1][0]))
            readings.push_back({words[0], words[1]});
    } else if (words.size() == 1) {
        const std::string &w = words[0];
        std::size_t open = w.find('(');
        if (open != std::string::npos && open > 0 && w.back() == ')' && open + 2 < w.size())
            readings.push_back({w.substr(0, open), w.substr(open + 1, w.size() - open - 2)});
        readings.push_back({w, ""});
        std::size_t dot = w.rfind('.');
        if (dot != std::string::npos && dot > 0 && dot + 1 < w.size())
            readings.push_back({w.substr(0, dot), w.substr(dot + 1)});
    }
    for (const auto &[name, section] : readings) {
        std::vector<const index_entry *> pages = find_pages(index, name, section, sections);
        if (!pages.empty()) {
            result.name = name;
            result.section = section;
            result.pages = std::move(pages);
            return result;
        }
    }
    if (!readings.empty()) {
        result.name = readings.front().first;
        result.section = readings.front().second;
    } else {
        return result;
    }
    // Names that begin with what was asked.
    const auto &e = index.entries();
    std::string prefix = folded(result.name);
    auto it = std::lower_bound(e.begin(), e.end(), prefix, [](const index_entry &x, const std::string &p) {
        return folded(x.name) < p;
    });
    for (; it != e.end() && starts_folded(it->name, prefix) && result.prefix.size() < 200; ++it) {
        if (section_matches(*it, result.section))
            result.prefix.push_back(&*it);
    }
    return result;
}

std::vector<const index_entry *> search_keywords(const manual_index &index, const std::vector<std::string> &words,
                                                 std::size_t limit, bool &more)
{
    std::vector<const index_entry *> by_name, by_text;
    more = false;
    if (words.empty())
        return {};
    std::set<std::pair<std::string_view, std::string_view>> seen;
    for (const index_entry &e : index.entries()) {
        bool all = true, in_name = false;
        for (const std::string &w : words) {
            bool n = contains_folded(e.name, w);
            in_name = in_name || n;
            if (!n && !contains_folded(e.description, w)) {
                all = false;
                break;
            }
        }
        if (!all || !seen.insert({e.name, e.section}).second)
            continue;
        (in_name ? by_name : by_text).push_back(&e);
    }
    by_name.insert(by_name.end(), by_text.begin(), by_text.end());
    if (by_name.size() > limit) {
        by_name.resize(limit);
        more = true;
    }
    return by_name;
}

std::vector<std::string> close_names(const manual_index &index, std::string_view name, std::size_t limit)
{
    std::vector<std::pair<std::size_t, std::string>> scored;
    std::set<std::string> seen;
    std::string_view last;
    for (const index_entry &e : index.entries()) {
        if (e.name == last)
            continue;
        last = e.name;
        std::size_t score;
        if (equal_folded(e.name, name))
            score = 0;
        else if (name.size() >= 2 && starts_folded(e.name, name))
            score = 1;
        else {
            std::size_t bound = name.size() <= 3 ? 1 : 2;
            std::size_t d = distance(e.name, name, bound);
            if (d > bound)
                continue;
            score = 1 + d;
        }
        if (seen.insert(std::string(e.name)).second)
            scored.push_back({score, std::string(e.name)});
    }
    std::stable_sort(scored.begin(), scored.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<std::string> out;
    for (auto &s : scored) {
        if (out.size() >= limit)
            break;
        out.push_back(std::move(s.second));
    }
    return out;
}

std::vector<std::string> index_sections(const manual_index &index)
{
    std::set<std::string_view> found;
    for (const index_entry &e : index.entries())
        found.insert(e.dir_section);
    std::vector<std::string> out(found.begin(), found.end());
    std::sort(out.begin(), out.end(), [](const std::string &a, const std::string &b) { return section_before(a, b); });
    return out;
}

std::vector<const index_entry *> section_pages(const manual_index &index, std::string_view section)
{
    std::vector<const index_entry *> out;
    std::set<std::pair<std::string_view, std::string_view>> seen;
    for (const index_entry &e : index.entries()) {
        if (e.dir_section == section && seen.insert({e.name, e.section}).second)
            out.push_back(&e);
    }
    return out;
}

}  // namespace darvaze
