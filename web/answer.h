// A CGI answer as the front sends it: its header block tells the length of
// its body, so that a client can tell a complete answer from one cut off
// (a front killed while it writes).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace darvaze {

// The answer with a Content-Length header for its body (the bytes behind
// the empty line that ends the header block), unless it has one already;
// an answer without a header block is returned as it is.
std::string with_content_length(std::string_view answer);

// Writes an answer made of `pieces` (its header block ends in the first),
// whole, with a Content-Length header as with_content_length() gives,
// without joining the pieces first. False when the writing failed.
bool send_answer(int fd, const std::vector<std::string_view> &pieces);

}  // namespace darvaze
