// The man macro package, and the definition-list steps the mdoc lists
// share with it.
#pragma once

#include "dispatch.h"

namespace parvane {

// HTML that opens and closes each kind of list: 0 none, 1 definition
// list, 2 bullet list, 3 enumerated list.
constexpr const char *dl_open[4] = {"", "<DL COMPACT>\n", "<UL>", "<OL>"};
constexpr const char *dl_close[4] = {"", "</DL>\n", "</UL>", "</OL>"};

// Opens a definition list at the current level if none is open there.
void open_definition_list();
// Closes the definition list open at the current level, if any.
void close_definition_list();
// Closes every indentation level and the definition list at level 0.
void close_all_levels();

// Section and subsection headings (the mdoc .Sh and .Ss use them too).
char *request_SH(const request &req);
char *request_SS(const request &req);

// Indentation levels (the mdoc .Rs and .Re are these outside mdoc pages).
char *request_RS(const request &req);
char *request_RE(const request &req);

}  // namespace parvane
