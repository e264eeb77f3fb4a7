// The title request, which opens the HTML document and enables output.
#pragma once

#include "dispatch.h"

namespace parvane {

char *request_TH(const request &req);

// The title of a manual section; "Misc. Reference Manual Pages" for any
// section not in the table, the empty text for null.
const char *section_name(const char *section);

}  // namespace parvane
