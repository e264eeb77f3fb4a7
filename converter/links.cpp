#include "links.h"

#include <cstring>

#include "platform.h"

namespace parvane {

void add_links(char *line)
{
    platform::write_stdout(line, std::strlen(line));
}

void reset_links_state() {}

}  // namespace parvane
