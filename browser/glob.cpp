#include "glob.h"

#include "platform.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

namespace tovik {

int glob_pattern_p(std::string_view s)
{
    bool open = false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        switch (s[i]) {
        case '?':
        case '*':
            return 1;
        case '[':
            open = true;
            break;
        case ']':
            if (open)
                return 1;
            break;
        case '\\':
            if (++i == s.size())
                return 0;
            break;
        default:
            break;
        }
    }
    return 0;
}

namespace {

enum class token { hit, miss, malformed };

// Bytes rank as signed 8-bit values in ranges.
signed char rank(char c)
{
    return static_cast<signed char>(c);
}

// The set that begins after "[" at p, against byte c; p ends after the
// closing "]". A "]" first in the set is a member, the byte after "-" always
// ends a range, and a backslash makes the next byte an ordinary one. A set
// without its "]" is malformed.
token match_set(std::string_view pattern, std::size_t &p, char c)
{
    const std::size_t size = pattern.size();
    bool invert = p < size && pattern[p] == '!';
    if (invert)
        ++p;
    bool hit = false;
    for (bool first = true;; first = false) {
        if (p >= size)
            return token::malformed;
        char low = pattern[p++];
        if (low == ']' && !first)
            break;
        if (low == '\\') {
            if (p >= size)
                return token::malformed;
            low = pattern[p++];
        }
        char high = low;
        if (p < size && pattern[p] == '-') {
            if (++p >= size)
                return token::malformed;
            high = pattern[p++];
            if (high == '\\') {
                if (p >= size)
                    return token::malformed;
                high = pattern[p++];
            }
        }
        if (rank(low) <= rank(c) && rank(c) <= rank(high))
            hit = true;
    }
    return hit != invert ? token::hit : token::miss;
}

// One pattern element other than "*" at p against byte c; p ends after it.
token match_token(std::string_view pattern, std::size_t &p, char c)
{
    char element = pattern[p++];
    switch (element) {
    case '?':
        return token::hit;
    case '[':
        return match_set(pattern, p, c);
    case '\\':
        if (p >= pattern.size())
            return token::malformed;
        return pattern[p++] == c ? token::hit : token::miss;
    default:
        return element == c ? token::hit : token::miss;
    }
}

} // namespace

// Every element but "*" takes exactly one byte, so a failure after a "*" only
// needs the latest "*" to take one byte more: the match runs in time
// proportional to the product of the lengths, whatever the pattern.
int glob_match(std::string_view pattern, std::string_view text, int dot_special)
{
    constexpr std::size_t none = std::string_view::npos;
    const bool leading_dot = dot_special && !text.empty() && text.front() == '.';
    std::size_t p = 0, t = 0;
    std::size_t star_p = none, star_t = 0;
    for (;;) {
        if (p < pattern.size() && pattern[p] == '*') {
            if (star_p == none && t == 0 && leading_dot)
                return 0;
            while (p < pattern.size() && pattern[p] == '*')
                ++p;
            star_p = p;
            star_t = t;
            continue;
        }
        if (p == pattern.size()) {
            if (t == text.size())
                return 1;
        } else if (t < text.size()) {
            if (pattern[p] == '?' && star_p == none && t == 0 && leading_dot)
                return 0;
            std::size_t next = p;
            token result = match_token(pattern, next, text[t]);
            if (result == token::malformed)
                return 0;
            if (result == token::hit) {
                p = next;
                ++t;
                continue;
            }
        }
        if (star_p == none || star_t >= text.size())
            return 0;
        p = star_p;
        t = ++star_t;
    }
}

int glob_match_after_star(std::string_view pattern, std::string_view text)
{
    std::string starred = "*";
    starred += pattern;
    return glob_match(starred, text, 0);
}

namespace {

glob_listing_cache *current_cache = nullptr;

// A pattern character that matches only itself.
bool is_ordinary(char c)
{
    return c != '*' && c != '?' && c != '[' && c != '\\';
}

} // namespace

glob_listing_cache::glob_listing_cache() : outer_(current_cache)
{
    current_cache = this;
}

glob_listing_cache::glob_listing_cache(std::string_view name) : glob_listing_cache()
{
    if (!name.empty() && is_ordinary(name.front()))
        first_ = static_cast<unsigned char>(name.front());
}

glob_listing_cache::~glob_listing_cache()
{
    current_cache = outer_;
}

bool glob_listing_cache::serves(std::string_view pattern) const
{
    return first_ == platform::any_first_byte ||
           (!pattern.empty() && static_cast<unsigned char>(pattern.front()) == first_);
}

const glob_listing_cache::listing &glob_listing_cache::entries(const std::string &dir)
{
    auto found = listings_.find(dir);
    if (found == listings_.end())
        found = listings_.emplace(dir, platform::read_directory_listing(dir, first_)).first;
    return found->second;
}

