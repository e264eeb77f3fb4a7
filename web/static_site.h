// The whole manual tree written as a static site: every page of every
// language converted (in worker processes forked once, one per core, each
// converting in itself) with its links made relative, the contents, the
// index of every section with an A-Z bar, the stylesheet, and the keyword
// index as JSON with a small search page that reads it (site_pages.h has
// the layout).
//
//   OUT/index.html              the contents
//   OUT/manual.css              the stylesheet
//   OUT/search.html             the search page; it reads OUT/keywords.json
//   OUT/manS/index.html         the index of section S (and, for a large
//   OUT/manS/index-L.html       section, one file per initial L)
//   OUT/manS/NAME.SECTION.html  each page
//   OUT/LANG/...                the same for the pages of a language
#pragma once

#include <string>
#include <vector>

namespace darvaze {

struct site_options {
    std::vector<std::string> manpath;   // normalised absolute directories
    std::vector<std::string> sections;  // the order in which a name without section is looked for
    std::string out;                    // the site's directory (made when missing); nothing is
                                        // written through a link inside it
    std::string temp = "/tmp";          // for the few pages that need a scratch copy
    unsigned jobs = 0;                  // converters at once (0: one per core)
    unsigned timeout = 60;              // seconds one page may take
};

struct site_report {
    std::size_t pages = 0;       // pages written
    std::size_t failed = 0;      // of them: pages the converter failed on (an error page stands there)
    std::size_t invalid = 0;     // of them: files that are no manual page
    std::size_t copied = 0;      // pages converted from a scratch copy
    std::vector<std::string> problems;  // the first few failures, for the report
};

// Writes the site. False, with `problem`, when it cannot be written at all
// (a link or a file stands where one of its directories goes, too). The
// converter's messages go to standard error, each naming its page.
bool write_site(const site_options &options, site_report &report, std::string &problem);

// A text as a JSON string, with < > & written as escapes so that it is
// harmless inside HTML too.
std::string json_string(std::string_view text);

}  // namespace darvaze
