// The command interpreter's side of the browser: how a file name or a word
// becomes one literal word of a command line, the command lines that
// create, remove and rename a cat page, and the system's own programs that
// the built-in settings name. Each system has its own implementation, picked
// by the build; every other file builds its command lines through here.
#pragma once

#include "platform.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovik::platform {

// A name or word that the command interpreter cannot be made to take as one
// literal word is not quoted: its quoted form holds this byte instead, and a
// command line that holds it is refused whole, never run nor shown. Nothing
// read from a directory, the environment or the command line holds it.
inline constexpr char unquotable_mark = '\0';

// True when a command line holds a name or word that could not be quoted.
bool holds_unquotable(std::string_view command);

// A file name as one literal word of the command interpreter, so that no
// program takes it for an option.
std::string quote_file_name(std::string_view name);

// A word (a page name handed to whatis or apropos) as one literal word, as a
// file name is quoted but without anything put in front of it.
std::string quote_word(std::string_view word);

// A word for the inside of the quotes that the search commands put around
// the search word: it cannot end the quoting, and it is never an option of
// the program that receives it (a leading "-" becomes the set "[-]", which
// matches the same).
std::string quote_inside_quotes(std::string_view word);

// The program that copies a page file to standard output as it is: the
// first stage of the formatting of an uncompressed page, and the built-in
// CAT setting.
std::string page_copy_program();

// The built-in CMP setting: a command that, given two files after it, exits
// with 0 when they are equal and writes nothing.
std::string file_comparison_command();

// For a browser installed with other rights than its user's: the command
// lines that create an empty file exclusively (with the user's rights and a
// mode that lets everyone read it), remove a file, and rename a file over
// another, through the command interpreter.
std::string create_file_command(const std::string &name);
std::string remove_file_command(const std::string &name);
std::string rename_file_command(const std::string &from, const std::string &to);

} // namespace tovik::platform