void glob_listing_cache::read_ahead(const std::vector<std::string> &dirs)
{
    try {
        read_ahead_unread(dirs);
    } catch (const std::bad_alloc &) {
        // What was not kept is read on first use.
    }
}

void glob_listing_cache::read_ahead_unread(const std::vector<std::string> &dirs)
{
    std::vector<std::string> unread;
    for (const std::string &dir : dirs)
        if (!listings_.contains(dir) && std::find(unread.begin(), unread.end(), dir) == unread.end())
            unread.push_back(dir);
    if (unread.empty())
        return;
    // Each reader takes the next directory in the order given; a listing
    // that ran out of memory stays unread.
    std::vector<listing> read(unread.size());
    std::vector<char> done(unread.size(), 0);
    std::atomic<std::size_t> next{0};
    auto reader = [&] {
        for (std::size_t i; (i = next.fetch_add(1)) < unread.size();) {
            try {
                read[i] = platform::read_directory_listing(unread[i], first_);
                done[i] = 1;
            } catch (const std::bad_alloc &) {
            }
        }
    };
    if (unread.size() > 1 && std::thread::hardware_concurrency() > 1) {
        try {
            std::thread second(reader);
            reader();
            second.join();
        } catch (const std::system_error &) {
            // No second thread: this one reads them all.
        }
    }
    reader();
    for (std::size_t i = 0; i < unread.size(); ++i)
        if (done[i])
            listings_.emplace(unread[i], std::move(read[i]));
}

glob_result glob_vector(std::string_view pattern, const std::string &dir)
{
    try {
        glob_listing_cache::listing uncached;
        const glob_listing_cache::listing &entries = current_cache && current_cache->serves(pattern)
                                                         ? current_cache->entries(dir)
                                                         : (uncached = platform::read_directory_listing(dir));
        if (!entries)
            return glob_result::error();
        // A pattern that begins with an ordinary character matches only the
        // names that begin with it: the others (nearly all of the thousands
        // in a section directory) are passed without being matched.
        const char first = pattern.empty() ? 0 : pattern.front();
        const bool ordinary_first = is_ordinary(first);
        glob_result result;
        for (std::size_t i = entries->size(); i-- > 0;) {
            std::string_view name = entries->name(i);
            if (ordinary_first && (name.empty() || name.front() != first))
                continue;
            if (entries->inode(i) != 0 && glob_match(pattern, name, noglob_dot_filenames))
                result.paths.emplace_back(name);
        }
        return result;
    } catch (const std::bad_alloc &) {
        return glob_result::no_memory();
    }
}

glob_result glob_dir_to_array(const std::string &dir, glob_result names)
{
    if (dir.empty() || !names.has_paths())
        return names;
    try {
        const char *separator = dir.back() == '/' ? "" : "/";
        for (std::string &name : names.paths)
            name = dir + separator + name;
        return names;
    } catch (const std::bad_alloc &) {
        return glob_result::no_memory();
    }
}

namespace {

// A pattern whose directory part holds wildcards: each directory that the
// part expands to is searched in turn; those that cannot be read are passed.
glob_result glob_in_directories(const std::string &dir_part, const std::string &file_part)
{
    glob_result dirs = glob_filename(dir_part.substr(0, dir_part.size() - 1));
    if (!dirs.has_paths())
        return dirs;
    if (dirs.paths.empty())
        return glob_result::error();
    glob_result result;
    try {
        for (const std::string &dir : dirs.paths) {
            glob_result names = glob_vector(file_part, dir);
            if (names.is_no_memory())
                return names;
            if (names.is_error())
                continue;
            names = glob_dir_to_array(dir, std::move(names));
            if (names.is_no_memory())
                return names;
            for (std::string &path : names.paths)
                result.paths.push_back(std::move(path));
        }
    } catch (const std::bad_alloc &) {
        return glob_result::no_memory();
    }
    return result;
}

} // namespace

glob_result glob_filename(const std::string &path)
{
    try {
        std::size_t slash = path.rfind('/');
        std::string dir_part = slash == std::string::npos ? "" : path.substr(0, slash + 1);
        std::string file_part = slash == std::string::npos ? path : path.substr(slash + 1);
        if (glob_pattern_p(dir_part))
            return glob_in_directories(dir_part, file_part);
        if (!file_part.empty())
            return glob_dir_to_array(dir_part, glob_vector(file_part, dir_part.empty() ? "." : dir_part));
        return glob_result{glob_result::kind::paths, {path}};
    } catch (const std::bad_alloc &) {
        return glob_result::no_memory();
    }
}

} // namespace tovik
