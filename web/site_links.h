// The links of a converted page rewritten for a static site: links to
// other manual pages become relative links to their files, or plain text
// when the page does not exist; the link back to the contents leads to the
// site's contents; links to include files (which a site does not have)
// become plain text; every other link stays as it is.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace darvaze {

// The address of the page SECTION+NAME relative to the page being
// rewritten, or nothing when no such page exists.
using page_resolver = std::function<std::optional<std::string>(std::string_view section, std::string_view name)>;

// Rewrites the anchors of `html` whose address begins with `program` (the
// converter's program address, followed by "?SECTION+NAME" for a page and
// by nothing for the contents). `contents` is the relative address of the
// site's contents.
std::string rewrite_links(std::string_view html, std::string_view program, std::string_view contents,
                          const page_resolver &resolve);

// A relative file name made safe as an address: characters that an
// address reads otherwise (% # ? blanks, and ":" which could pass for a
// scheme) percent-encoded.
std::string address_of_file(std::string_view file);

}  // namespace darvaze
