// A page's troff source as the front shows it: decompressed, as plain
// text in its own character set (UTF-8 when its bytes are that, else
// ISO-8859-1, as the converter reads it), never for a browser to take for
// HTML.
#pragma once

#include <string>

#include "spawn.h"

namespace darvaze {

struct source_answer {
    std::string response;  // the complete CGI response; empty when the file could not be read
    std::string problem;   // then: why, for the server's log
    bool timed_out = false;
};

// The source of the page file `path` of the tree ROOT; `file_name` names
// it for a download ("ls.1").
source_answer page_source(const std::string &path, const std::string &root, const std::string &file_name,
                          deadline_clock::time_point deadline);

}  // namespace darvaze
