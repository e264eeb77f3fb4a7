// The keyword searches: whatis, apropos and the search of every page's text.
#pragma once

#include <optional>
#include <string>

namespace tovik {

void do_whatis(const std::string &name);
void do_apropos(const std::string &name);
void do_global_apropos(const std::string &name, const std::optional<std::string> &section);

} // namespace tovik
