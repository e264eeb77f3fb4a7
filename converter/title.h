// The title request, which opens the HTML document and enables output.
#pragma once

#include <string>

#include "dispatch.h"

namespace parvane {

char *request_TH(const request &req);

// The title of a manual section; "Misc. Reference Manual Pages" for any
// section not in the table, the empty text for null.
const char *section_name(const char *section);

// A word of the title request as text: its escapes interpreted, its markup
// dropped, the characters that would open markup as entities.
std::string title_word(const char *word);

}  // namespace parvane
