// The man macro package.
#include "dispatch.h"

namespace parvane {

void register_man_macros(request_table &) {}

void reset_man_state() {}

}  // namespace parvane
