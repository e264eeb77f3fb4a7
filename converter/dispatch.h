// Control lines: reading a request's name, dispatching it to the request
// or macro of that name, and the three ways every request ends.
#pragma once

#include <string_view>
#include <unordered_map>

namespace parvane {

// One control line as the dispatcher found it.
struct request {
    char *name;  // the request name in the line
    char *args;  // the argument position: behind the name and its blanks
    int nr;      // the name code
};

using request_handler = char *(*)(const request &);
using request_table = std::unordered_map<int, request_handler>;
// Requests named by more than two characters, by name.
using long_request_table = std::unordered_map<std::string_view, request_handler>;

// Interprets one control line.  `p` points just behind the control
// character (or at an inline mdoc macro's name); returns where scanning
// goes on.
char *scan_request(char *p);

// The endings shared by all requests.
char *end_tail(char *c);   // in fill mode a newline; then NEWLINE is reset
char *end_skip(char *c);   // passes the rest of the line, then the tail
char *end_macro(char *c);  // the ending of font and text macros

// Each package registers its built-in names.
void register_general_requests(request_table &table);     // requests.cpp
void register_definition_requests(request_table &table);  // definitions.cpp
void register_man_macros(request_table &table);           // man_macros.cpp
void register_mdoc_macros(request_table &table);          // mdoc_macros.cpp
void register_title_request(request_table &table);        // title.cpp
void register_long_requests(long_request_table &table);   // groff_requests.cpp

// A name that is not built in: a user macro call, an unknown mdoc macro
// shown as text, or a line passed without effect (definitions.cpp).
char *call_macro_or_pass(const request &req);

}  // namespace parvane
