#include "tables.h"

#include "scan.h"

namespace parvane {

char *scan_table(char *c) { return skip_till_newline(c); }

void reset_tables_state() {}

}  // namespace parvane
