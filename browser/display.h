// Showing one page: through its cat page when the cache may be used, else
// formatted straight into the pager; or, under -w and -W, where it lies.
#pragma once

#include <string>

namespace tovik {

struct display_state {
    int can_use_cache = 0; // cat pages may be read and written for this name
};

extern display_state display;

// Shows a source page; nonzero on success.
int format_and_display(const std::string &file);

// Shows a source page through its cat page, made first when missing or
// stale; 0 when the cat page cannot be used, so that the caller formats the
// page directly.
int make_and_display_cat_file(const std::string &file);

// Shows a cat page through the pager (decompressed when it is compressed);
// nonzero on success.
int display_cat_file(const std::string &cat_file);

// Formats a source page straight into the pager; nonzero on success.
int display_man_file(const std::string &file);

} // namespace tovik
