// Converting a page found in the index: the page read (and decompressed)
// by the front and handed to the converter on its standard input, with
// the converter working from the root of the page's tree so that it reads
// the page's includes there itself, under its own rule (only regular
// files inside the parent of that root). Only a page whose includes exist
// only compressed, which the converter cannot read, is copied into a
// scratch tree with its includes decompressed. The converter's answer is
// checked before any of it goes to the client.
#pragma once

#include <string>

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
    bool includes = false;   // the page has include requests
    std::string charset;   // the character set its document declares
};

// How the converter's links and head are written.
struct converter_links {
    std::string host;        // links over HTTP go to http://host
    std::string lynxcgi;     // else lynxcgi:DIR
    std::string program;     // the front's path
    char separator = '?';
    std::string stylesheet;  // the stylesheet's address (empty: none)
};

converter_links links_of_settings(const settings &s);

// Converts the page. `asked` is the page as the request named it (NAME or
// NAME(SECTION)), shown when the file is no manual page. Every program
// run ends by `deadline`, or the answer is 503.
conversion convert_page(const settings &s, const converter_links &links, const std::vector<std::string> &env,
                        const page_location &page, const std::string &asked, deadline_clock::time_point deadline);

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
