#include "links.h"

#include <cstring>

#include "platform.h"

namespace parvane {

void add_links(char *line)
{
    platform::write_stdout(line, std::strlen(line));
}

}  // namespace parvane
