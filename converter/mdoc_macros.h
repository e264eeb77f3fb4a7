// The mdoc macro package: macros that describe meaning (flags, arguments,
// cross-references, lists, displays), rendered directly as HTML.  Their
// names are registered through register_mdoc_macros (dispatch.h); their
// state lives in state.h.
#pragma once

#include "dispatch.h"

namespace parvane {

// The longest text .Xr rebuilds from a name and a section, before its
// newline.
constexpr int xr_line_max = 98;

// .Xr name [section] [rest]: the line rebuilt as name(section)rest.
char *request_Xr(const request &req);

}  // namespace parvane
