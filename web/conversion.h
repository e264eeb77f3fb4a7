// Converting a page found by the lookup: a scratch copy of it and its
// includes, the converter run on the copy within the request's time, and
// the converter's answer checked before any of it goes to the client.
#pragma once

#include <string>

#include "lookup.h"
#include "settings.h"
#include "spawn.h"

namespace darvaze {

// The most of the converter's answer that is kept; a longer answer is
// not sent at all.
constexpr std::size_t max_converted_bytes = 64 * 1024 * 1024;

struct conversion {
    std::string response;  // the complete CGI response to send
    std::string problem;   // when not empty: a line for the server's log
};

// Converts `page`. `asked` is the page as the request named it (NAME or
// NAME(SECTION)), shown when the file is no manual page. Every program
// run ends by `deadline`, or the answer is 503.
conversion convert_page(const settings &s, const environment &env, const found_page &page,
                        const std::string &asked, deadline_clock::time_point deadline);

}  // namespace darvaze
