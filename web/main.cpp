// darvaze: the web front of the manual. A CGI program that reads the
// page asked for, finds it with the browser's lookup, and answers with
// the converter's HTML, whose links lead back here.
#include <csignal>
#include <cstdlib>

#include "front.h"
#include "spawn.h"

int main()
{
    // A client that goes away must not end the front before it has
    // removed its scratch copies.
    std::signal(SIGPIPE, SIG_IGN);
    // Nor must a server that ends the front leave its programs running.
    darvaze::end_programs_on_termination();
    darvaze::serve([](const char *name) { return static_cast<const char *>(std::getenv(name)); }, 1);
    return 0;
}
