// The manual path: the directories searched for pages, in order, built once
// from -M or MANPATH with the language or other-system subdirectories.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tovik {

// The longest composed path, terminator included.
inline constexpr std::size_t composed_path_buffer = 5120;

struct manpath_state {
    std::vector<std::string> mandirlist; // existing directories, no duplicates
    bool built = false;
};

extern manpath_state manpath;

// Builds the manual path the first time; later calls do nothing.
void init_manpath();

// The manual path on standard output: the entries joined by ";", a newline.
void prmanpath();

// Calls fn for each ";"-separated element of list, empty ones included.
void split(const std::optional<std::string> &list, const std::function<void(const std::string &)> &fn);
void split2(const std::string &dir, const std::optional<std::string> &list,
            const std::function<void(const std::string &, const std::string &)> &fn);

void to_mandirlist(const std::string &element);
void add_to_mandirlist(const std::string &dir);
void add_to_mandirlist_x(const std::string &dir, const std::optional<std::string> &lang);
void add_to_list(const std::string &dir, const std::optional<std::string> &sub);

// 1 for a directory, 0 for anything else, -1 when there is no status.
int is_directory(const std::string &path);

// Absolute: the first character is "/" or the second is ":" (a drive).
bool is_absolute(const std::string &dir);

} // namespace tovik
