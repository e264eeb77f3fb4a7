// The mdoc macros that name operating systems and standards: .Ox, .Nx,
// .Fx, .Dx, .Bsx with an optional version, .Bx, .At, .Ux and .St.
#include <string>
#include <string_view>

#include "html_text.h"
#include "mdoc_engine.h"
#include "output.h"
#include "state.h"
#include "typography.h"

namespace parvane {

namespace {

// The system's name, followed by the version when one is given.
void system_with_version(std::string_view system, const mdoc_args &args, std::size_t &at, std::size_t end)
{
    // Width and byte count agree here because the system names are plain ASCII without entities. A
    // name holding an entity such as &amp; would need its width given separately, as macro_At
    // does.
    mdoc_fixed_word(system, static_cast<int>(system.size()));
    // The version goes through mdoc_word, which writes the space owed after the name, so .Fx 7.1
    // gives "FreeBSD 7.1". As `at` is a reference, the increment reaches the caller, and the
    // version is not written a second time as an ordinary word.
    if (plain_word_at(args, at, end))
        mdoc_word(args[at++].text);
}

// One instantiation per system gives each a plain function with the signature the registry calls,
// so the name needs no argument of its own.
template <const std::string_view &system>
std::size_t named_system(const mdoc_args &args, std::size_t at, std::size_t end)
{
    system_with_version(system, args, at, end);
    return at;
}

// These constants must stay at namespace scope: a reference template argument has to name an
// object with static storage duration, so a local variable or a literal would not compile.
constexpr std::string_view openbsd = "OpenBSD";
constexpr std::string_view netbsd = "NetBSD";
constexpr std::string_view freebsd = "FreeBSD";
constexpr std::string_view dragonfly = "DragonFly";
constexpr std::string_view bsdos = "BSD/OS";

// .Ux: UNIX.  The words right behind it are passed over; the macros and
// delimiters behind it still act (.Ux Ns -domain gives UNIX-domain).
std::size_t macro_Ux(const mdoc_args &args, std::size_t at, std::size_t end)
{
    mdoc_fixed_word("UNIX", 4);
    while (plain_word_at(args, at, end))
        at++;
    // The index returned is where mdoc_run takes the line up again, so whatever stopped the loop
    // is still handled there.
    return at;
}

// .Bx [version [release]] or .Bx -alpha|-beta|-devel.
std::size_t macro_Bx(const mdoc_args &args, std::size_t at, std::size_t end)
{
    if (!plain_word_at(args, at, end)) {
        mdoc_fixed_word("BSD", 3);
        return at;
    }
    const std::string &version = args[at].text;
    static constexpr std::string_view stages[][2] = {
        {"-alpha", "BSD (currently in alpha test)"},
        {"-beta", "BSD (currently in beta test)"},
        {"-devel", "BSD (currently under development)"},
    };
    // A stage replaces the whole output and uses up one argument; a word behind it is left to the
    // caller and is not tried as a release.
    for (const auto &stage : stages) {
        if (version == stage[0]) {
            mdoc_fixed_word(stage[1], static_cast<int>(stage[1].size()));
            return at + 1;
        }
    }
    at++;
    // The pieces are written without mdoc_word so that only the first gets a space before it: .Bx
    // 4.3 Reno comes out as "4.3BSD-Reno".
    mdoc_space();
    mdoc_text(version);
    mdoc_html("BSD", 3);
    if (plain_word_at(args, at, end)) {
        static constexpr std::string_view releases[] = {"Reno", "reno", "Tahoe", "tahoe",
                                                        "Lite", "lite", "Lite2", "lite2"};
        for (std::string_view release : releases) {
            if (args[at].text == release) {
                std::string shown(release);
                // Clearing bit 0x20 makes an ASCII letter upper case and leaves a capital as it
                // is: 'r' (0x72) becomes 'R' (0x52). This holds only while each release begins
                // with a letter.
                shown[0] = static_cast<char>(shown[0] & ~0x20);
                mdoc_html("-" + shown, static_cast<int>(shown.size() + 1));
                at++;
                // Leaving the loop is required: `at` has moved on and may now equal `end`, so
                // another comparison could read past the arguments.
                break;
            }
        }
    }
    // mdoc_text and mdoc_html do not record that a word was written; without this call the next
    // word would stand right against the name.
    mdoc_word_written();
    return at;
}

// .At [version]: a version of AT&T UNIX.  Without a known version the name
// is followed by the arguments as they stand.
std::size_t macro_At(const mdoc_args &args, std::size_t at, std::size_t end)
{
    // The names go out as HTML unchanged, so the ampersand is already escaped. Each must hold
    // exactly one &amp;, which the width calculation below relies on.
    static constexpr std::string_view versions[][2] = {
        {"v1", "Version 1 AT&amp;T UNIX"},    {"v2", "Version 2 AT&amp;T UNIX"},
        {"v3", "Version 3 AT&amp;T UNIX"},    {"v4", "Version 4 AT&amp;T UNIX"},
        {"v5", "Version 5 AT&amp;T UNIX"},    {"v6", "Version 6 AT&amp;T UNIX"},
        {"v7", "Version 7 AT&amp;T UNIX"},    {"32v", "Version 32V AT&amp;T UNIX"},
        {"III", "AT&amp;T System III UNIX"},  {"V", "AT&amp;T System V UNIX"},
        {"V.1", "AT&amp;T System V Release 1 UNIX"}, {"V.2", "AT&amp;T System V Release 2 UNIX"},
        {"V.3", "AT&amp;T System V Release 3 UNIX"}, {"V.4", "AT&amp;T System V Release 4 UNIX"},
    };
    if (plain_word_at(args, at, end)) {
        for (const auto &version : versions) {
            if (args[at].text == version[0]) {
                // The entity takes five bytes but shows one column, hence the 4 taken off:
                // "Version 7 AT&amp;T UNIX" is 23 bytes and 19 columns.
                mdoc_fixed_word(version[1], static_cast<int>(version[1].size()) - 4);
                return at + 1;
            }
        }
    }
    mdoc_fixed_word("AT&amp;T System", 13);
    // Depth 1 means the macro heads its line, since mdoc_call raises the depth for one named among
    // the arguments. The remaining arguments, not consumed here, then start on a new output line,
    // and mdoc_begin_line drops the owed space so that they are not indented by a blank.
    if (mdoc_call_depth() == 1 && at < end) {
        out_html(NEWLINE);
        mdoc_begin_line();
    }
    return at;
}

// ---- standards -------------------------------------------------------------

struct standard {
    // Compared whole, leading dash included, so -p1003.1 cannot match in place of -p1003.1-88 and
    // the order of the entries does not matter.
    std::string_view abbreviation;
    // Unlike the names in macro_At, this is text with `` and '' as quotes, which macro_St converts
    // before writing.
    std::string_view name;
};

constexpr standard standards[] = {
    {"-ansiC", "ANSI X3.159-1989 (``ANSI C89'')"},
    {"-ansiC-89", "ANSI X3.159-1989 (``ANSI C89'')"},
    {"-isoC", "ISO/IEC 9899:1990 (``ISO C90'')"},
    {"-isoC-90", "ISO/IEC 9899:1990 (``ISO C90'')"},
    {"-isoC-99", "ISO/IEC 9899:1999 (``ISO C99'')"},
    {"-isoC-2011", "ISO/IEC 9899:2011 (``ISO C11'')"},
    {"-iso9945-1-90", "ISO/IEC 9945-1:1990 (``POSIX.1'')"},
    {"-iso9945-1-96", "ISO/IEC 9945-1:1996 (``POSIX.1'')"},
    {"-p1003.1", "IEEE Std 1003.1 (``POSIX.1'')"},
    {"-p1003.1-88", "IEEE Std 1003.1-1988 (``POSIX.1'')"},
    {"-p1003.1-90", "ISO/IEC 9945-1:1990 (``POSIX.1'')"},
    {"-p1003.1-96", "ISO/IEC 9945-1:1996 (``POSIX.1'')"},
    {"-p1003.1b-93", "IEEE Std 1003.1b-1993 (``POSIX.1'')"},
    {"-p1003.1c-95", "IEEE Std 1003.1c-1995 (``POSIX.1'')"},
    {"-p1003.1g-2000", "IEEE Std 1003.1g-2000 (``POSIX.1'')"},
    {"-p1003.1i-95", "IEEE Std 1003.1i-1995 (``POSIX.1'')"},
    {"-p1003.1-2001", "IEEE Std 1003.1-2001 (``POSIX.1'')"},
    {"-p1003.1-2004", "IEEE Std 1003.1-2004 (``POSIX.1'')"},
    {"-p1003.1-2008", "IEEE Std 1003.1-2008 (``POSIX.1'')"},
    {"-iso9945-2-93", "ISO/IEC 9945-2:1993 (``POSIX.2'')"},
    {"-p1003.2", "IEEE Std 1003.2 (``POSIX.2'')"},
    {"-p1003.2-92", "IEEE Std 1003.2-1992 (``POSIX.2'')"},
    {"-p1003.2a-92", "IEEE Std 1003.2a-1992 (``POSIX.2'')"},
    {"-susv2", "Version 2 of the Single UNIX Specification (``SUSv2'')"},
    {"-susv3", "Version 3 of the Single UNIX Specification (``SUSv3'')"},
    {"-svid4", "System V Interface Definition, Fourth Edition (``SVID4'')"},
    {"-xbd5", "X/Open Base Definitions Issue 5 (``XBD5'')"},
    {"-xcu5", "X/Open Commands and Utilities Issue 5 (``XCU5'')"},
    {"-xcurses4.2", "X/Open Curses Issue 4, Version 2 (``XCURSES4.2'')"},
    {"-xns5", "X/Open Networking Services Issue 5 (``XNS5'')"},
    {"-xns5.2", "X/Open Networking Services Issue 5.2 (``XNS5.2'')"},
    {"-xpg3", "X/Open Portability Guide Issue 3 (``XPG3'')"},
    {"-xpg4", "X/Open Portability Guide Issue 4 (``XPG4'')"},
    {"-xpg4.2", "X/Open Portability Guide Issue 4, Version 2 (``XPG4.2'')"},
    {"-xsh5", "X/Open System Interfaces and Headers Issue 5 (``XSH5'')"},
    {"-ieee754", "IEEE Std 754-1985"},
    {"-iso8601", "ISO 8601"},
    {"-iso8802-3", "ISO/IEC 8802-3:1989"},
};

// .St -abbreviation: the standard's formal name; an abbreviation not known
// shows nothing.
std::size_t macro_St(const mdoc_args &args, std::size_t at, std::size_t end)
{
    // The bounds test must come first, as .St may have no argument. A quoted argument is not taken
    // as an abbreviation and stays for the caller to write.
    if (at >= end || args[at].quoted)
        return at;
    for (const standard &s : standards) {
        if (args[at].text == s.abbreviation) {
            std::string name = typographic_quotes(s.name);
            // The columns are counted on the table's text and not on the converted string, whose
            // quotes may be longer as HTML.
            mdoc_fixed_word(name, static_cast<int>(s.name.size()));
            return at + 1;
        }
    }
    // Stepping over the unknown abbreviation keeps mdoc_run from printing it as a word.
    return at + 1;
}

}  // namespace

void add_mdoc_system_macros(mdoc_registry &r)
{
    r["Ox"] = {named_system<openbsd>, true, false};
    r["Nx"] = {named_system<netbsd>, true, false};
    r["Fx"] = {named_system<freebsd>, true, false};
    r["Dx"] = {named_system<dragonfly>, true, false};
    // The full three-letter name is found first; request_mdoc_line falls back to the first two
    // letters only when that lookup fails.
    r["Bsx"] = {named_system<bsdos>, true, false};
    r["Ux"] = {macro_Ux, true, false};
    r["Bx"] = {macro_Bx, true, false};
    r["At"] = {macro_At, true, false};
    r["St"] = {macro_St, true, false};
}

}  // namespace parvane
