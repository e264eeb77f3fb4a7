// darvaze: the web front of the manual. A CGI program that reads the
// page asked for, finds it with the browser's lookup, and answers with
// the converter's HTML, whose links lead back here.
#include <csignal>
#include <cstdlib>

#include "front.h"

int main()
{
    // A client that goes away must not end the front before it has
    // removed its scratch copies.
    std::signal(SIGPIPE, SIG_IGN);
    darvaze::serve([](const char *name) { return static_cast<const char *>(std::getenv(name)); }, 1);
    return 0;
}
