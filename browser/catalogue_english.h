// The browser's messages in English, for every locale whose language is not
// Japanese (and for no locale at all). Message n is entry n, with the same
// values in the same conversions as the Japanese catalogue (catalogue_text.h);
// entry 0 is empty and no valid number reaches it.
#pragma once

#include <array>
#include <string_view>

namespace tovik {

// Holds the message texts as printf-style formats, looked up by position. The numbers in the
// comments are only labels, so an entry put in the middle shifts all later messages; new ones
// belong at the end, with the array size raised, since a size too large leaves empty entries
// silently. Conversions must match the arguments callers pass in kind and order: message 12 gets
// the command text and then an int, and message 41 prints mode 0644 as "644". Some entries are
// pieces of longer output: 51 has no newline because 52 or 53 completes its line.
inline constexpr std::array<std::string_view, 77> english_catalogue = {
    /*  0 */ "",
    /*  1 */ "configuration file %s has an error\n",
    /*  2 */ "warning: cannot open configuration file %s\n",
    /*  3 */ "configuration file: a directory line names no directory\n",
    /*  4 */ "%s and %s cannot be used together\n",
    /*  5 */ "pages built for other systems are not supported\n",
    /*  6 */ "cat pages are to be compressed, but the configuration file sets no COMPRESS\n",
    /*  7 */ "Which manual page of section %s do you want?\n",
    /*  8 */ "Which manual page do you want?\n",
    /*  9 */ "No manual entry for %1$s in section %2$s\n",
    /* 10 */ "No manual entry for %s\n",
    /* 11 */ "\npager: %s\n",
    /* 12 */ "formatting or display failed: %s exited with status %d\n",
    /* 13 */ "%s %s\n",
    /* 14 */ "out of memory: %d bytes could not be allocated\n",
    /* 15 */ "bad preprocessor letters on the first line of %s\n",
    /* 16 */ "bad preprocessor letters in MANROFFSEQ; the default ones are used\n",
    /* 17 */ "bad preprocessor letters in the -p option\n",
    /* 18 */ "configuration line not understood (ignored):\n%s\n",
    /* 19 */ "internal error: no program setting named %s\n",
    /* 20 */ "man directory %s\n",
    /* 21 */ "manpath map %s --> %s\n",
    /* 22 */ "its cat directory: %s\n",
    /* 23 */ "configuration line too long\n",
    /* 24 */ "\nsection: %s\n",
    /* 25 */ "removing %s\n",
    /* 26 */ "expanding %s\n",
    /* 27 */ "cannot read a manual page through [%s]\n",
    /* 28 */ "cannot open manual page %s\n",
    /* 29 */ "cannot read manual page %s\n",
    /* 30 */ "eqn(1) wanted\n",
    /* 31 */ "grap(1) wanted\n",
    /* 32 */ "pic(1) wanted\n",
    /* 33 */ "tbl(1) wanted\n",
    /* 34 */ "vgrind(1) wanted\n",
    /* 35 */ "refer(1) wanted\n",
    /* 36 */ "preprocessor letters from the command line\n",
    /* 37 */ "preprocessor letters from the file %s\n",
    /* 38 */ "preprocessor letters from the environment\n",
    /* 39 */ "the default preprocessor letters\n",
    /* 40 */ "formatting the page...\n",
    /* 41 */ "mode of %s: %o\n",
    /* 42 */ "cannot open %s for writing\n",
    /* 43 */ "cat page, written if needed: %s\n",
    /* 44 */ "is_newer() = %d\n",
    /* 45 */ "trying section %s\n",
    /* 46 */ "\nsearching %s\n",
    /* 47 */ "but %s is in the manual path already\n",
    /* 48 */ "warning: cannot get the status of %s\n",
    /* 49 */ "warning: %s is not a directory\n",
    /* 50 */ "manual path: adding %s\n",
    /* 51 */ "\nPATH directory %s ",
    /* 52 */ "is in the configuration file\n",
    /* 53 */ "is not in the configuration file\n",
    /* 54 */ "but there is a manual directory near it\n",
    /* 55 */ "and there is no manual directory near it either\n",
    /* 56 */ "\nadding the mandatory manual directories\n\n",
    /* 57 */ "cat page named by convert_to_cat(): %s\n",
    /* 58 */ "\nnot run:\n  %s\n",
    /* 59 */ "usage: %s [-acdDfFhIkKtvwW] [-C file] [-M path] [-P pager] [-S list]\n\t",
    /* 60 */ "[-m system] ",
    /* 61 */ "[-p string] [section] name ...\n",
    /* 62 */ "\n"
             "  -a         show every page that matches, not only the first\n"
             "  -c         format the page afresh instead of showing its cat page\n"
             "  -d         print debugging information; show commands without running them\n"
             "  -D         print debugging information and show the page\n"
             "  -f         as whatis(1): the pages of that name\n"
             "  -F         only write the cat pages\n"
             "  -h         print this help (also --help)\n"
             "  -k         as apropos(1): the pages whose description holds the word\n"
             "  -K         search the source of every page for the text, in any case\n"
             "  -I         with -K: match the case exactly\n",
    /* 63 */ "  -t         format with troff\n",
    /* 64 */ "  -v         print the version (also --version)\n"
             "  -w         print where the pages lie\n"
             "             (with no name: the directories searched)\n"
             "  -W         as -w, but the file names alone\n"
             "\n"
             "  -C file    read this configuration file\n"
             "  -M path    look for pages along this path\n"
             "  -P pager   show pages through this pager\n"
             "  -S list    search these sections (separated by ;)\n",
    /* 65 */ "  -m system  look for the pages of another system\n",
    /* 66 */ "  -p string  the preprocessors to run, by letter:\n"
             "             e [n]eqn(1)   p pic(1)     t tbl(1)\n"
             "             g grap(1)     r refer(1)   v vgrind(1)\n",
    /* 67 */ "and the real user cannot open the cat page either\n",
    /* 68 */ "but the real user can open the cat page\n",
    /* 69 */ "no process could be started for the command %s\n",
    /* 70 */ "error while waiting for the command %s\n",
    /* 71 */ "the wait returned a process other than the command's\n",
    /* 72 */ "fatal error: the command %s ended abnormally\n",
    /* 73 */ "manual page %s is the same as %s\n",
    /* 74 */ "manual pages found:\n",
    /* 75 */ "error: %s sets no TROFF command\n",
    /* 76 */ "cat page not kept: the line length is not the standard one\n",
};

// The refusals beside the catalogue, as in refusal_text.
inline constexpr std::array<std::string_view, 3> english_refusals = {
    /* 0 */ "command line longer than %d bytes, not run:\n  %s\n",
    /* 1 */ "file name longer than %d bytes, not opened:\n  %s\n",
    /* 2 */ "not run: it holds a name that the command interpreter cannot take as it is (at the ?):\n  %s\n",
};

} // namespace tovik
