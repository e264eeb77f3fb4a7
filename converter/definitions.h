// Strings, registers and user macros: the requests that define them and
// the call of a user macro.
#pragma once

namespace parvane {
}  // namespace parvane
