/*
 * Maps a book's abbreviation to its title by walking a constant table from the top until one entry
 * matches exactly, case included. It keeps no state and allocates nothing.
 */
#include "abbrev.h"

#include <cstring>

namespace parvane {

namespace {

struct book {
    const char *abbreviation;
    const char *title;
};

// Titles are HTML already, with entities and font tags written out, so escaping them again would
// show the markup as text. Two abbreviations may share a title, as MANPAGES and REFMAN do.
constexpr book abbrev_list[] = {
    {"GSBG", "Getting Started "},
    {"SUBG", "Customizing SunOS"},
    {"SHBG", "Basic Troubleshooting"},
    {"SVBG", "SunView User's Guide"},
    {"MMBG", "Mail and Messages"},
    {"DMBG", "Doing More with SunOS"},
    {"UNBG", "Using the Network"},
    {"GDBG", "Games, Demos &amp; Other Pursuits"},
    {"CHANGE", "SunOS 4.1 Release Manual"},
    {"INSTALL", "Installing SunOS 4.1"},
    {"ADMIN", "System and Network Administration"},
    {"SECUR", "Security Features Guide"},
    {"PROM", "PROM User's Manual"},
    {"DIAG", "Sun System Diagnostics"},
    {"SUNDIAG", "Sundiag User's Guide"},
    {"MANPAGES", "SunOS Reference Manual"},
    {"REFMAN", "SunOS Reference Manual"},
    {"SSI", "Sun System Introduction"},
    {"SSO", "System Services Overview"},
    {"TEXT", "Editing Text Files"},
    {"DOCS", "Formatting Documents"},
    {"TROFF", "Using <B>nroff</B> and <B>troff</B>"},
    {"INDEX", "Global Index"},
    {"CPG", "C Programmer's Guide"},
    {"CREF", "C Reference Manual"},
    {"ASSY", "Assembly Language Reference"},
    {"PUL", "Programming Utilities and Libraries"},
    {"DEBUG", "Debugging Tools"},
    {"NETP", "Network Programming"},
    {"DRIVER", "Writing Device Drivers"},
    {"STREAMS", "STREAMS Programming"},
    {"SBDK", "SBus Developer's Kit"},
    {"WDDS", "Writing Device Drivers for the SBus"},
    {"FPOINT", "Floating-Point Programmer's Guide"},
    {"SVPG", "SunView 1 Programmer's Guide"},
    {"SVSPG", "SunView 1 System Programmer's Guide"},
    {"PIXRCT", "Pixrect Reference Manual"},
    {"CGI", "SunCGI Reference Manual"},
    {"CORE", "SunCore Reference Manual"},
    {"4ASSY", "Sun-4 Assembly Language Reference"},
    {"SARCH", "<FONT SIZE=\"-1\">SPARC</FONT> Architecture Manual"},
    {"KR", "The C Programming Language"},
};

// A row added or removed stops the build until this count is changed with it.
static_assert(sizeof abbrev_list / sizeof abbrev_list[0] == 42);

}  // namespace

// The caller frees nothing: a title is a string literal that lasts for the whole run, while an
// unknown abbreviation comes back as the caller's own pointer, valid only as long as that text is.
const char *lookup_abbrev(const char *abbreviation)
{
    // Tested first because strcmp must not be given null.
    if (!abbreviation)
        return "";
    for (const book &b : abbrev_list)
        if (std::strcmp(b.abbreviation, abbreviation) == 0)
            return b.title;
    return abbreviation;
}

}  // namespace parvane
