// Text that did not come from the converter's own HTML (words of the page
// shown as they stand, file names, the values of options) is written
// through here, so that it can never open markup or end an attribute.
#pragma once

#include <string>
#include <string_view>

namespace parvane {

// `text` with '&', '<', '>' and '"' written as entities: safe in element
// content and inside a double-quoted attribute value.
std::string html_text(std::string_view text);

// Already converted HTML made fit for a double-quoted attribute value
// (a link target): the converter's own tags in it are dropped, and any
// '<', '>' or '"' left over is written as an entity.  Entities it holds
// stay as they are.
std::string attribute_text(std::string_view html);

}  // namespace parvane
