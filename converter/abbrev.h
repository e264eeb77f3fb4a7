// The book titles that the cross-reference macro .TX knows.
#pragma once

namespace parvane {

// The title of a book; an unknown abbreviation stands for itself and null
// gives the empty text.
const char *lookup_abbrev(const char *abbreviation);

}  // namespace parvane
