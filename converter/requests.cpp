// The general roff requests.
#include "dispatch.h"

namespace parvane {

void register_general_requests(request_table &) {}

void reset_requests_state() {}

}  // namespace parvane
