// The manual's stylesheet (web/manual.css), built into the front, which
// serves it and writes it into a static site.
#pragma once

#include <string_view>

namespace darvaze {

std::string_view manual_stylesheet();

}  // namespace darvaze
