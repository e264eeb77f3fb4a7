// Reading the first line of a page, through its decompression command when
// it has one. The line tells the preprocessors a page needs and whether the
// page is a ".so" link to another.
#pragma once

#include "platform.h"

#include <optional>
#include <string>

namespace tovik {

struct page_line {
    std::string text; // at most 4095 characters, with the newline if it came
    bool cut = false; // the line went on beyond what was read
};

// The first line of file: through the decompression command of its name
// when it has one, else read as stored. Failures are reported (popen and
// message 27, fopen and message 28, fgets and message 29) and give nothing.
std::optional<page_line> read_first_line(const std::string &file);

// The first line through a decompression command ("%s %s" with the command
// and file). The command is stopped as soon as the line is read.
std::optional<page_line> read_first_line_through(const std::string &expander, const std::string &file);

// The first line of a file already open; file names it in message 29.
std::optional<page_line> read_first_line_of(std::FILE *stream, const std::string &file);

// Opening a page as stored, with the fopen report and message 28 on failure.
platform::file_ptr open_page(const std::string &file);

} // namespace tovik
