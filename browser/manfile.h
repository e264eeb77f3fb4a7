// Page lookup: the files that hold a page, by name and section, along the
// manual path: source pages, cat pages where the cache keeps them and cat
// pages beside the source tree.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovik {

// The kinds of file found.
inline constexpr int source_page = 1; // in a man section directory
inline constexpr int cached_cat_page = 2; // where the cat-page cache keeps it
inline constexpr int beside_cat_page = 4; // in the cat directory beside the man directory

// The lookup flags.
inline constexpr int want_source = 1;
inline constexpr int want_cached_cat = 2;
inline constexpr int want_beside_cat = 4;
inline constexpr int first_only = 8;
inline constexpr int first_section_only = 16;
inline constexpr int fsstnd_layout = 32;
inline constexpr int fhs_layout = 64;
inline constexpr int hp_naming = 128;
inline constexpr int irix_naming = 256;
inline constexpr int naming_bits = fsstnd_layout | fhs_layout | hp_naming | irix_naming;

struct manpage {
    std::string filename;
    int type;
    bool operator==(const manpage &) const = default;
};

// The cat page that belongs to a source path (or a pattern for one), or
// nothing when none can be named.
using cat_naming = std::optional<std::string> (*)(const std::string &path,
                                                  std::optional<std::string_view> ext, int layout);

// Paths of one kind of file: nothing when the directory cannot be read.
using found_paths = std::optional<std::vector<std::string>>;

std::vector<manpage> manfile(const std::string &name, const std::optional<std::string> &section, int flags,
                             const std::vector<std::string> &section_list, const std::vector<std::string> &dirlist,
                             cat_naming naming);

std::vector<manpage> manfile_from_section(const std::string &name, const std::string &section, int flags,
                                          const std::vector<std::string> &dirlist);

std::vector<manpage> manfile_from_sec_and_dir(const std::string &dir, const std::string &section,
                                              const std::string &name, int flags);

found_paths glob_for_file(const std::string &dir, const std::string &section, const std::string &name, int type);

found_paths glob_for_file_ext(const std::string &dir, const std::string &section, const std::string &name,
                              const std::string &ext, int type);

found_paths glob_for_file_ext_glob(const std::string &dir, const std::string &section, const std::string &name,
                                   const std::string &ext, const std::string &dir_suffix, int glob, int type);

// Links the records of more behind those of head.
void append(std::vector<manpage> &head, std::vector<manpage> more);

} // namespace tovik
