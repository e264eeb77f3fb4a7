// The deployment's settings, read from the environment the web server
// gives the front (DARVAZE_* variables, which a request cannot set) and
// from the standard CGI variables.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace darvaze {

// Looks an environment variable up; null when it is not set.
using environment = std::function<const char *(const char *)>;

// The wall-clock seconds that the programs run for one request (the
// lookup, the decompressors, the converter) may take together, unless
// DARVAZE_TIMEOUT says otherwise; and the most it may say.
constexpr unsigned default_timeout = 5;
constexpr unsigned max_timeout = 3600;

struct settings {
    std::vector<std::string> manpath;   // absolute directories, normalised
    std::vector<std::string> sections;  // a name without a section: its pages in this order
    std::string config;                 // the browser's configuration file, or empty (passed on as MAN_CONF)
    std::string tovik;                  // the browser (checked; pages are found in the front's own index)
    std::string host;                   // links go to http://host; empty: links without host
    std::string lynxcgi;                // when set, links go to lynxcgi:DIR instead
    std::string program;                // the front's path under the link base
    char separator = '?';               // between that path and the page
    std::string temp;                   // where page copies are laid out
    std::string cache;                  // where the index of the manual is kept
    std::string stylesheet;             // the address of the pages' stylesheet (empty: none)
    std::size_t page_cache = 256u << 20; // bytes of converted pages kept (0: none)
    bool index_builder = true;          // requests start the index's builder when it is due
    unsigned timeout = default_timeout; // seconds the programs of one request may run
};

// Reads and checks the settings. Variables:
//   DARVAZE_MANPATH   manual path, directories separated by ";" (/usr/share/man)
//   DARVAZE_SECTIONS  section list separated by ";" (1;8;2;3;4;5;6;7;9;n;l)
//   DARVAZE_CONFIG    the browser's configuration file (none), passed on to
//                     the programs as MAN_CONF
//   DARVAZE_TOVIK     the browser (its built path); the front finds pages
//                     in its own index of the manual path and converts
//                     them with the converter built into it
//   DARVAZE_HOST      host[:port] of the links (else links without host,
//                     /cgi-bin/man/darvaze?1+ls, which lead to whatever
//                     name the server was reached by)
//   DARVAZE_LYNXCGI   a directory: links use lynxcgi:DIR
//   DARVAZE_PROGRAM   the front's path (else SCRIPT_NAME when it is a
//                     plain absolute path, else /cgi-bin/man/parvane)
//   DARVAZE_SEPARATOR "?" or "/" between the front's path and the page (?)
//   TMPDIR            where page copies are made (/tmp)
//   DARVAZE_CACHE     where the front keeps the index of the manual, a
//                     directory of its own (TMPDIR/darvaze-cache-UID)
//   DARVAZE_STYLESHEET the address of the stylesheet the pages link to
//                     (the front's own: PROGRAM?asset=manual.css); empty
//                     for none
//   DARVAZE_PAGE_CACHE megabytes of converted pages kept in the cache
//                     directory (256; 0 keeps none)
//   DARVAZE_INDEX_BUILDER "on" (the default): a request that finds the
//                     index missing or out of date starts its builder in
//                     the background; "off": only "darvaze --update-index"
//                     (run by hand or by a timer) builds it
//   DARVAZE_TIMEOUT   seconds, 1 to max_timeout (default_timeout): a request
//                     whose programs have not ended by then is answered
//                     503; they are killed with their process groups
// A setting of the deployment that is malformed gives nullopt and the
// problem; the script name, which follows the address asked for, only
// falls back to the default.
std::optional<settings> read_settings(const environment &env, std::string &problem);

// A directory as an absolute path without ".", ".." or empty components
// and without a trailing "/"; nullopt when that cannot be had.
std::optional<std::string> normal_directory(const std::string &path);

// host, host:port, [v6], [v6]:port, with nothing else in it.
bool well_formed_host(const std::string &host);

// A plain absolute path: letters, digits and / . _ - ~, without empty,
// "." or ".." components (so never "//host/..." either).
bool well_formed_program(const std::string &path);

// An address that can stand in a quoted attribute as it is: letters,
// digits and / . _ - ~ : ? = & % + , at most 256 bytes.
bool well_formed_address(const std::string &address);

}  // namespace darvaze
