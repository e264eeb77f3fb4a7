// The mdoc macros of C interfaces: function names and their arguments
// (.Fn, .Fo/.Fa/.Fc), types (.Ft, .Vt), declarations and headers (.Fd,
// .In), the library (.Lb), and the standard sentences on return values
// and exit status (.Rv, .Ex).  In the SYNOPSIS section a function ends with
// a semicolon and a line break, as a declaration does.
#include <string>
#include <string_view>
#include <vector>

#include "fonts.h"
#include "html_text.h"
#include "mdoc_engine.h"
#include "output.h"
#include "state.h"
#include "typography.h"

namespace parvane {

namespace {

// Between .Fo and .Fc: the arguments written so far.
bool function_open = false;
int function_arguments = 0;

bool in_synopsis_line() { return mandoc_synopsis && mdoc_call_depth() == 1; }

void synopsis_break()
{
    out_html("<BR>\n");
    curpos = 0;
    mdoc_begin_line();
}

// One word in a font, the font in force restored behind it (no space).
void word_in_font(const std::string &troff, int font)
{
    int outer = mdoc_font_now();
    mdoc_font(font);
    mdoc_text(troff);
    out_html(change_to_font(outer));
}

// .Fn name [argument ...]: name(argument, ...), the name in bold and the
// arguments in italics; a macro or a delimiter ends the arguments.
std::size_t macro_Fn(const mdoc_args &args, std::size_t at, std::size_t end)
{
    if (!plain_word_at(args, at, end))
        return at;
    mdoc_space();
    word_in_font(args[at++].text, 'B');
    mdoc_html("(", 1);
    for (bool first = true; plain_word_at(args, at, end); first = false) {
        if (!first)
            mdoc_html(", ", 2);
        word_in_font(args[at++].text, 'I');
    }
    mdoc_html(")", 1);
    mdoc_word_written();
    if (in_synopsis_line()) {
        mdoc_html(";", 1);
        synopsis_break();
    }
    return at;
}

// .Fo name: a function whose arguments follow one .Fa at a time, up to .Fc.
std::size_t macro_Fo(const mdoc_args &args, std::size_t at, std::size_t end)
{
    if (!plain_word_at(args, at, end))
        return at;
    mdoc_space();
    word_in_font(args[at++].text, 'B');
    mdoc_html("(", 1);
    mdoc_word_written();
    mdoc_glue();
    function_open = true;
    function_arguments = 0;
    return at;
}

// .Fa argument ...: inside .Fo/.Fc the next arguments of the function,
// elsewhere arguments named in the text (italic).
std::size_t macro_Fa(const mdoc_args &args, std::size_t at, std::size_t end)
{
    if (!function_open)
        return mdoc_words(args, at, end, 'I');
    while (plain_word_at(args, at, end)) {
        if (function_arguments > 0)
            mdoc_html(", ", 2);
        word_in_font(args[at++].text, 'I');
        if (function_arguments < 1000000)
            function_arguments++;
    }
    mdoc_word_written();
    mdoc_glue();
    return at;
}

// .Fc: the end of the function's arguments.
std::size_t macro_Fc(const mdoc_args &, std::size_t at, std::size_t)
{
    if (!function_open)
        return at;
    function_open = false;
    mdoc_closing(")", 1);
    if (in_synopsis_line()) {
        mdoc_html(";", 1);
        synopsis_break();
    }
    return at;
}

// .Ft type: italic; in the synopsis on a line of its own.
std::size_t macro_Ft(const mdoc_args &args, std::size_t at, std::size_t end)
{
    bool own_line = in_synopsis_line();
    at = mdoc_words(args, at, end, 'I');
    if (own_line)
        synopsis_break();
    return at;
}

// .Vt type ...: a type or declaration; in the synopsis a line of its own.
std::size_t macro_Vt(const mdoc_args &args, std::size_t at, std::size_t end)
{
    bool own_line = in_synopsis_line();
    at = mdoc_words(args, at, end, 'I');
    if (own_line) {
        while (at < end && delimiter_of(args[at]) == mdoc_delimiter::closing)
            mdoc_put_delimiter(args[at], delimiter_of(args[at])), at++;
        synopsis_break();
    }
    return at;
}

// .Fd declaration: a preprocessor line, shown as it stands.
std::size_t macro_Fd(const mdoc_args &args, std::size_t at, std::size_t end)
{
    bool own_line = in_synopsis_line();
    int outer = mdoc_font_now();
    mdoc_font('B');
    for (; at < end; at++)
        mdoc_word(args[at].text);
    out_html(change_to_font(outer));
    if (own_line)
        synopsis_break();
    return end;
}

// .In header: the header in angle brackets (a link to the file), in
// italics; in the synopsis the whole #include line, in bold.
std::size_t macro_In(const mdoc_args &args, std::size_t at, std::size_t end)
{
    if (!plain_word_at(args, at, end))
        return at;
    bool own_line = in_synopsis_line();
    int outer = mdoc_font_now();
    mdoc_space();
    mdoc_font(own_line ? 'B' : 'I');
    if (own_line)
        mdoc_fixed_word("#include", 8);
    mdoc_space();
    mdoc_html("&lt;", 1);
    mdoc_text(args[at++].text);
    mdoc_html("&gt;", 1);
    out_html(change_to_font(outer));
    mdoc_word_written();
    if (own_line)
        synopsis_break();
    return at;
}

// ---- libraries ---------------------------------------------------------------

struct library {
    std::string_view name;
    std::string_view description;
};

constexpr library libraries[] = {
    {"libarchive", "Reading and Writing Streaming Archives Library"},
    {"libarm", "ARM Architecture Library"},
    {"libarm32", "ARM32 Architecture Library"},
    {"libbluetooth", "Bluetooth Library"},
    {"libbsm", "Basic Security Module Library"},
    {"libc", "Standard C Library"},
    {"libc_r", "Reentrant C Library"},
    {"libcalendar", "Calendar Arithmetic Library"},
    {"libcam", "Common Access Method User Library"},
    {"libcdk", "Curses Development Kit Library"},
    {"libcipher", "FreeSec Crypt Library"},
    {"libcompat", "Compatibility Library"},
    {"libcrypt", "Crypt Library"},
    {"libcurses", "Curses Library"},
    {"libdevinfo", "Device and Resource Information Utility Library"},
    {"libdevstat", "Device Statistics Library"},
    {"libdisk", "Interface to Slice and Partition Labels Library"},
    {"libdwarf", "DWARF Access Library"},
    {"libedit", "Command Line Editor Library"},
    {"libelf", "ELF Access Library"},
    {"libevent", "Event Notification Library"},
    {"libfetch", "File Transfer Library for URLs"},
    {"libform", "Curses Form Library"},
    {"libgeom", "Userland API Library for kernel GEOM subsystem"},
    {"libgpib", "General-Purpose Instrument Bus (GPIB) library"},
    {"libi386", "i386 Architecture Library"},
    {"libintl", "Internationalized Message Handling Library"},
    {"libipsec", "IPsec Policy Control Library"},
    {"libipx", "IPX Address Conversion Support Library"},
    {"libiscsi", "iSCSI protocol library"},
    {"libjail", "Jail Library"},
    {"libkiconv", "Kernel side iconv library"},
    {"libkse", "N:M Threading Library"},
    {"libkvm", "Kernel Data Access Library"},
    {"libm", "Math Library"},
    {"libm68k", "m68k Architecture Library"},
    {"libmagic", "Magic Number Recognition Library"},
    {"libmd", "Message Digest (MD4, MD5, etc.) Support Library"},
    {"libmemstat", "Kernel Memory Allocator Statistics Library"},
    {"libmenu", "Curses Menu Library"},
    {"libnetgraph", "Netgraph User Library"},
    {"libnetpgp", "Netpgp signing, verification, encryption and decryption"},
    {"libossaudio", "OSS Audio Emulation Library"},
    {"libpam", "Pluggable Authentication Module Library"},
    {"libpcap", "Packet Capture Library"},
    {"libpci", "PCI Bus Access Library"},
    {"libpmc", "Performance Counters Library"},
    {"libposix", "POSIX Compatibility Library"},
    {"libprop", "Property Container Object Library"},
    {"libpthread", "POSIX Threads Library"},
    {"libpuffs", "puffs Convenience Library"},
    {"librefuse", "File System in Userspace Convenience Library"},
    {"libresolv", "DNS Resolver Library"},
    {"librpcsec_gss", "RPC GSS-API Authentication Library"},
    {"librpcsvc", "RPC Service Library"},
    {"librt", "POSIX Real-time Library"},
    {"libsdp", "Bluetooth Service Discovery Protocol User Library"},
    {"libssp", "Buffer Overflow Protection Library"},
    {"libSystem", "System Library"},
    {"libtermcap", "Termcap Access Library"},
    {"libterminfo", "Terminal Information Library"},
    {"libthr", "1:1 Threading Library"},
    {"libufs", "UFS File System Access Library"},
    {"libugidfw", "File System Firewall Interface Library"},
    {"libulog", "User Login Record Library"},
    {"libusbhid", "USB Human Interface Devices Library"},
    {"libutil", "System Utilities Library"},
    {"libvgl", "Video Graphics Library"},
    {"libx86_64", "x86_64 Architecture Library"},
    {"libz", "Compression Library"},
};

// .Lb library: the library's description with its name and linker flag;
// a library not in the table is named in quotes.
std::size_t macro_Lb(const mdoc_args &args, std::size_t at, std::size_t end)
{
    if (!plain_word_at(args, at, end))
        return at;
    const std::string &name = args[at++].text;
    for (const library &lib : libraries) {
        if (lib.name != name)
            continue;
        std::string html = html_text(lib.description);
        html += " (";
        html += html_text(lib.name);
        html += ", -l";
        html += html_text(lib.name.substr(3));
        html += ")";
        mdoc_fixed_word(html, static_cast<int>(lib.description.size() + 2 * lib.name.size() + 3));
        return at;
    }
    mdoc_fixed_word("library", 7);
    mdoc_space();
    mdoc_html(typographic(mark::open_quote).html, typographic(mark::open_quote).columns);
    mdoc_text(name);
    mdoc_html(typographic(mark::close_quote).html, typographic(mark::close_quote).columns);
    mdoc_word_written();
    return at;
}

// ---- standard sentences ---------------------------------------------------------

// The names a standard sentence is about: its words, or the page's name.
std::vector<std::string> names_of(const mdoc_args &args, std::size_t &at, std::size_t end)
{
    std::vector<std::string> names;
    while (plain_word_at(args, at, end))
        names.push_back(args[at++].text);
    if (names.empty() && !mdoc_page_name().empty())
        names.push_back(mdoc_page_name());
    return names;
}

// "a", "a and b", "a, b, and c": each name written by `write`.
template <class Writer>
void write_list(const std::vector<std::string> &names, Writer write)
{
    for (std::size_t i = 0; i < names.size(); i++) {
        if (i > 0)
            mdoc_html(names.size() > 2 ? (i + 1 == names.size() ? ", and " : ", ") : " and ",
                      names.size() > 2 ? (i + 1 == names.size() ? 6 : 2) : 5);
        write(names[i]);
    }
}

bool takes_std(const mdoc_args &args, std::size_t &at, std::size_t end)
{
    if (at < end && !args[at].quoted && args[at].text == "-std") {
        at++;
        return true;
    }
    return false;
}

// .Rv -std [function ...]: the sentence on the return value of functions
// that set errno.
std::size_t macro_Rv(const mdoc_args &args, std::size_t at, std::size_t end)
{
    if (!takes_std(args, at, end))
        return at;
    std::vector<std::string> names;
    while (plain_word_at(args, at, end))
        names.push_back(args[at++].text);
    mdoc_space();
    if (names.empty()) {
        mdoc_html("Upon successful completion, the value 0 is returned;", 53);
    } else {
        mdoc_html("The ", 4);
        write_list(names, [](const std::string &name) {
            word_in_font(name, 'B');
            mdoc_html("()", 2);
        });
        if (names.size() == 1)
            mdoc_html(" function returns the value 0 if successful;", 44);
        else
            mdoc_html(" functions return the value 0 if successful;", 44);
    }
    mdoc_html(" otherwise the value -1 is returned and the global variable ", 60);
    word_in_font("errno", 'I');
    mdoc_html(" is set to indicate the error.", 30);
    mdoc_word_written();
    return at;
}

// .Ex -std [utility ...]: the sentence on the exit status of utilities.
std::size_t macro_Ex(const mdoc_args &args, std::size_t at, std::size_t end)
{
    if (!takes_std(args, at, end))
        return at;
    std::vector<std::string> names = names_of(args, at, end);
    mdoc_space();
    mdoc_html("The ", 4);
    write_list(names, [](const std::string &name) { word_in_font(name, 'B'); });
    if (names.size() > 1)
        mdoc_html(" utilities exit 0 on success, and &gt;0 if an error occurs.", 56);
    else
        mdoc_html(" utility exits 0 on success, and &gt;0 if an error occurs.", 55);
    mdoc_word_written();
    return at;
}

}  // namespace

void add_mdoc_function_macros(mdoc_registry &r)
{
    r["Fn"] = {macro_Fn, true, false};
    r["Fo"] = {macro_Fo, true, false};
    r["Fa"] = {macro_Fa, true, false};
    r["Fc"] = {macro_Fc, true, false};
    r["Ft"] = {macro_Ft, true, false};
    r["Vt"] = {macro_Vt, true, false};
    r["Fd"] = {macro_Fd, false, false};
    r["In"] = {macro_In, true, false};
    r["Lb"] = {macro_Lb, false, false};
    r["Rv"] = {macro_Rv, false, false};
    r["Ex"] = {macro_Ex, false, false};
}

void reset_mdoc_function_state()
{
    function_open = false;
    function_arguments = 0;
}

}  // namespace parvane
