// The keyword searches: whatis and apropos through their programs, and the
// search of every page's source text for a word, with a question per match.
#pragma once

#include <optional>
#include <string>

namespace tovik {

// Runs the WHATIS program on name: 0 when it found something, else its exit
// code. A miss is the program's to tell: it is no failed command.
int do_whatis(const std::string &name);

// Runs the APROPOS program on name: 0 when it found something, else its exit
// code.
int do_apropos(const std::string &name);

// Searches the source of every page of the manual path (of the given section
// only, when there is one, else of the sections of -S when it was given) for
// name as grep's pattern, in any case unless -I asks for the case as it is,
// and offers each page that holds it: "y" shows it, "q" ends the browser,
// anything else passes on. Under -w and -W the pages are only listed. True
// when a page held it.
bool do_global_apropos(const std::string &name, const std::optional<std::string> &section);

} // namespace tovik
