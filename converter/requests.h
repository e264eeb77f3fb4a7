// The general roff requests, by role: layout, fill mode, control
// characters and messages (requests.cpp), conditionals and ignored text
// (conditionals.cpp), and file inclusion (include.cpp).
#pragma once

#include <string>
#include <vector>

#include "dispatch.h"

namespace parvane {

// Indents and tab stops beyond this column are taken as this column, so
// that no number in a page can make a line of millions of blanks.
constexpr int max_column = 1000;

// The position just behind the current line, passing blocks opened by \{
// as a whole; at the end of the text, the terminating zero itself.
char *skip_line(char *c);

// Reads a decimal number that cannot overflow: digits beyond the largest
// int keep the largest int.  *end receives the position behind the digits.
int read_decimal(char *c, char **end);

char *request_fi(const request &req);
char *request_nf(const request &req);
char *request_if(const request &req);
char *request_ie(const request &req);
char *request_el(const request &req);
char *request_ig(const request &req);
char *request_so(const request &req);

// Confines includes to the directory `dir` (its real path): with it, an
// include is read only when its real path lies inside `dir`, instead of
// inside the parent of the working directory.
void set_include_root(const char *dir);

// The files the page's includes looked for, found or not, as absolute
// paths in the order they were looked for (a relative name twice: beside
// the section directory, then inside the tree).
const std::vector<std::string> &included_paths();

// Returns the inclusion state to its start (a new page).
void reset_include_state();

}  // namespace parvane
