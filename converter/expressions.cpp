#include "expressions.h"

namespace parvane {

char *scan_expression(char *c, int *result)
{
    *result = 0;
    return c;
}

}  // namespace parvane
