// Fuzz target of the file-name patterns: the first line of an input is a
// pattern, the rest a text.  The pattern is matched against the text in
// every way the lookup matches, and expanded with glob_filename inside a
// small scratch manual tree (patterns that climb out of it with ".." are
// matched but not expanded).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "glob.h"

namespace {

// Relative patterns are expanded inside the scratch tree; the working
// directory comes back afterwards (the fuzzing engine writes its files
// relative to it).
struct inside_scratch_tree {
    std::filesystem::path before = std::filesystem::current_path();
    inside_scratch_tree() { fuzz_support::enter_scratch_tree(); }
    ~inside_scratch_tree() { std::filesystem::current_path(before); }
};

// A directory component that begins with ".", "[" or a backslash can match
// the entries "." and ".." (a leading dot is matched by a literal dot, an
// escaped one or a set; and once the directory part holds a wildcard,
// every component is matched against the listing, ".\." included): ".*/"
// expands to the directory and its parent, so a handful of them climb out
// of the scratch tree and multiply into a walk of the whole file system.
// Such patterns are matched above but not expanded.
bool may_match_dot_entries(std::string_view pattern)
{
    std::size_t start = 0;
    for (;;) {
        std::size_t end = pattern.find('/', start);
        if (end == std::string_view::npos)
            return false;  // the last component names files, not directories
        if (end > start && (pattern[start] == '.' || pattern[start] == '[' || pattern[start] == '\\'))
            return true;
        start = end + 1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::string_view input(reinterpret_cast<const char *>(data), size);
    std::size_t newline = input.find('\n');
    std::string_view pattern = input.substr(0, newline);
    std::string_view text = newline == std::string_view::npos ? input : input.substr(newline + 1);

    (void)tovik::glob_pattern_p(pattern);
    (void)tovik::glob_match(pattern, text, 0);
    (void)tovik::glob_match(pattern, text, 1);
    (void)tovik::glob_match_after_star(pattern, text);

    // File names hold no zero byte; and only the tree is walked.
    if (pattern.find('\0') != std::string_view::npos || pattern.find("..") != std::string_view::npos ||
        pattern.size() > 4096 || may_match_dot_entries(pattern))
        return 0;
    std::string path(pattern);
    if (!path.empty() && path[0] == '/')
        path = fuzz_support::scratch_root() + path;
    inside_scratch_tree inside;
    tovik::glob_result found = tovik::glob_filename(path);
    {
        tovik::glob_listing_cache cache;
        tovik::glob_result again = tovik::glob_filename(path);
        if (again.status != found.status || again.paths != found.paths)
            __builtin_trap();  // the listing cache must not change a result
    }
    {
        // Nor may a cache that keeps only the names a lookup for the text
        // can match.
        tovik::glob_listing_cache cache(text);
        tovik::glob_result again = tovik::glob_filename(path);
        if (again.status != found.status || again.paths != found.paths)
            __builtin_trap();
    }
    return 0;
}
