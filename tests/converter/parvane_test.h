// Shared helpers of the converter's tests: running the built converter on
// a page, and the fixed parts of a converted document.
#pragma once

#include <string>
#include <vector>

#include "run_program.h"

namespace parvane_test {

// The signature's time in every test run: 2001-09-09 01:46:40 UTC.
constexpr const char *fixed_epoch = "1000000000";
constexpr const char *fixed_time = "Time: 01:46:40 GMT, September 09, 2001";

// Runs the converter binary with SOURCE_DATE_EPOCH fixed.
test_support::program_result run_parvane(const std::string &input, const std::vector<std::string> &args = {},
                                         const std::string &directory = {});

// The CGI header every run writes first.
inline const std::string header = "Content-type: text/html\n\n";

// The title block that .TH NAME SECTION writes (no date, not mdoc).
std::string title_block(const std::string &name, const std::string &section, const std::string &section_title);

// Everything behind the body: the index with its entries and the signature,
// for the default link settings.
std::string trailer(const std::string &index_entries = {}, bool subsection_open = false);

// Only the body of a converted page: between the title block and the index.
std::string body_of(const std::string &document);

// Converts a page in-process and returns its body.
std::string converted_body(const std::string &page);

// The body of a man page made of a title request and `text`.
std::string man_body(const std::string &text);

// A body as it stands between the title request's newline and the empty
// line that the framing newline behind the page makes.
std::string framed(const std::string &middle);

std::string repeat(const std::string &piece, int times);
std::string nbsp(int n);

// A page behind the title request ".TH X 1", and the body it must give.
struct body_row {
    const char *what;
    const char *input;
    std::string expected;
};

// Converts each page in-process and checks its body, and that the output
// holds no markup but the converter's own.
void check_body_rows(const std::vector<body_row> &rows);

// How often `piece` stands in `text`, not overlapping.
int occurrences(const std::string &text, const std::string &piece);

}  // namespace parvane_test
