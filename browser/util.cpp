/*
 * Cuts a program's name from its path and wraps C allocation so that running out of memory ends in
 * fatal.
 */
#include "util.h"

#include "gripes.h"

#include <cstdlib>
#include <cstring>

namespace tovik {

std::string mkprogname(std::string_view path)
{
    std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

void *my_malloc(std::size_t size)
{
    void *block = std::malloc(size);
    if (!block && size != 0)
        fatal(14, size);
    // malloc(0) may return null without failing, so one byte is requested instead.
    if (!block)
        block = std::malloc(1);
    if (!block)
        fatal(14, size);
    return block;
}

char *my_strdup(const char *s)
{
    std::size_t length = std::strlen(s);
    char *copy = static_cast<char *>(my_malloc(length + 1));
    std::memcpy(copy, s, length + 1);
    return copy;
}

} // namespace tovik
