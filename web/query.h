// What a request asks for: the query of the URL (after "?") or the path
// behind the program's own path (after "/"), read and checked before
// anything is looked up or run with it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace darvaze {

enum class request_kind {
    contents,       // no query: the contents page
    section_index,  // the pages of one section
    page,           // one page, with or without a section
    search,         // the search box: a name, a name and section, or a prefix
    keywords,       // a search of the NAME lines
    full_text,      // a search of every page's text
    stylesheet,     // the front's stylesheet
    refused,        // a query that is not served (answered 400)
};

struct request {
    request_kind kind = request_kind::contents;
    std::string section;  // empty: every section of the section list (full text: every section)
    std::string name;
    std::string letter;   // section index: the initial shown ("a" to "z", or "0" for the rest;
                          // "ga" and "g0" within a letter of many pages)
    std::string text;     // search, keywords, full text: what was asked, decoded
    std::string language; // lang=: the language asked for, as sent (empty: none asked for)
    bool source = false;  // a page's troff source instead of the page
    std::size_t page = 0; // full text: which page of hits (from 0)
    std::string reason;   // for a refused query: why, in plain words
    std::string shown;    // for a refused query: the offending text as received
};

// Where the query comes from: QUERY_STRING and PATH_INFO as the server
// gives them (PATH_INFO already decoded by the server, QUERY_STRING not).
struct query_source {
    std::string query_string;
    std::string path_info;
};

// The longest query read at all, and the longest name, section and
// full-text search; the last page of hits that may be asked for.
constexpr std::size_t max_query = 1024;
constexpr std::size_t max_name = 128;
constexpr std::size_t max_section = 16;
constexpr std::size_t max_text = 256;
constexpr std::size_t max_result_page = 500;

// Reads the request. The forms understood:
//   (nothing)                         the contents page
//   SECTION+NAME, NAME                a page ("1+ls", "ls", "3x+foo")
//   SECTION                           the pages of a section ("1", "3x")
//   name=NAME&section=SECTION         the search form (either may be empty)
//   section=SECTION&letter=L          the pages of a section that begin with L
//   q=TEXT                            the search box (search_problem); with
//                                     in=text a full-text search, with
//                                     in=keywords a keyword search
//   k=WORDS                           a keyword search (search_problem)
//   t=WORDS                           a full-text search (text_problem), with
//                                     section=SECTION and page=N (from 1)
//   asset=manual.css                  the stylesheet
// Each but the stylesheet may add lang=LANG (a language), and a page
// "&source" (its troff source): "1+ls&lang=de&source".
// `sections` is the configured section list; a first word before "+" is a
// section when it begins with a digit or is one of them.
request parse_request(const query_source &source, const std::vector<std::string> &sections);

// Empty when the text is an acceptable page name, else the reason it is not:
// a name holds only letters, digits and . _ - + : @, does not begin with
// "." or "-", holds no "..", and is at most max_name bytes.
std::string name_problem(std::string_view name);

// The same for what the search box sends: printable ASCII without the
// markup characters < > " ' & and the backslash, at most max_name bytes,
// and something besides blanks.
std::string search_problem(std::string_view text);

// The same for a full-text search: at most max_text bytes of UTF-8 text
// without control characters, and something besides blanks. Quotes and
// markup characters are allowed: the text is shown escaped.
std::string text_problem(std::string_view text);

// The same for a section: 1 to max_section letters and digits.
std::string section_problem(std::string_view section);

// Whether the lookup would read this word as a section rather than a page
// name: a digit, then something that is not a digit, at most four
// characters in all; or one of the configured sections.
bool read_as_section(std::string_view word, const std::vector<std::string> &sections);

// Decodes %XX escapes (and, for form fields, "+" as a blank). False when
// an escape is malformed.
bool percent_decode(std::string_view text, bool plus_is_blank, std::string &out);

}  // namespace darvaze
