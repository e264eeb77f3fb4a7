// Where the cat page of a source page lies: beside the source tree, in the
// cat directory that the configuration pairs with its manual directory, or
// under an FHS or FSSTND cache root.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tovik {

// The layout bits of convert_to_cat (the same as those of the lookup).
inline constexpr int layout_fsstnd = 32;
inline constexpr int layout_fhs = 64;
inline constexpr int layout_hp = 128;

inline constexpr std::string_view fhs_cache_root = "/var/cache/man";
inline constexpr std::string_view fsstnd_cache_root = "/var/catman";

// The position of the "/" that begins the last directory of path (its
// second-last "/"), or nothing when path holds fewer than two.
std::optional<std::size_t> mantail_of(std::string_view path);

// path up to that "/": the manual directory above the section directory.
std::optional<std::string> mandir_of(std::string_view path);

// A source page's path cut for naming its cat page: the manual directory
// above the section directory, and the rest with the section directory's
// name begun with "cat" instead of "man" and without the source's
// compression suffix ("/cat1/ls.1"). Nothing when the page does not lie in a
// directory whose name begins with "man".
struct cat_parts {
    std::string mandir;
    std::string tail;
};
std::optional<cat_parts> cat_parts_of(const std::string &path);

// The FHS name of a cat page below root: the manual directory's hierarchy
// without "/usr", "/man" and "/share" ("/usr/share/man/man1/ls.1" gives
// root + "/cat1/ls.1"). Nothing when the manual directory is not absolute or
// does not end in "/man" (after a component of its own, such as a
// language).
std::optional<std::string> fhs_cat_name(std::string_view root, std::string mandir, std::string tail);

// The cat page of the source page path, with ext appended when given; nothing
// when the source does not lie in a directory whose name begins with "man" or
// the layout cannot place it.
std::optional<std::string> convert_to_cat(const std::string &path, std::optional<std::string_view> ext, int layout);

} // namespace tovik
