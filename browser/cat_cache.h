// The cat pages: whether one is current, writing one through the formatting
// command (compressed when compression is on), and removing stale forms.
#pragma once

#include <string>

namespace tovik {

// Results of is_newer.
inline constexpr int source_newer = 1;
inline constexpr int cat_current = 0;
inline constexpr int source_unusable = -1;
inline constexpr int cat_unusable = -2;
inline constexpr int both_unusable = -3;

// 1 when the source is newer than the cat page, 0 when the cat page is at
// least as new; -1, -2 or -3 when the source, the cat page or both cannot be
// examined or are empty.
int is_newer(const std::string &source, const std::string &cat);

// Formats source into cat. 0 when the cat page cannot be written (the caller
// formats directly instead), 1 when the formatting command ran, whether it
// succeeded or not. The text is written into a new file beside the cat page,
// which replaces the cat page only when every stage of the formatting
// succeeded and the text is not empty; after a failure, an interrupt or a
// signal that ends the browser meanwhile, the old cat page (or none) stays
// and the new file is gone.
int make_cat_file(const std::string &source, const std::string &cat);

// After a compressed cat page was made: removes the uncompressed cat page
// beside it and its forms compressed otherwise.
void remove_other_catfiles(const std::string &cat);

// Removes one file; under debug, message 25 or the system's error text.
void remove_file(const std::string &name);

} // namespace tovik
