// darvaze: the web front of the manual. A CGI program that reads the
// page asked for, finds it with the browser's lookup, and answers with
// the converter's HTML, whose links lead back here.
#include <csignal>
#include <cstdlib>
#include <string>

#include "front.h"
#include "manual_index.h"
#include "spawn.h"

int main(int argc, char **argv)
{
    darvaze::environment env = [](const char *name) { return static_cast<const char *>(std::getenv(name)); };
    // Run by hand (or by a test), never as a CGI program (a server may
    // pass the words of a query as arguments): the index brought up to
    // date now.
    const char *gateway = std::getenv("GATEWAY_INTERFACE");
    if (argc == 2 && std::string(argv[1]) == "--update-index" && (!gateway || !*gateway))
        return darvaze::update_index_now(env);
    // A client that goes away must not end the front before it has
    // removed its scratch copies.
    std::signal(SIGPIPE, SIG_IGN);
    // Nor must a server that ends the front leave its programs running.
    darvaze::end_programs_on_termination();
    darvaze::serve(env, 1);
    return 0;
}
