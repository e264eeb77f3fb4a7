// Numeric expressions and conditions.
#pragma once

namespace parvane {

// Evaluates the expression at `c` into *result; returns the position
// behind it.
char *scan_expression(char *c, int *result);

}  // namespace parvane
