// The man macro package.
#include "man_macros.h"

namespace parvane {

void open_definition_list() {}
void close_definition_list() {}
void close_all_levels() {}

char *request_SH(const request &req) { return end_skip(req.args); }
char *request_SS(const request &req) { return end_skip(req.args); }

void register_man_macros(request_table &) {}

void reset_man_state() {}

}  // namespace parvane
