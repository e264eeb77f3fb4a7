// Link detection: every finished line of output is written through here,
// with manual page references, include files, URLs, host names and mail
// addresses turned into links.
#pragma once

namespace parvane {

// Writes `line` (writable, zero-terminated HTML) to standard output with
// links inserted.
void add_links(char *line);

}  // namespace parvane
