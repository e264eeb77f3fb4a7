// The small manual tree the web front's tests serve, and helpers to read
// its answers.
#pragma once

#include <string>
#include <vector>

#include "run_program.h"

namespace web_test {

// Writes the tree under DIR/man and the lookup's configuration as
// DIR/tovik.conf:
//   man1/greet.1       plain; its SEE ALSO names farewell(1), hello(3),
//                      alias(1) and xtra(3x)
//   man1/farewell.1.gz gzip
//   man1/alias.1       ".so man1/greet.1"
//   man3/hello.3.gz    gzip, including man3/shared.3 (gzip too) mid-page
//   man3/xtra.3x       section 3x kept in man3
// Returns the manual tree's path (DIR/man).
std::string write_tree(const test_support::temp_dir &dir);

// The sections the tests configure.
inline const char *test_sections = "1;3";

// The status of a CGI answer: the number of its Status header, or 200.
int cgi_status(const std::string &answer);

// Every HREF="..." of a page, in order, as written (entities left as they are).
std::vector<std::string> hrefs(const std::string &html);

// The scheme of a link as a browser reads it (character references
// decoded, blanks and control characters dropped, lower case), or empty
// for a link without one (a fragment or a relative path).
std::string href_scheme(const std::string &href);

// The links of every HTML file of a static site under `dir` that lead
// nowhere: a relative link to a file that is not there, a fragment that
// its page does not define, a link to the converter's placeholder host or
// to a file: address. Each problem as "FILE: LINK". `checked` counts the
// links looked at.
std::vector<std::string> broken_site_links(const std::string &dir, std::size_t &checked);

// Decodes %XX escapes of an address.
std::string percent_decoded(const std::string &text);

}  // namespace web_test
