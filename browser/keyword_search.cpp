#include "keyword_search.h"

namespace tovik {

// The searches run outside programs; until commands can be run they do
// nothing, and the name counts as not looked up.
void do_whatis(const std::string &) {}
void do_apropos(const std::string &) {}
void do_global_apropos(const std::string &, const std::optional<std::string> &) {}

} // namespace tovik
