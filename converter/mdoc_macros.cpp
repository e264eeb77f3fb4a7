// The mdoc macro package.
#include "dispatch.h"

namespace parvane {

void register_mdoc_macros(request_table &) {}

void reset_mdoc_state() {}

}  // namespace parvane
