// Checks that a converted page holds no markup but the converter's own:
// every tag and attribute name belongs to the converter's vocabulary, no
// attribute value is broken out of, and every link goes to a scheme that
// a manual page means.  The fuzz target calls it on every output, and the
// tests of hostile pages use it too.
#pragma once

#include <string>
#include <string_view>

namespace markup_check {

// The first fault of the output, described in a line; empty when there
// is none.  `output` is everything the converter wrote, its CGI header
// included.
std::string first_fault(std::string_view output);

}  // namespace markup_check
