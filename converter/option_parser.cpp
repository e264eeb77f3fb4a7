// Option parsing in the manner of getopt, the same on every system.
#include <cstring>

#include "platform.h"

namespace parvane::platform {

// Walks the argument vector one option letter per call, with index naming the current word and
// offset the next letter inside it. An offset of 0 means a new word must be opened, so grouped
// letters such as "-ab" come back over two calls before index moves on.
int option_parser::next()
{
    optarg = nullptr;
    if (offset == 0) {
        if (index >= argc)
            return -1;
        const char *arg = argv[index];
        if (arg[0] != '-' || arg[1] == '\0')
            return -1;
        if (std::strcmp(arg, "--") == 0) {
            index++;
            return -1;
        }
        offset = 1;
    }
    const char *arg = argv[index];
    char c = arg[offset++];
    // A colon only marks an argument in optstring, so "-:" must not match it.
    const char *spec = c == ':' ? nullptr : std::strchr(optstring, c);
    bool takes_argument = spec && spec[1] == ':';
    if (!spec) {
        if (arg[offset] == '\0') {
            index++;
            offset = 0;
        }
        return '?';
    }
    if (!takes_argument) {
        if (arg[offset] == '\0') {
            index++;
            offset = 0;
        }
        return c;
    }
    if (arg[offset] != '\0') {
        optarg = arg + offset;
        index++;
        offset = 0;
        return c;
    }
    index++;
    offset = 0;
    if (index >= argc)
        return '?';
    optarg = argv[index++];
    return c;
}

}  // namespace parvane::platform
