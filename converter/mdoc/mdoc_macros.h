// The mdoc macro package: macros that describe meaning (flags, arguments,
// cross-references, lists, displays), rendered directly as HTML.  Their
// names are registered through register_mdoc_macros (dispatch.h); the
// families share the line reading and writing of mdoc_engine.h.
#pragma once

#include "dispatch.h"

namespace parvane {

// The mdoc macros named by three characters (.Brq, .Bsx ...).
void register_mdoc_long_macros(long_request_table &table);

// The request lines of the families with lines of their own.
void register_mdoc_displays(request_table &table);    // mdoc_displays.cpp
void register_mdoc_lists(request_table &table);       // mdoc_lists.cpp
void register_mdoc_sections(request_table &table);    // mdoc_sections.cpp
void register_mdoc_references(request_table &table);  // mdoc_references.cpp

// A new section begins (the authors of the AUTHORS section start anew).
void mdoc_new_section();

}  // namespace parvane
