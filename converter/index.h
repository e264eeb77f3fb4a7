// The section index: anchors for headings and the index text written
// after the page body.
#pragma once

#include <string>

namespace parvane {

// Adds a heading (troff source up to the end of its line) to the index:
// level 0 for a section, 1 for a subsection.  Afterwards `label` names
// the heading's anchor.  Returns the heading's HTML.
std::string add_to_index(int level, char *item);

}  // namespace parvane
