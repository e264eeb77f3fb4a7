// tbl tables: rendering a table between .TS and .TE as an HTML table.
#pragma once

namespace parvane {

// `c` points into the .TS line; returns the position behind the .TE line.
char *scan_table(char *c);

}  // namespace parvane
