#include "definitions.h"

#include "dispatch.h"

namespace parvane {

void register_definition_requests(request_table &) {}

char *call_macro_or_pass(const request &req) { return end_skip(req.args); }

void reset_definitions_state() {}

}  // namespace parvane
