// File-name patterns: "*", "?", sets in brackets and backslash escapes,
// expanded by reading the directories themselves.
#pragma once

#include "platform.h"

#include <optional>
#include <string>
#include <unordered_map>
#include <string_view>
#include <vector>

namespace tovik {

// The outcome of an expansion: the paths found (possibly none), no memory,
// or the error value (a directory could not be read, or a wildcard directory
// part matched nothing).
struct glob_result {
    enum class kind { paths, no_memory, error };
    kind status = kind::paths;
    std::vector<std::string> paths;

    static glob_result error() { return {kind::error, {}}; }
    static glob_result no_memory() { return {kind::no_memory, {}}; }
    bool is_error() const { return status == kind::error; }
    bool is_no_memory() const { return status == kind::no_memory; }
    bool has_paths() const { return status == kind::paths; }
};

// While an object of this class lives, glob_vector reads each directory once
// and reuses its listing: for a lookup that reads the same directories many
// times and changes none of them. Objects nest; each one ends its own cache.
// A cache made for one name keeps only the entries that begin with the
// name's first character (the others of a section directory are thousands)
// and serves only the patterns that begin with that character.
class glob_listing_cache {
public:
    glob_listing_cache();
    explicit glob_listing_cache(std::string_view name);
    ~glob_listing_cache();
    glob_listing_cache(const glob_listing_cache &) = delete;
    glob_listing_cache &operator=(const glob_listing_cache &) = delete;

    using listing = std::optional<platform::directory_listing>;
    // Whether the kept entries are all that pattern can match.
    bool serves(std::string_view pattern) const;
    // The entries of dir, read on first use; nothing when it cannot be read.
    const listing &entries(const std::string &dir);

    // Reads the directories not yet read, two at a time when the machine
    // has more than one processor and a second thread can be started:
    // listing a section directory of thousands of pages is system time, and
    // a lookup in every section would otherwise wait for each directory in
    // turn.
    // A directory that cannot be read is remembered as such, like one read
    // on first use.
    void read_ahead(const std::vector<std::string> &dirs);

private:
    void read_ahead_unread(const std::vector<std::string> &dirs);

    glob_listing_cache *outer_;
    int first_ = platform::any_first_byte;
    std::unordered_map<std::string, listing> listings_;
};

// A name that begins with "." is matched only by a pattern that begins with a
// literal "." or a set holding one.
inline constexpr int noglob_dot_filenames = 1;

// 1 when s holds "*" or "?", or "]" after "[", outside backslash escapes.
int glob_pattern_p(std::string_view s);

// 1 when the whole text matches the whole pattern.
int glob_match(std::string_view pattern, std::string_view text, int dot_special);

// 1 when some tail of text (the whole of it included) matches pattern.
int glob_match_after_star(std::string_view pattern, std::string_view text);

// The names in directory dir that match pattern, in the reverse of the
// order the directory delivers them.
glob_result glob_vector(std::string_view pattern, const std::string &dir);

// dir joined to each name ("/" between them unless dir ends in one); an empty
// dir leaves the names as they are.
glob_result glob_dir_to_array(const std::string &dir, glob_result names);

// Every existing path that matches path.
glob_result glob_filename(const std::string &path);

} // namespace tovik
