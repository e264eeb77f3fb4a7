#include "strdefs.h"

#include "state.h"

namespace parvane {

void stdinit() {}

}  // namespace parvane
