// Converting a page found in the index: the page read (and decompressed)
// by the front and handed to the converter, which runs in this process
// (its library, with its state fresh for every page; no program is
// started), working from the root of the page's tree so that it reads
// the page's includes there itself, confined to the served tree (only
// regular files whose real path lies inside it). Only a page whose
// includes exist only compressed, which the converter cannot read, is
// copied into a scratch tree with its includes decompressed. The
// converter's answer is checked before any of it goes to the client.
//
// A conversion still running at the request's deadline ends the process
// as it planned (spawn.h, plan_overrun): the front answers 503.
#pragma once

#include <string>
#include <vector>

#include "settings.h"
#include "spawn.h"

namespace darvaze {

// The most of the converter's answer that is kept; a longer answer is
// not sent at all.
constexpr std::size_t max_converted_bytes = 64 * 1024 * 1024;

// Where the page lies: ROOT/manX/FILE, and ROOT.
struct page_location {
    std::string path;
    std::string root;
};

struct conversion {
    std::string response;  // the complete CGI response to send
    std::string problem;   // when not empty: a line for the server's log
    bool copied = false;   // whether a scratch copy was made
    bool converted = false;  // the converter's document (not an error, not an invalid page)
    bool includes = false;   // the page's includes looked for files
    std::vector<std::string> included;  // those files, found or not (absolute paths)
    std::string messages;  // the converter's messages, one a line, each naming the page
    std::string charset;   // the character set its document declares
};

// How the converter's links and head are written.
struct converter_links {
    std::string host;        // links over HTTP go to http://host; empty: links
                             // without host (/cgi-bin/...), unless lynxcgi is set
    std::string lynxcgi;     // else lynxcgi:DIR
    std::string program;     // the front's path
    char separator = '?';
    std::string stylesheet;  // the stylesheet's address (empty: none)
};

// The most lines of the converter's messages kept for one page.
constexpr std::size_t max_message_lines = 20;

converter_links links_of_settings(const settings &s);

// Converts the page. `asked` is the page as the request named it (NAME or
// NAME(SECTION)), shown when the file is no manual page. Every program
// run (a decompressor) ends by `deadline`, or the answer is 503; so does
// the conversion, or the process ends as planned. The includes are
// confined to the directory of s.manpath that holds the page (or to its
// root). `env` is the environment of the programs run (the converter
// itself reads SOURCE_DATE_EPOCH from the process's own).
conversion convert_page(const settings &s, const converter_links &links, const std::vector<std::string> &env,
                        const page_location &page, const std::string &asked, deadline_clock::time_point deadline);

// The directory of `manpath` that holds the tree `root` (itself, or one
// it lies in), or `root` when none does: the tree a page's includes are
// confined to.
std::string served_tree(const std::vector<std::string> &manpath, const std::string &root);

// The converter's messages on a page as lines for a log: each line named
// by the page, control characters shown as '?', at most
// max_message_lines of them and a line that counts the rest.
std::string messages_naming(const std::string &page, const std::string &messages);

// Whether a page's text has an include request (".so" in any spacing).
bool has_include_request(const std::string &text);

// The character set a document declares in its head (<meta charset=...>),
// or empty.
std::string declared_charset(std::string_view document);

// Whether the page's includes can all be read by the converter as they
// lie (none of them exists only compressed), checked `depth` includes
// deep.
bool includes_readable_in_place(const std::string &text, const std::string &root, const std::string &boundary,
                                int depth = 0);

}  // namespace darvaze
