/*
 * Takes one manual page from the command line to finished HTML on standard output. run() resets
 * the state of an earlier conversion; convert_page() then writes the CGI header, applies the
 * options, loads the page into page_buffer, scans it and closes whatever HTML is still open before
 * the index and trailer. Errors leave through error_page(), which writes a page and throws
 * conversion_end; run() catches that and still flushes the output. convert() wraps run() for
 * callers in the same process, with strings in place of the standard streams. The state is global,
 * so conversions must run one after another.
 */
#include "driver.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "budget.h"
#include "cgibase.h"
#include "fonts.h"
#include "html_text.h"
#include "man_extensions.h"
#include "modern_page.h"
#include "output.h"
#include "platform.h"
#include "requests.h"
#include "scan.h"
#include "state.h"
#include "strdefs.h"

namespace parvane {

std::string fname;

namespace {

constexpr const char *content_type = "Content-type: text/html\n\n";

// The page, framed: a newline before it, a newline and two zeros behind.
std::string page_buffer;

void put(std::string_view text) { platform::write_stdout(text); }

// Text that stray zero bytes would cut short is read without them.
void drop_zero_bytes(std::string &data)
{
    if (data.find('\0') != std::string::npos)
        data.erase(std::remove(data.begin(), data.end(), '\0'), data.end());
}

// Options act in command-line order. -D changes the working directory at once, so a relative page
// name is looked up from there.
void apply_options(platform::option_parser &options)
{
    int ch;
    while ((ch = options.next()) != -1) {
        switch (ch) {
        case 'D':
            goto_dir(options.optarg, nullptr);
            break;
        case 'E':
            // No break is needed: error_page() throws, so control does not run on into the next
            // case.
            error_page("Error", html_text(options.optarg));
        case 'h':
            set_cgibase(platform::loopback_host);
            break;
        case 'H':
            set_cgibase(options.optarg);
            break;
        case 'I':
            set_include_root(options.optarg);
            break;
        case 'l':
            set_lynxcgibase("/home/httpd");
            break;
        case 'L':
            set_lynxcgibase(options.optarg);
            break;
        case 'M':
            set_parvanepath(options.optarg);
            break;
        case 'p':
            set_separator('/');
            break;
        case 'q':
            set_separator('?');
            break;
        case 'f':
            break;
        case 's':
            enable_modern_page(options.optarg);
            break;
        default:
            usage();
        }
    }
}

void read_input(const char *argument)
{
    std::string data;
    if (!argument || std::strcmp(argument, "-") == 0) {
        fname = "(stdin)";
        platform::read_stdin(data);
    } else {
        std::string name = argument;
        // For /usr/man/man1/ls.1 this moves to /usr/man and leaves man1/ls.1 in name; if it cannot
        // move, name stays as given and is opened from the current directory.
        goto_dir(argument, &name);
        long size = platform::file_size(name.c_str());
        if (!platform::read_file(name.c_str(), size, data))
            error_page("File not found", "Could not open " + html_text(argument) + "\n");
        fname = name;
    }
    drop_zero_bytes(data);
    note_page_encoding(data);
    page_buffer.clear();
    // The 4 extra bytes are the frame: one newline in front, one newline and two zeros behind.
    page_buffer.reserve(data.size() + 4);
    page_buffer += '\n';
    page_buffer += data;
    page_buffer += '\n';
    page_buffer += '\0';
    page_buffer += '\0';
}

void close_open_lists()
{
    // A level with its dl_set flag at 1 holds a second open list, so it gets two closing tags.
    // With itemdepth 2 and only dl_set[2] set, three are written: two for level 2, one for level
    // 1.
    while (itemdepth > 0) {
        // itemdepth can exceed the levels dl_set has room for, so the bound is tested before the
        // array is read.
        if (itemdepth < tracked_levels && dl_set[itemdepth] == 1) {
            out_html("</DL>\n");
            dl_set[itemdepth] = 0;
        }
        out_html("</DL>\n");
        itemdepth--;
    }
    if (dl_set[0] == 1) {
        out_html("</DL>\n");
        dl_set[0] = 0;
    }
}

void write_index()
{
    put("<A NAME=\"index\">&nbsp;</A><H2>Index</H2>\n<DL>\n");
    put(std::string_view(manidx, static_cast<std::size_t>(mip)));
    if (subs)
        put("</DL>\n");
    put("</DL>\n");
}

// The classic document ends with the index; the modern one has it right
// behind the title block, before the body it held back.
void write_index_and_trailer()
{
    if (modern_page_enabled()) {
        std::string body = held_body();
        write_index();
        put("<HR>\n");
        put(body);
    } else {
        put("<HR>\n");
        write_index();
    }
    print_sig();
    put("</BODY>\n</HTML>\n");
}

[[noreturn]] void invalid_page(const char *argument)
{
    // The name is the caller's or the file system's, not HTML.
    std::string shown = html_text(argument ? argument : fname);
    std::string body = "The requested file " + shown + " is not a valid (unformatted) man page.";
    // The link is formed by putting the name right behind the host, which works only for an
    // absolute path.
    if (!shown.empty() && shown[0] == '/') {
        body += "\nIf the file is a formatted manpage, you could try to load the\n<A HREF=\"file://";
        body += platform::loopback_host;
        body += shown;
        body += "\">plain file</A>.\n";
    }
    error_page("Invalid Manpage", body);
}

void end_of_page(const char *argument)
{
    close_open_link();
    close_open_lists();
    out_html(change_to_font(0));
    out_html(change_to_size(0));
    if (!fillout) {
        fillout = 1;
        out_html("</PRE>");
    }
    out_html(NEWLINE);
    // The index and trailer go out through put(), past out_html(), so the pending line has to be
    // flushed first to keep the order.
    flush_output_line();
    if (output_possible)
        write_index_and_trailer();
    else
        invalid_page(argument);
}

int convert_page(int argc, char **argv)
{
    // Sent before the options are read, because a bad option already ends in an error page that
    // needs this header.
    put(content_type);
    platform::option_parser options{argc, argv, "D:E:hH:I:lL:M:pq?fs:"};
    apply_options(options);
    int remaining = argc - options.index;
    if (remaining > 1)
        usage();
    const char *argument = remaining == 1 ? argv[options.index] : nullptr;
    read_input(argument);
    set_expansion_budget(page_buffer.size());
    stdinit();
    // Starts behind the leading newline, so a look one character back from the first finds a line
    // end. The scanner holds pointers into page_buffer, which must not be resized until it
    // returns.
    scan_troff(page_buffer.data() + 1, 0, nullptr);
    end_of_page(argument);
    page_buffer.clear();
    page_buffer.shrink_to_fit();
    return 0;
}

}  // namespace

// Title and body are written as HTML, so callers pass foreign text through html_text() first.
void error_page(const char *title, const std::string &body)
{
    std::string page = "<HTML><HEAD><TITLE>";
    page += title;
    page += "</TITLE></HEAD>\n<BODY>\n<H1>";
    page += title;
    page += "</H1>\n";
    page += body;
    page += "</BODY></HTML>\n";
    put(page);
    throw conversion_end{};
}

void usage()
{
    error_page("parvane: bad invocation", "Call: parvane [-l|-h host.domain:port] [-p|-q] [filename]\n");
}

void goto_dir(const char *path, std::string *name)
{
    std::string copy = path;
    std::size_t last = copy.rfind('/');
    // With the only slash at position 0, last - 1 below would wrap around and search the whole
    // path again.
    if (last == std::string::npos || last == 0)
        return;
    std::size_t second = copy.rfind('/', last - 1);
    if (second == std::string::npos)
        return;
    std::string dir = copy.substr(0, second);
    if (!platform::change_directory(dir.c_str()))
        return;
    if (name)
        *name = copy.substr(second + 1);
}

void out_of_memory() { error_page("Out of memory", "Sorry, out of memory, aborting...\n"); }

void *xmalloc(std::size_t size)
{
    // malloc(0) may return null, which would be mistaken for exhausted memory, so at least one
    // byte is requested.
    void *p = std::malloc(size ? size : 1);
    if (!p)
        out_of_memory();
    return p;
}

void *xrealloc(void *pointer, std::size_t size)
{
    void *p = std::realloc(pointer, size ? size : 1);
    if (!p)
        out_of_memory();
    return p;
}

char *xstrdup(const char *text)
{
    std::size_t n = std::strlen(text) + 1;
    char *p = static_cast<char *>(xmalloc(n));
    std::memcpy(p, text, n);
    return p;
}

int run(int argc, char **argv)
{
    reset_state();
    reset_cgibase();
    fname.clear();
    try {
        // Two nested blocks are needed: out_of_memory() throws conversion_end from inside the
        // bad_alloc handler, and a handler of the same try block would not catch it.
        try {
            convert_page(argc, argv);
        } catch (const std::bad_alloc &) {
            out_of_memory();
        }
    } catch (const conversion_end &) {
    }
    // A run ended early while the modern document held its body back.
    platform::write_stdout(held_body());
    platform::flush_stdout();
    // An early end skips the clearing in convert_page(), so the page is dropped here as well.
    page_buffer.clear();
    return 0;
}

namespace {

// The standard streams and the working directory as a conversion found
// them, given back however it ends.
struct caller_context {
    std::string cwd = platform::current_directory();
    ~caller_context()
    {
        platform::redirect({});
        // An empty cwd means the directory could not be determined, and there is nothing to go
        // back to.
        if (!cwd.empty())
            platform::change_directory(cwd.c_str());
    }
};

}  // namespace

conversion_result convert(const std::vector<std::string> &args, const std::string &input)
{
    conversion_result result;
    std::vector<std::string> storage;
    storage.push_back("parvane");
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char *> argv;
    // The pointers are taken once storage is complete; a later push_back could move the strings
    // and leave them dangling.
    for (std::string &s : storage)
        argv.push_back(s.data());
    // argv ends with a null that argc leaves out: two arguments give argc 3 and four entries.
    argv.push_back(nullptr);
    // Declared after result, so it is destroyed first and the streams are detached while the
    // strings they write to still exist.
    caller_context caller;
    platform::redirect({&result.out, &result.err, &input});
    result.status = run(static_cast<int>(storage.size()), argv.data());
    result.includes = included_paths();
    return result;
}

}  // namespace parvane
