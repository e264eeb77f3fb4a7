// Where a page's cat page goes when its manual tree keeps none: a tree
// without a catN directory that the user may write (as a system's tree is)
// has its cat pages kept in the directory that the system's manual programs
// share (/var/cache/man, laid out as the FHS lays it out) when the user may
// write there, else in the user's own cache directory, made with the mode
// 0700 (~/.cache/tovik, below which the manual directory's own path leads
// to the catN directories).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tovik {

struct cache_place {
    std::string cat;   // the cat page
    std::string base;  // an existing directory above it
    std::string below; // the directories from base down to the cat page's own
    unsigned mode = 0; // of the directories made
    bool shared = false; // the directory that other manual programs share
};

// The place for the cat page of a source page (with ext appended when
// given), or nothing when neither place can take it.
std::optional<cache_place> automatic_cat_place(const std::string &file, std::optional<std::string_view> ext);

// Makes the directories down to the cat page's own; false when they cannot
// be made.
bool make_cache_directories(const cache_place &place);

} // namespace tovik
