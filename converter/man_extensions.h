// The man macros of today's pages beyond the classic package: .UR/.UE,
// .MT/.ME, .SY/.YS, .EX/.EE, .MR (man_extensions.cpp) and .TQ (a further
// tag of .TP, man_macros.cpp).
#pragma once

#include "dispatch.h"

namespace parvane {

void register_man_extensions(request_table &table);

// Ends a link of .UR or .MT that its page left open (at a heading and at
// the end of the page).
void close_open_link();

void reset_man_extensions_state();

}  // namespace parvane
